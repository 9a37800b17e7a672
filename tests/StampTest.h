#pragma once
// Files that look long left alone, so that what was read from them is kept, and changes to them
// that show in their stamps even within one clock tick.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "platform/rtl/FileStamp.h"

// While it lives, file stamps are judged by a clock a minute ahead.
class TSettledFiles {
public:
    TSettledFiles() { SetStampClock(&MinuteAhead); }
    ~TSettledFiles() { SetStampClock(nullptr); }
    TSettledFiles(const TSettledFiles&) = delete;
    TSettledFiles& operator=(const TSettledFiles&) = delete;

    // Gives path a modification time of its own, later than the one given before.
    void Touch(const std::filesystem::path& path) {
        const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - FAge--, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

private:
    static timespec MinuteAhead() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec += 60;
        return now;
    }
    time_t FAge = 100;
};
