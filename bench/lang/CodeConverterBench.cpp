// ConvertValue over a 10 MB job description, GB to Big5 and Big5 to GB, against the least the
// same conversion takes done by hand: iconv to UTF-8, OpenCC with the same tables, iconv back.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <opencc/SimpleConverter.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/ChineseJob.h"
#include "lang/CodeConverter.h"
#include "platform/win/CodePage.h"
#include "runtime/Common.h"

namespace {

// A client installation whose interface is Big5 on a GB Windows, so the converter loads its
// translator; in a scratch folder removed at exit.
struct TInstallation {
    std::filesystem::path Folder;
    TInstallation() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_lang-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        Folder = pattern;
        // The closing slash is part of the value, as both paths in the registry file name a
        // folder.
        std::string base = Folder.string() + "/";
        std::string escaped;
        // Backslashes and quotes have to be escaped inside a quoted registry value: a folder a\b
        // is written as a\\b.
        for (char c : base) escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before KRV_REGISTRY points to it.
        std::ofstream(Folder / "registry.reg", std::ios::binary)
            << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\r\n"
               "\"ACP\"=\"936\"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KRV\\Schedra]\r\n\"ClientPath\"=\""
            << escaped << "\"\r\n\"ServerPath\"=\"" << escaped << "\"\r\n";
        for (const char* ini : {"SchedraC.ini", "SchedraS.ini"})
            std::ofstream(Folder / ini, std::ios::binary) << "[CodePage]\nDBCodePage=936\nUICodePage=950\n";
        setenv("KRV_REGISTRY", (Folder / "registry.reg").c_str(), 1);
        GetACP();
    }
    ~TInstallation() {
        std::error_code ignored;
        // The error code overload is used because an exception leaving a destructor would end the
        // program.
        std::filesystem::remove_all(Folder, ignored);
    }
};

// The installation is declared first, so its files and the environment variable exist when the
// converter is built. The converter is never deleted and so has no part in the order of
// destruction at exit. Without a translator the timing would be meaningless, hence the abort.
TCodeConverter& Converter() {
    static TInstallation installation;
    static TCodeConverter* converter = [] {
        auto* c = new TCodeConverter(nullptr);
        if (!c->HasTranslator()) std::abort();
        return c;
    }();
    return *converter;
}

// The job's texts in codePage: simplified forms for GB, the traditional ones for Big5.
Variant Job(int codePage) {
    const bench::TJobRows job = bench::JobRows(10);
    opencc::SimpleConverter toTraditional("s2tw.json");
    Variant rows = VarArrayCreate({0, static_cast<int>(job.Rows.size()) - 1}, varVariant);
    for (size_t i = 0; i < job.Rows.size(); ++i) {
        Variant row = VarArrayCreate({0, 3}, varVariant);
        for (int j = 0; j < 4; ++j) {
            std::string utf8 = WideCharToMultiByte(CP_UTF8, job.Rows[i][j]);
            // The words are stored in simplified forms, so the Big5 job is turned into traditional
            // ones before it is encoded. The GB job is encoded as it is.
            if (codePage == 950) utf8 = toTraditional.Convert(utf8);
            row[j] = Variant(Utf8ToAnsi(utf8, codePage));
        }
        rows[static_cast<int>(i)] = row;
    }
    return rows;
}

// Built on first use and kept, so ConvertValue and the iconv run get the same texts. The
// benchmarks fetch it before their timed loops begin.
const Variant& GBJob() {
    static const Variant job = Job(936);
    return job;
}
const Variant& Big5Job() {
    static const Variant job = Job(950);
    return job;
}

void ConvertValue(benchmark::State& state, TConvertKind kind, const Variant& job) {
    const TCodeConverter& converter = Converter();
    for (auto _ : state) benchmark::DoNotOptimize(converter.ConvertValue(kind, job));
    // A nominal size of 10,485,760 bytes: JobRows stops at the first row that reaches it and
    // counts two bytes even for the digits, which take one. Both sides use the same figure, so
    // their rates compare.
    state.SetBytesProcessed(state.iterations() * (10 << 20));
}

void BM_ConvertValueGBToBig510MB(benchmark::State& state) {
    ConvertValue(state, ckGBToBig5, GBJob());
}
void BM_ConvertValueBig5ToGB10MB(benchmark::State& state) {
    ConvertValue(state, ckBig5ToGB, Big5Job());
}

// One text through iconv into a reused buffer.
void Transcode(iconv_t cd, const std::string& text, std::string& out) {
    // iconv does not enlarge its output, so there is room for four bytes per input byte and a
    // little more: 100 bytes get 416.
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    char* to = out.data();
    size_t inLeft = text.size(), outLeft = out.size();
    // Puts the descriptor back in its initial state, as it is reused from text to text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &inLeft, &to, &outLeft);
    // outLeft is the room not used, so this cuts the buffer to the bytes written. If iconv stops
    // at a character it cannot convert, the text ends there.
    out.resize(out.size() - outLeft);
}

void IconvAndOpenCC(benchmark::State& state, const Variant& job, const char* from, const char* to,
                    const char* config) {
    // Taken out of the variant rows beforehand, so that the loop times conversion alone.
    std::vector<std::string> texts;
    for (int i = job.LowBound(1); i <= job.HighBound(1); ++i)
        for (int j = 0; j < 4; ++j) texts.push_back(job[i][j].AsString());
    const opencc::SimpleConverter opencc(config);
    // iconv_open takes the target encoding first and the source second.
    iconv_t toUtf8 = iconv_open("UTF-8", from);
    iconv_t fromUtf8 = iconv_open(to, "UTF-8");
    std::string utf8, result;
    for (auto _ : state)
        for (const std::string& text : texts) {
            Transcode(toUtf8, text, utf8);
            Transcode(fromUtf8, opencc.Convert(utf8), result);
            benchmark::DoNotOptimize(result.data());
        }
    iconv_close(toUtf8);
    iconv_close(fromUtf8);
    state.SetBytesProcessed(state.iterations() * (10 << 20));
}

void BM_IconvAndOpenCCGBToBig510MB(benchmark::State& state) {
    IconvAndOpenCC(state, GBJob(), "CP936", "CP950", "s2tw.json");
}
void BM_IconvAndOpenCCBig5ToGB10MB(benchmark::State& state) {
    IconvAndOpenCC(state, Big5Job(), "CP950", "CP936", "tw2s.json");
}

} // namespace

// Each conversion is registered next to its counterpart by hand, so the two results of a direction
// stand together.
BENCHMARK(BM_ConvertValueGBToBig510MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvAndOpenCCGBToBig510MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertValueBig5ToGB10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvAndOpenCCBig5ToGB10MB)->Unit(benchmark::kMillisecond);
