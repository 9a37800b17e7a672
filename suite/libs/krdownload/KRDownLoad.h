#pragma once
// KRDownLoad.dll: tells whether a local file is older than the server's copy, fetches the server's zip of
// it and unpacks that zip. Plain C exports, loaded by name.
//
// Ownership: every buffer belongs to the caller and the library keeps no pointer after returning. Texts
// are zero-terminated bytes; file names are passed to the file system as they are (no code-page
// conversion). An error buffer must hold KRDOWNLOAD_ERROR_SIZE bytes; on failure it receives a
// zero-terminated English text, cut to fit; on success it is left as it was. Integer outputs may be null.
// Results: non-zero means success (for CompareFileToDown: that the file must be replaced).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KRDOWNLOAD_ERROR_SIZE 256

// Non-zero when LocalFile is missing or was last modified before Stamp, the server file's modification
// time "YYYYMMDDHHNNSS" in UTC. A malformed stamp gives 0 for an existing file: nothing to compare.
__attribute__((visibility("default"))) int CompareFileToDown(const char* Stamp, const char* LocalFile);

// Copies RemoteZip to LocalZip. RemoteZip is an http:// or https:// address, fetched with redirects to
// those schemes only and certificates checked, or a file name, found without regard to ASCII case as on
// Windows when no file has exactly that name. LocalZip is replaced only by a complete, checked copy; on
// failure it stays as it was and no partial file remains.
//   ParentWindow, Agent, ShowProgress: accepted for the callers' sake and not used (no progress is shown).
//   Sha256: empty, or the 64 hexadecimal digits of the SHA-256 of the library the zip carries: the entry
//     named as LocalZip without its folder and its ".zip" (ASCII case ignored, names read as
//     UnZipFilesOrDir reads them). A zip without that entry, whose entry has another hash, or that
//     UnZipFilesOrDir would refuse by its entries is refused.
//   TimeOut: seconds, as decimal text (60 when empty or not a positive number), for connecting and for
//     the whole transfer.
//   Size: receives the bytes of LocalZip (0 on failure).
//   Status: receives 0; the HTTP status of a failed transfer is in the error text.
__attribute__((visibility("default"))) int KRDownLoadFileEx(int ParentWindow, const char* Sha256,
                                                            const char* Agent, const char* TimeOut,
                                                            const char* RemoteZip, const char* LocalZip,
                                                            int32_t* Size, char* ErrorText, int32_t* Status,
                                                            unsigned char ShowProgress);

// Unpacks ZipFile into the existing folder Folder, replacing files of the same name; an existing file or
// folder whose name differs only in ASCII case is replaced in place, as on Windows. Entry names lose their
// "." and empty segments. Every entry is checked before anything is written: an absolute name, a ".."
// segment, a name with nothing left, a symbolic link or any other special file, or two entries landing on
// one file (or on a file and a folder, ASCII case ignored) refuses the whole archive. Links already below
// Folder are never followed: one on the way to an entry refuses the archive, one in a file's place is
// replaced by the file. Each file appears complete or not at all.
//   Count: receives the number of files written (0 on failure).
__attribute__((visibility("default"))) int UnZipFilesOrDir(const char* ZipFile, const char* Folder,
                                                           char* ErrorText, int32_t* Count);

#ifdef __cplusplus
}
#endif
