// Zip archives as the download unpacks them: opened from memory with their structure checked,
// the entry names checked and normalised, every entry's content read.
#include "suite/libs/krdownload/Files.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const TZipArchive archive = OpenZipBuffer(data, size, "fuzz.zip", error);
    if (!archive) return 0;
    std::vector<TZipEntry> entries;
    if (!ListZipEntries(archive.get(), "fuzz.zip", entries, error)) return 0;
    std::size_t total = 0;
    for (const TZipEntry& entry : entries) {
        if (entry.Folder) continue;
        // A small archive may unpack to gigabytes: stop reading each entry after a while.
        std::size_t read = 0;
        (void)ReadZipEntry(archive.get(), entry.Index, [&](const char*, std::size_t n) {
            read += n;
            if (read <= (1u << 20)) return true;
            error = "enough";
            return false;
        }, error);
        total += read;
    }
    return total == std::size_t(-1);
}
