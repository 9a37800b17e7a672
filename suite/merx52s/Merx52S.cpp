// MERX52S.DLL: the server library of report program MERX52.
#include <memory>
#include <stdexcept>

#include "platform/rtl/Exception.h"
#include "platform/win/CodePage.h"
#include "runtime/SchedraIni.h"
#include "suite/merx52s/Merx52Report.h"
#include "suite/merx52s/SvrController.h"
#include "suite/store/Store.h"

namespace {

// Texts are UTF-8 inside the library; query parameters and everything handed back to the caller
// pass through here to become wide text.
WideString Wide(const std::string& utf8) { return MultiByteToWideChar(CP_UTF8, utf8); }

// The suite database's tables of the report.
class TStoreSource : public TMerx52Source {
public:
    // Built inside Run's try block, so an exception while opening the store becomes a failed run
    // with an error text.
    explicit TStoreSource(const TStoreConfig& config) : FStore(TStore::Open(config, {})) {}
    std::string ProgramTitle(const std::string& code) override {
        auto rows = Query("SELECT MB002 FROM ADMMB WHERE MB001 = :c", {Wide(code)});
        return rows.empty() ? std::string() : VarToUtf8(rows[0][0]);
    }
    std::string CompanyName(const std::string& id) override {
        // MA002 is fixed, so the id alone picks the row; with no match the name stays empty.
        auto rows = Query("SELECT MA003 FROM ADMMA WHERE MA001 = :c AND MA002 = 'KRV002'", {Wide(id)});
        return rows.empty() ? std::string() : VarToUtf8(rows[0][0]);
    }
    std::vector<TDocumentType> DocumentTypes() override {
        std::vector<TDocumentType> out;
        // The braces fill TDocumentType by position, so the SELECT's column order must stay Code,
        // Name, Kind, ShortName.
        for (const TStoreRow& r : Query("SELECT MQ001, MQ002, MQ003, MQ004 FROM CMSMQ", {}))
            out.push_back({VarToUtf8(r[0]), VarToUtf8(r[1]), VarToUtf8(r[2]), VarToUtf8(r[3])});
        return out;
    }

private:
    std::vector<TStoreRow> Query(const char* sql, const TStoreParams& params) {
        return FStore->Run([&](TStoreSession& s) { return s.Query(sql, params); });
    }
    std::unique_ptr<TStore> FStore;
};

// Keeps settings, outputs and error text between calls: SetEnvironment comes before Run, and
// GetOutputs and GetErrorText then describe the latest Run.
class TMerx52SvrController : public TSvrController {
public:
    void GetVersion(WideString& version) override { version = u"MERX52S 9.0"; }

    void SetEnvironment(const Variant& settings) override {
        FSettings.clear(); // the runs that follow take these settings alone
        const Variant& s = settings.Deref();
        if (!s.IsArray()) return;
        for (int i = s.LowBound(); i <= s.HighBound(); ++i) {
            const Variant& pair = s[i].Deref();
            // Needs at least two elements: bounds 0..1 differ by 1 and pass, while a single
            // element at 0..0 is skipped along with anything that is not an array.
            if (!pair.IsArray() || pair.HighBound() - pair.LowBound() < 1) continue;
            FSettings.emplace_back(VarToUtf8(pair[pair.LowBound()]), VarToUtf8(pair[pair.LowBound() + 1]));
        }
    }

    WideString GetErrorText() override { return FError; }

    int Run(const Variant& request) override {
        FError.clear();
        // Cleared before anything can throw, so a failed run does not show the outputs of the one
        // before.
        FOutputs.clear();
        try {
            TMerx52Request q = TMerx52Request::Read(request);
            TMerx52Settings settings = Settings();
            TStoreSource source(StoreConfig());
            FOutputs = RunMerx52(q, source, settings);
            return 0;
        } catch (const Exception& e) {
            // Message() is converted from ANSI, while what() below is taken as UTF-8, the encoding
            // this report's own runtime_error texts use.
            FError = Wide(AnsiToUtf8(e.Message()));
        } catch (const std::exception& e) {
            FError = Wide(e.what());
        } catch (...) {
            FError = u"MERX52S: unknown error";
        }
        return -1;
    }

    void GetOutputs(Variant& outputs) override {
        // The size becomes int before 1 is taken off, so no outputs gives bounds 0..-1 instead of
        // an unsigned wraparound.
        outputs = VarArrayCreate({0, int(FOutputs.size()) - 1}, varVariant);
        for (size_t i = 0; i < FOutputs.size(); ++i)
            outputs[int(i)] = VarArrayOf({FOutputs[i].Kind, Wide(FOutputs[i].Text)});
    }

private:
    // The first pair of a name wins if it was sent twice. Through found a caller can tell a
    // setting sent empty from one not sent.
    std::string Setting(const std::string& name, bool* found = nullptr) const {
        for (auto& [k, v] : FSettings)
            if (k == name) {
                if (found) *found = true;
                return v;
            }
        if (found) *found = false;
        return {};
    }

    // The caller's settings, else the server configuration's.
    TMerx52Settings Settings() const {
        TMerx52Settings s;
        bool given = false;
        s.OutputFolder = Setting("OutputFolder", &given);
        // An OutputFolder sent empty stays empty; the ini's path is used only when the name is
        // absent.
        if (!given) {
            TSchedraIniS ini;
            if (!ini.ServerPath().empty()) s.OutputFolder = AnsiToUtf8(ini.ServerPath()) + "Output/";
        }
        s.Printer = Setting("Printer");
        std::string command = Setting("PrintCommand", &given);
        // An empty command keeps the default from TMerx52Settings.
        if (given && !command.empty()) s.PrintCommand = command;
        s.Today = Setting("Today");
        return s;
    }

    TStoreConfig StoreConfig() const {
        bool given = false;
        std::string kind = Setting("StoreKind", &given);
        // StoreKind decides the whole source: without it the other Store settings are ignored and
        // the server ini supplies everything.
        if (!given) {
            TSchedraIniS ini;
            return TStoreConfig::FromServerIni(ini);
        }
        TStoreConfig c;
        c.Kind = kind == "POSTGRESQL" ? TStoreKind::PostgreSQL : TStoreKind::SQLite;
        c.Database = Utf8ToAnsi(Setting("StoreDatabase"));
        c.Host = Utf8ToAnsi(Setting("StoreHost"));
        // A missing or non-numeric port becomes 0.
        c.Port = std::atoi(Setting("StorePort").c_str());
        c.User = Utf8ToAnsi(Setting("StoreUser"));
        c.Password = Utf8ToAnsi(Setting("StorePassword"));
        return c;
    }

    std::vector<std::pair<std::string, std::string>> FSettings;
    std::vector<TMerx52Output> FOutputs;
    WideString FError;
};

} // namespace

extern "C" TSvrController* GetSvrController() {
    return new TMerx52SvrController;
}
