// fuzz_make_seeds FOLDER: writes the binary seeds of the wire targets (midas, jobdescription,
// selectvalues) into FOLDER/<target>/, from the messages and job descriptions the programs send.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/midas/Wire.h"
#include "tests/suite/appserver/JobSamples.h"

namespace {

std::filesystem::path root;

// The pick byte goes in front of the payload because a target takes its first Byte() from there to
// choose a case. It is written as a raw char, so 1 becomes the byte 0x01 and not the digit.
void Write(const char* target, const char* name, char pick, const std::string& payload) {
    std::filesystem::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary) << pick << payload;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds FOLDER\n");
        return 2;
    }
    // Write builds its paths from root, so this has to be set before the first call.
    root = argv[1];
    using namespace samples;
    const Variant report = ReportJob(u"marker");
    const Variant periodic = PeriodicJob();
    Variant cell = 5;
    Write("midas", "header", 0, EncodeFrameHeader(TFrameType::Call, 1234));
    Write("midas", "hello", 1, EncodeHello({"ReportCounterS.dmReportCounter", "token"}));
    Write("midas", "call", 2, EncodeCall("Request", TInvokeKind::Method, {report, Variant::ByRef(cell), W(u"任务")}));
    Write("midas", "reply", 3, EncodeReply(VarArrayOf({1, 2.5, Variant::Null()}), {Variant(AnsiString("out"))}));
    Write("midas", "error", 4, EncodeError({"EOleException", "bad", 5, "X", true}));
    Write("midas", "variant", 5, EncodeVariant(periodic));
    // In the jobdescription target the low bit of the pick chooses the code page: 0 here gives
    // 936, and 1 for the periodic job gives 950.
    Write("jobdescription", "report", 0, EncodeVariant(report));
    Write("jobdescription", "periodic", 1, EncodeVariant(periodic));
    // The literal is split before 2024 because an octal escape takes up to three digits: joined,
    // \2 and 2024 would read as \220 followed by 24, losing the separator.
    Write("selectvalues", "rows", 0, std::string("a\1b\4c\1d\4\2") + "2024/05/06\2/\2" +
          EncodeVariant(VarArrayOf({W(u"A01"), W(u"名称"), 3, Variant::Null(), W(u"x")})));
    Write("selectvalues", "float", 3, std::string("x\4\2-12.50\2.\2") + EncodeVariant(VarArrayOf({1, 2})));
    return 0;
}
