#include "suite/libs/krdownload/KRDownLoad.h"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Seconds since the epoch of "YYYYMMDDHHNNSS" in UTC; nothing for any other text or an impossible date.
std::optional<time_t> ParseStamp(const char* stamp) {
    if (!stamp) return std::nullopt;
    const std::string text = stamp;
    if (text.size() != 14) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const auto field = [&text](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
    std::tm parts{};
    parts.tm_year = field(0, 4) - 1900;
    parts.tm_mon = field(4, 2) - 1;
    parts.tm_mday = field(6, 2);
    parts.tm_hour = field(8, 2);
    parts.tm_min = field(10, 2);
    parts.tm_sec = field(12, 2);
    std::tm check = parts;
    const time_t seconds = timegm(&check);
    // timegm normalises 30 February into March: a changed field means the date does not exist.
    if (check.tm_year != parts.tm_year || check.tm_mon != parts.tm_mon || check.tm_mday != parts.tm_mday ||
        check.tm_hour != parts.tm_hour || check.tm_min != parts.tm_min || check.tm_sec != parts.tm_sec)
        return std::nullopt;
    return seconds;
}

} // namespace

extern "C" int CompareFileToDown(const char* Stamp, const char* LocalFile) {
    if (!LocalFile) return 0;
    struct stat st;
    if (stat(LocalFile, &st) != 0) return 1;
    const std::optional<time_t> server = ParseStamp(Stamp);
    return server && st.st_mtim.tv_sec < *server ? 1 : 0;
}
