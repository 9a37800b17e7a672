// Recipient lists (the XML text a job keeps) read into the recipient dialog's grid, written
// again, and read back: the written list must come back as it was written.
#include "jobs/Notify.h"
#include "platform/rtl/Exception.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const bool portal = input.Byte() & 1;
    const AnsiString list = input.Rest();
    auto* form = new TfrmNotify(nullptr, portal ? "Y" : "N", portal ? "http://127.0.0.1:9/" : "");
    form->AfterConstruction();
    form->LoadList(list);
    const AnsiString written = form->BuildList();
    form->LoadList(written);
    if (form->BuildList() != written) __builtin_trap();
    form->Free();
    Application->ProcessMessages();
    return 0;
}
