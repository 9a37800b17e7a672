// Language packages: the package file's bytes parsed as a file would be (declared encoding
// honoured) and applied to a form and its controls.
#include "lang/LangReader.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/FormReader.h"
#include "platform/xml/XmlDom.h"
#include "tests/fuzz/FuzzForm.h"
#include "tests/fuzz/FuzzInput.h"

KR_PUBLISH(TFuzzForm);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const unsigned codePages[] = {CP_ACP, 936, 950, 437};
    const unsigned codePage = codePages[input.Byte() % 4];
    TXMLDocument document;
    if (!document.LoadBytes(input.Rest())) return 0;
    TFuzzForm* form = new TFuzzForm(Application);
    try {
        ReadComponentText(form, FuzzFormText, "fuzz.dfm");
        auto reader = std::make_shared<TLangReader>(document, codePage);
        reader->LoadComponent(form);
    } catch (const Exception&) {
    }
    form->Free();
    Application->ProcessMessages();
    return 0;
}
