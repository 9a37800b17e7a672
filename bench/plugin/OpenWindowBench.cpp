// Opening the MERX52 window headless through the built MERX52C.dll, as a host does (OpenForm,
// then shown), with the real manager and application server of a demo installation, against
// the outside calls the window cannot do without made alone: the manager's service objects,
// the validator's three checks, GetPower, SQLType, LoadTable and the scheme rows. In process (the server
// library loaded by ProgID) and over loopback (kr-appserver started here on a free port).
// Goal: the window takes at most 1.5 times its outside calls.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/com/ComObj.h"
#include "platform/db/DBClient.h"
#include "platform/midas/SConnect.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/ListView.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "plugin/ControllerAbi.h"
#include "suite/data/DemoInstall.h"
#include "tests/suite/appserver/AppServerProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr int Schemes = 50; // the user's saved condition schemes of the program
const char* const ServerProgID = "ReportCounterS.dmReportCounter";

std::string BinFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A demo installation in a scratch folder removed at exit, the user's schemes in its database,
// MERX52C.dll loaded, and for the loopback runs a kr-appserver on the installation's database.
struct TRig {
    fs::path Folder;
    std::unique_ptr<TAppServerProcess> Server;
    TDLLBaseController* (*GetController)() = nullptr;
    Variant Manager;
    std::string Failure;

    TRig() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_plugin-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        Folder = pattern;
        Failure = LayOutDemo({(Folder / "demo").string(), BinFolder(), false});
        if (!Failure.empty()) return;
        sqlite3* db = nullptr;
        sqlite3_open((Folder / "demo/Server/suite.db").c_str(), &db);
        for (int i = 0; i < Schemes; ++i) {
            const std::string sql = "INSERT INTO condition_schemes (ncondition, creator, programme, scondition, "
                                    "vcondition, create_date) VALUES ('scheme " + std::to_string(i) +
                                    "', 'U01', 'MERX52', 'sp01.style;edPrintDate.text;', "
                                    "'sp_Range\x03" "A01\x03Z99\r\n20240506\r\n', '20240506')";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
        if (!LayOutClients()) return;
        UseServer(false);
        HMODULE library = LoadLibrary(BinFolder() + "/MERX52C.dll");
        if (!library) {
            Failure = "MERX52C.dll: " + GetLastErrorText();
            return;
        }
        GetController = reinterpret_cast<TDLLBaseController* (*)()>(GetProcAddress(library, GetControllerName));
        if (!GetController) Failure = "MERX52C.dll has no GetController";
        Manager = CreateOleObject("VexaWorkCenter.Manager");
    }
    ~TRig() {
        Server.reset();
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }

    // Two client folders, one for each way to the server, each with its own registry file naming it,
    // laid out once like an installed client: what a window reads is then as old as in real use.
    // The client's server address: 127.0.0.1 means the server library in process.
    bool LayOutClients() {
        TStoreConfig db;
        db.Database = (Folder / "demo/Server/suite.db").string();
        Server = std::make_unique<TAppServerProcess>((Folder / "appserver").string(), db);
        if (!Server->Start()) {
            Failure = "kr-appserver did not start: " + Server->Output();
            return false;
        }
        const fs::path demo = Folder / "demo";
        fs::copy(demo / "Client", demo / "ClientLoopback", fs::copy_options::recursive);
        WriteClientIni(demo / "Client", "127.0.0.1", 211);
        WriteClientIni(demo / "ClientLoopback", "localhost", Server->Port());
        InProcessRegistry = DemoRegistryFile(demo.string());
        LoopbackRegistry = (Folder / "registry-loopback.reg").string();
        std::ifstream in(InProcessRegistry, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t line = text.find("\"ClientPath\"=");
        const size_t end = line == std::string::npos ? line : text.find("Client/\"", line);
        if (end == std::string::npos) {
            Failure = "no ClientPath in the demo registry";
            return false;
        }
        text.replace(end, 7, "ClientLoopback/");
        WriteText(LoopbackRegistry, text);
        return true;
    }
    static void WriteClientIni(const fs::path& client, const std::string& address, int port) {
        WriteText(client / "SchedraC.ini", "[Server Information]\r\nComputerName=" + address +
                                               "\r\nServerPort=" + std::to_string(port) +
                                               "\r\n\r\n[CodePage]\r\nUICodePage=936\r\nDBCodePage=936\r\n");
    }

    void UseServer(bool loopback) {
        setenv("KRV_REGISTRY", (loopback ? LoopbackRegistry : InProcessRegistry).c_str(), 1);
    }
    std::string InProcessRegistry, LoopbackRegistry;
};

TRig& Rig() {
    static TRig rig;
    return rig;
}

Variant LaunchArray() {
    return VarArrayOf({"U01", "C01", "DB01", 0, "extra"});
}

void OpenWindow(benchmark::State& state, bool loopback) {
    TRig& rig = Rig();
    if (!rig.Failure.empty()) {
        state.SkipWithError(rig.Failure.c_str());
        return;
    }
    rig.UseServer(loopback);
    HeadlessWidgetSet()->Reset();
    for (auto _ : state) {
        TDLLBaseController* controller = rig.GetController();
        controller->ManagerObject = rig.Manager;
        if (controller->OpenForm(LaunchArray()) != 0) {
            state.SkipWithError("OpenForm failed");
            delete controller;
            break;
        }
        controller->SetFormVisible(-1);
        state.PauseTiming();
        // Shown, connected and listing the user's schemes: else the window failed on the way.
        const auto* window = dynamic_cast<TCustomForm*>(FindControl(controller->GetFormHandle()));
        const auto* list = window ? dynamic_cast<TListView*>(window->FindComponent("lstCondition")) : nullptr;
        const bool shown = controller->GetFormVisible() != 0 && list && list->Items()->Count() >= Schemes;
        controller->CloseForm();
        Application->ProcessMessages();
        delete controller;
        HeadlessWidgetSet()->Reset();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the window was not shown with its schemes");
            break;
        }
    }
}

