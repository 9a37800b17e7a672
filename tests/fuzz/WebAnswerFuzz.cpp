// Web-service answers as the job windows read them (LoadWebAnswer), with the attribute reads
// that follow.
#include "jobs/WebService.h"
#include "platform/rtl/Exception.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const AnsiString name = input.Text();
    const AnsiString answer = input.Rest();
    try {
        (void)kr_jobs::NormaliseWebAnswer(answer);
        TXMLDocument document = kr_jobs::LoadWebAnswer(answer);
        TXMLNode root = document.DocumentElement();
        if (!root) return 0;
        TXMLNode element = kr_jobs::FindOrAddElement(root, name.empty() ? AnsiString("R1") : name, false);
        if (element) (void)kr_jobs::GetAttributeText(element, "ID");
    } catch (const Exception&) {
    }
    return 0;
}
