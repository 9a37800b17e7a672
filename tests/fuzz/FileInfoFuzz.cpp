// The download's file information, as the server answers it ("Modify=...;Path=...;SHA256=...").
#include "runtime/DownLoad.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const TFileInfo info = ParseFileInfo(input.Rest());
    // The folder is a prefix of the path the answer named, up to a delimiter.
    return info.Folder.size() > size;
}
