// Form descriptions (Delphi's text form format) read into a form through the class registry.
#include "platform/rtl/Exception.h"
#include "platform/vcl/FormReader.h"
#include "tests/fuzz/FuzzForm.h"
#include "tests/fuzz/FuzzInput.h"

KR_PUBLISH(TFuzzForm);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    TFuzzForm* form = new TFuzzForm(Application);
    try {
        ReadComponentText(form, input.Rest(), "fuzz.dfm");
        form->SetWidth(form->Width() + 1);
    } catch (const EReadError&) {
        // A broken description raises this and nothing else.
    }
    form->Free();
    Application->ProcessMessages();
    return 0;
}
