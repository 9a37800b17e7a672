// PROBES.DLL: a small program server library for the callers' tests. What it does depends on the
// first condition value of the request: "raise" raises, "crash" dies of SIGSEGV, "fail" fails with an error text, "note"
// succeeds with an error text; anything else succeeds. When KR_PROBE_RECORD names a file, every
// request is appended to it as one line: element count, then each element's text (an array as
// "[e1,e2,...]"), separated by "|". "hang", while KR_PROBE_HANG_FIFO names a FIFO, writes one byte
// to it and waits for a signal that never comes: a run in hand when its runner is killed. "tick"
// calls the program's function KrProbeTick, when it exports one, in the middle of the run. Its
// one output is "probe-output" in the OutputFolder setting.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/Exception.h"
#include "suite/merx52s/SvrController.h"

namespace {

std::string Text(const Variant& v) {
    const Variant& d = v.Deref();
    if (d.IsArray()) {
        std::string out = "[";
        for (int i = d.LowBound(); i <= d.HighBound(); ++i) out += (i > d.LowBound() ? "," : "") + Text(d[i]);
        return out + "]";
    }
    if (d.IsEmpty() || d.IsNull()) return "";
    try {
        return d.AsString();
    } catch (const Exception&) {
        return "?";
    }
}

class TProbeController : public TSvrController {
public:
    void GetVersion(WideString& version) override { version = u"probe 1"; }
    void SetEnvironment(const Variant& settings) override { FSettings = settings; }
    WideString GetErrorText() override { return FError; }
    int Run(const Variant& request) override {
        FError.clear();
        FOutputs = Variant();
        const Variant& r = request.Deref();
        int values = r.IsArray() && r.HighBound() - r.LowBound() + 1 == 7 ? 3 : 5;
        if (const char* record = std::getenv("KR_PROBE_RECORD")) {
            std::string line = r.IsArray() ? std::to_string(r.HighBound() - r.LowBound() + 1) : "0";
            if (r.IsArray())
                for (int i = r.LowBound(); i <= r.HighBound(); ++i) line += "|" + Text(r[i]);
            if (FILE* f = std::fopen(record, "a")) {
                std::fprintf(f, "%s\n", line.c_str());
                std::fclose(f);
            }
        }
        std::string what;
        if (r.IsArray() && r.HighBound() - r.LowBound() >= values) {
            const Variant& v = r[r.LowBound() + values].Deref();
            if (v.IsArray() && v.HighBound() >= v.LowBound()) what = Text(v[v.LowBound()]);
        }
        if (what == "raise") throw Exception("probe raised");
        if (what == "crash") raise(SIGSEGV);
        if (what == "tick") {
            // the calling test's hook, when the program exports one: things that happen mid-run
            if (auto tick = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "KrProbeTick"))) tick();
        }
        if (const char* fifo = std::getenv("KR_PROBE_HANG_FIFO"); fifo && what == "hang") {
            if (FILE* f = std::fopen(fifo, "w")) {
                std::fputc('!', f);
                std::fclose(f);
            }
            for (;;) pause();
        }
        if (what == "fail") {
            FError = u"probe failed";
            return -1;
        }
        if (what == "note") FError = u"probe note";
        // named after the caller's output folder, so a test sees whose result was kept
        std::string folder;
        const Variant& s = FSettings.Deref();
        if (s.IsArray())
            for (int i = s.LowBound(); i <= s.HighBound(); ++i)
                if (s[i].IsArray() && Text(s[i][0]) == "OutputFolder") folder = Text(s[i][1]);
        FOutputs = VarArrayOf({VarArrayOf({1, AnsiString(folder + "probe-output")})});
        return 0;
    }
    void GetOutputs(Variant& outputs) override { outputs = FOutputs; }

private:
    Variant FSettings, FOutputs;
    WideString FError;
};

} // namespace

extern "C" __attribute__((visibility("default"))) TSvrController* GetSvrController() { return new TProbeController; }
