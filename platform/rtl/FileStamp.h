#pragma once
// What a file's or folder's status says of its contents, so that what was read from it can be kept
// until the status changes, and a folder's entry names kept the same way.
#include <ctime>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

struct TFileStamp {
    bool Exists = false;
    bool Folder = false;
    unsigned long long Device = 0, Inode = 0;
    long long Size = 0;
    timespec Modified{}, Changed{};
    bool operator==(const TFileStamp& o) const;
};

TFileStamp FileStampOf(const AnsiString& path);

// While one lives, FileStampOf on this thread takes each path's status once and answers later asks
// from what it took, and FolderEntries lists each folder at most once: a file or folder changed
// meanwhile shows its change to the next batch, not to this one.
// Meant around one piece of work that asks of the same files many times (a window's opening), not
// around work that itself writes the files it asks about. A batch nested on a thread shares the
// outer one, unless made Own: that one takes statuses of its own until it ends, and the outer one
// then answers as before. Other threads, and this one outside a batch, take the status on every ask.
// Paused is no batch at all until it ends (a modal loop, whose timers and handlers are no part of
// the work around it); the batch open before then answers as before.
class TStampBatch {
public:
    enum TScope { Shared, Own, Paused };
    explicit TStampBatch(TScope scope = Shared);
    ~TStampBatch();
    TStampBatch(const TStampBatch&) = delete;
    TStampBatch& operator=(const TStampBatch&) = delete;

private:
    bool FRestores = false;
    bool FPaused = false;
};
// The number of the batch open on this thread, each batch's its own; 0 outside a batch. What was
// read within a batch under the stamps it took serves the rest of that batch, however fresh the
// file: the next batch takes the stamps again.
unsigned long long StampBatchNumber();
// The clock file times are compared with: the system's real-time clock, unless a test has set its own
// (nullptr puts the system's back).
timespec StampClock();
using TStampClock = timespec (*)();
void SetStampClock(TStampClock clock);
// File times tick coarsely: two writes within one tick leave the same stamp. A stamp is trusted
// only for a file that had been left alone for a second when it was read (readAt, by StampClock).
bool StampSettled(const TFileStamp& stamp, timespec readAt);

// The names of folder's entries (without "." and ".."), in the order the system lists them; empty
// when the folder cannot be listed. Listed again when the folder's stamp changes.
std::shared_ptr<const std::vector<AnsiString>> FolderEntries(const AnsiString& folder);
