// Recipient lists (the XML text a job keeps) read into the recipient dialog's grid, written
// again, and read back: the written list must come back as it was written.
#include "jobs/Notify.h"
#include "platform/rtl/Exception.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// One dialog per mode, made once: reading the dialog's form description costs far more than a list,
// and reading a list replaces every row of the one before.
TfrmNotify* Dialog(bool portal) {
    auto make = [](bool portal) {
        auto* form = new TfrmNotify(nullptr, portal ? "Y" : "N", portal ? "http://127.0.0.1:9/" : "");
        form->AfterConstruction();
        return form;
    };
    static TfrmNotify* const plain = make(false);
    static TfrmNotify* const withPortal = make(true);
    return portal ? withPortal : plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    TfrmNotify* form = Dialog(input.Byte() & 1);
    const AnsiString list = input.Rest();
    form->LoadList(list);
    const AnsiString written = form->BuildList();
    form->LoadList(written);
    if (form->BuildList() != written) __builtin_trap();
    Application->ProcessMessages();
    return 0;
}
