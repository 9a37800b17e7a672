// Job descriptions as the application server receives them: a variant decoded from the wire,
// then the checks the server makes before it stores a job.
#include "platform/midas/Wire.h"
#include "suite/appserver/dmReportCounter.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const unsigned codePage = input.Byte() & 1 ? 950 : 936;
    Variant job;
    try {
        job = DecodeVariant(input.Rest());
    } catch (const ESocketConnectionError&) {
        return 0;
    }
    (void)CheckJobDescription(job, codePage);
    return 0;
}