const char* const CheckProgram[] = {"ADMMB", "01"};
const char* const CheckFooter[] = {"CMSMT", "01"};
const char* const CheckDirectQuery[] = {"ADMMB", "11"};

void CheckValue(const Variant& validator, const char* tableName, const char* keyValue) {
    Variant table = tableName, key = keyValue, dbName = "DB01", params = VarArrayOf({"MERX52"}), result;
    OleSet(validator, "ProductID", 3);
    Variant limited = "";
    OleSet(validator, "BaseLimited", Variant::ByRef(limited));
    OleCall(validator, "CheckValue",
            {Variant::ByRef(table), Variant::ByRef(key), Variant::ByRef(dbName), Variant::ByRef(params),
             Variant::ByRef(result)});
}

// What the window asks of the objects outside it, with the same arguments, and nothing else.
void OutsideCalls(benchmark::State& state, bool loopback) {
    TRig& rig = Rig();
    if (!rig.Failure.empty()) {
        state.SkipWithError(rig.Failure.c_str());
        return;
    }
    rig.UseServer(loopback);
    for (auto _ : state) {
        // The manager's counter (system information) and validator (the program's master record).
        const Variant counter = OleGet(rig.Manager, "Com_Counter");
        Variant company = "C01";
        benchmark::DoNotOptimize(OleCall(counter, "GetSysInfo", {Variant::ByRef(company)}));
        const Variant validator = OleGet(rig.Manager, "Com_Validator");
        benchmark::DoNotOptimize(OleGet(rig.Manager, "VersionType"));
        benchmark::DoNotOptimize(OleGet(rig.Manager, "ProductID"));
        // The program's master record, its footer row and the direct-query setting.
        for (const char* const* check : {CheckProgram, CheckFooter, CheckDirectQuery})
            CheckValue(validator, check[0], check[1]);
        benchmark::DoNotOptimize(OleGet(rig.Manager, "Com_F2Window"));
        // The application server: connected, its kind, the user's rights, the scheme rows.
        TSocketConnection connection(nullptr);
        if (loopback) {
            connection.SetHost("localhost");
            connection.SetPort(rig.Server->Port());
            connection.SetServerName(ServerProgID);
            connection.Open();
        } else {
            connection.SetAppServer(CreateOleObject(ServerProgID));
        }
        const Variant server = connection.AppServer();
        benchmark::DoNotOptimize(OleGet(server, "SQLType"));
        benchmark::DoNotOptimize(OleCall(server, "GetPower", {VarArrayOf({"DB01", "U01", "MERX52", ""})}));
        Variant listing = VarArrayOf({"U01", "MERX52"});
        OleCall(server, "LoadTable", {Variant::ByRef(listing)});
        TClientDataSet data(nullptr);
        data.SetRemoteServer(&connection);
        data.SetProviderName("pvdConSave");
        data.Open();
        int rows = 0;
        for (data.First(); !data.Eof(); data.Next()) {
            benchmark::DoNotOptimize(data.FieldByName("NCONDITION")->AsString());
            benchmark::DoNotOptimize(data.FieldByName("CREATE_DATE")->AsString());
            ++rows;
        }
        if (rows < Schemes) {
            state.SkipWithError(("the scheme list has " + std::to_string(rows) + " rows").c_str());
            break;
        }
    }
}

void BM_OpenMerx52WindowInProcess(benchmark::State& state) { OpenWindow(state, false); }
void BM_OutsideCallsInProcess(benchmark::State& state) { OutsideCalls(state, false); }
void BM_OpenMerx52WindowLoopback(benchmark::State& state) { OpenWindow(state, true); }
void BM_OutsideCallsLoopback(benchmark::State& state) { OutsideCalls(state, true); }

} // namespace

// The outside calls first: by the time the windows open, the installation has been left alone for
// longer than the second after which the client trusts what it read from its files.
BENCHMARK(BM_OutsideCallsInProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutsideCallsLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMerx52WindowInProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMerx52WindowLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
