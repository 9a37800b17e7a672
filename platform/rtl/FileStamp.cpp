/*
 * Answers what a path's status is and which names a folder holds, with two layers of memory.
 * Within a TStampBatch the thread-local Batch keeps its answers until the batch ends; beneath it,
 * ListFolder keeps listings for the whole process and reuses one while the folder's stamp is equal
 * and settled. Batches must end in reverse order of opening, since states set aside sit on the
 * Outer stack.
 */
#include "platform/rtl/FileStamp.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

// Changed catches edits that put size and modification time back; Device and Inode catch another
// file moved into the path.
bool TFileStamp::operator==(const TFileStamp& o) const {
    return Exists == o.Exists && Folder == o.Folder && Device == o.Device && Inode == o.Inode && Size == o.Size &&
           Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
           Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
}

namespace {
TFileStamp TakeStamp(const AnsiString& path) {
    struct stat st {};
    // A failed stat yields the default stamp, so a missing path compares equal to itself later.
    // The list below is positional and follows the member order of TFileStamp.
    if (stat(path.c_str(), &st) != 0) return TFileStamp();
    return {true, S_ISDIR(st.st_mode), st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::atomic<unsigned long long> BatchCount{0};

struct TBatchState {
    int Depth = 0;
    unsigned long long Number = 0;
    std::unordered_map<AnsiString, TFileStamp> Taken;
    std::unordered_map<AnsiString, std::shared_ptr<const std::vector<AnsiString>>> Listed;
};
thread_local TBatchState Batch;
thread_local std::vector<TBatchState> Outer; // of the Own batches open
} // namespace

TStampBatch::TStampBatch(TScope scope) : FPaused(scope == Paused) {
    // Own and Paused set the open state aside whole, number included. Own then opens a fresh
    // batch; Paused stays at depth 0, where statuses are taken on every ask.
    if (scope != Shared && Batch.Depth > 0) {
        Outer.push_back(std::move(Batch));
        Batch = TBatchState();
        FRestores = true;
    }
    if (FPaused) return;
    // Only the outermost batch draws a number; numbers start at 1, since 0 means none.
    if (Batch.Depth++ == 0) Batch.Number = ++BatchCount;
}

TStampBatch::~TStampBatch() {
    if (FPaused) {
        if (FRestores) {
            Batch = std::move(Outer.back());
            Outer.pop_back();
        }
        return;
    }
    if (--Batch.Depth == 0) {
        Batch.Number = 0;
        Batch.Taken.clear();
        Batch.Listed.clear();
    }
    if (FRestores) {
        Batch = std::move(Outer.back());
        Outer.pop_back();
    }
}

unsigned long long StampBatchNumber() {
    return Batch.Number;
}

TFileStamp FileStampOf(const AnsiString& path) {
    if (Batch.Depth == 0) return TakeStamp(path);
    if (auto it = Batch.Taken.find(path); it != Batch.Taken.end()) return it->second;
    // A missing file's stamp is kept too, so a file created during the batch stays missing to it.
    return Batch.Taken.emplace(path, TakeStamp(path)).first->second;
}

namespace {
std::atomic<TStampClock> TestClock{nullptr};
} // namespace

timespec StampClock() {
    if (const TStampClock clock = TestClock.load()) return clock();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

void SetStampClock(TStampClock clock) {
    TestClock.store(clock);
}

namespace {
bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct TListing {
    TFileStamp Stamp;
    timespec ReadAt{};
    std::shared_ptr<const std::vector<AnsiString>> Names;
};
} // namespace

bool StampSettled(const TFileStamp& stamp, timespec readAt) {
    // For a read at 100.5 s, a change at 99.4 is settled and one at 99.5 is not.
    readAt.tv_sec -= 1;
    return Before(stamp.Modified, readAt) && Before(stamp.Changed, readAt);
}

namespace {
// A folder changed within the last second is listed on every call, outside a batch.
std::shared_ptr<const std::vector<AnsiString>> ListFolder(const AnsiString& key) {
    static std::mutex lock;
    static std::unordered_map<AnsiString, TListing> listings;
    // Taken before the names are read, so that a change during the reading shows up later as a
    // different or unsettled stamp.
    const TFileStamp stamp = FileStampOf(key);
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto it = listings.find(key);
        if (it != listings.end() && it->second.Stamp == stamp && StampSettled(stamp, it->second.ReadAt))
            return it->second.Names;
    }
    TListing listing{stamp, StampClock(), nullptr};
    auto names = std::make_shared<std::vector<AnsiString>>();
    if (DIR* dir = stamp.Exists ? opendir(key.c_str()) : nullptr) {
        while (const dirent* entry = readdir(dir)) {
            const AnsiString name = entry->d_name;
            if (name != "." && name != "..") names->push_back(name);
        }
        closedir(dir);
    }
    listing.Names = std::move(names);
    // The folder was read without the lock, so two threads may both list it; the later result
    // stays. Callers keep their lists through the shared pointer even after a clear.
    const std::lock_guard<std::mutex> guard(lock);
    if (listings.size() >= 256 && !listings.count(key)) listings.clear(); // only ever a few folders
    listings[key] = listing;
    return listing.Names;
}
} // namespace

std::shared_ptr<const std::vector<AnsiString>> FolderEntries(const AnsiString& folder) {
    const AnsiString key = folder.empty() ? AnsiString(".") : folder;
    if (Batch.Depth == 0) return ListFolder(key);
    if (auto it = Batch.Listed.find(key); it != Batch.Listed.end()) return it->second;
    return Batch.Listed.emplace(key, ListFolder(key)).first->second;
}
