// What the MERX52 window asks of the objects outside it while it opens and shows: MERX52C.dll
// loaded as the host loads it, the suite's manager and the application server object (in
// process) each behind a relay that keeps every call. Opening a window again asks everything
// again, with the same arguments: nothing the window learnt from the outside is kept for the next.
#include <fstream>

#include "Edition.h"

#include "platform/vcl/ListView.h"
#include "runtime/SchedraIni.h"
#include "suite/store/Store.h"
#include "tests/plugin/HostTest.h"
#include "tests/plugin/Relay.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/host/HostInstallation.h"

namespace {

const char* const ServerProgID = "ReportCounterS.dmReportCounter";

AnsiString ValueText(const Variant& value) {
    if (value.IsArray()) {
        AnsiString text = "[";
        for (int i = value.LowBound(); i <= value.HighBound(); ++i)
            text += (i > value.LowBound() ? "," : "") + ValueText(value[i]);
        return text + "]";
    }
    if (value.VarType() == varDispatch) return "<object>";
    if (value.IsEmpty()) return "<empty>";
    if (value.IsNull()) return "<null>";
    return VarToStr(value);
}

// "Object.Member(arguments)", "Object.Member" for a read, "Object.Member=value" for a write.
AnsiString CallText(const TRelayCall& call) {
    AnsiString text = call.Object + "." + call.Name;
    if (call.Kind == TInvokeKind::PropertyPut) return text + "=" + (call.Args.empty() ? "" : ValueText(call.Args[0]));
    if (call.Kind == TInvokeKind::PropertyGet && call.Args.empty()) return text;
    text += "(";
    for (size_t i = 0; i < call.Args.size(); ++i)
        text += (i ? "," : "") + ValueText(call.Args[i]);
    return text + ")";
}

class OutsideCallsTest : public THostTest {
protected:
    const char* LibraryFile() const override { return "MERX52C.dll"; }
    void SetUp() override {
        THostTest::SetUp();
        std::ofstream(TSchedraIniC().ClientPath() + "SchedraC.ini")
            << "[Server Information]\r\nComputerName=127.0.0.1\r\n\r\n"
            << "[CodePage]\r\nDBCodePage=936\r\nUICodePage=936\r\n";
        auto store = TStore::Open(TStoreConfig::FromServerIni(TSchedraIniS()));
        store->Run([](TStoreSession& s) {
            s.Exec("DELETE FROM condition_schemes WHERE creator = 'U01' AND programme = 'MERX52'");
            for (const char* name : {"first", "second"})
                s.Exec("INSERT INTO condition_schemes (ncondition, creator, programme, scondition, vcondition, "
                       "create_date) VALUES (?, 'U01', 'MERX52', 'edPrintDate.text;', '20240506\r\n', '20240506')",
                       {Variant(name)});
        });
        // Every window makes its server object by ProgID; it gets one behind a relay.
        const Variant server = CreateOleObject(ServerProgID);
        RegisterComServer(ServerProgID, [server, calls = Calls]() -> IDispatch* {
            return new TRelay(server, calls, "Server");
        });
    }
    void TearDown() override {
        UnregisterComServer(ServerProgID);
        THostTest::TearDown();
    }

    // The calls of one window, from OpenForm until it is shown, and the rows it lists.
    std::vector<AnsiString> OpenOnce(int& rows) {
        Calls->clear();
        Controller = GetControllerExport();
        Controller->OnNotify = TControllerNotifyEvent(&Notified, this);
        Controller->ManagerObject = TRelay::Around(CreateOleObject("VexaWorkCenter.Manager"), Calls, "Manager");
        EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), 0) << DialogTexts();
        Controller->SetFormVisible(-1);
        std::vector<AnsiString> texts;
        for (const TRelayCall& call : *Calls) texts.push_back(CallText(call));
        TCustomForm* form = Window();
        auto* list = form ? dynamic_cast<TListView*>(form->FindComponent("lstCondition")) : nullptr;
        rows = list ? list->Items()->Count() : -1;
        Controller->CloseForm();
        Application->ProcessMessages();
        delete Controller;
        Controller = nullptr;
        return texts;
    }

    std::shared_ptr<TRelayLog> Calls = std::make_shared<TRelayLog>();
};

TEST_F(OutsideCallsTest, EachWindowAsksTheManagerValidatorAndServerTheSameCalls) {
    std::vector<AnsiString> expected = {
        "Manager.Com_Counter",
        "Com_Counter.GetSysInfo(C01)",
        "Manager.Com_Validator",
        "Manager.VersionType",
        "Manager.ProductID",
        "Com_Validator.ProductID=3",
        "Com_Validator.BaseLimited=",
        "Com_Validator.CheckValue(ADMMB,01,DB01,[MERX52],<empty>)",
        "Manager.Com_F2Window",
        "Server.SQLType",
        "Server.GetPower([DB01,U01,MERX52,])",
        "Com_Validator.ProductID=3",
        "Com_Validator.BaseLimited=\x03" "0\x03", // from the rights GetPower answered
        "Com_Validator.CheckValue(CMSMT,01,DB01,[MERX52],<empty>)",
    };
    // The direct-query setting is 9.0's.
    if constexpr (KrEdition90)
        expected.insert(expected.end(), {"Com_Validator.ProductID=3", "Com_Validator.BaseLimited=\x03" "0\x03",
                                         "Com_Validator.CheckValue(ADMMB,11,DB01,[MERX52],<empty>)"});
    expected.insert(expected.end(), {"Server.LoadTable([U01,MERX52])", "Server.AS_GetRecords(pvdConSave)"});
    for (int window = 1; window <= 3; ++window) {
        SCOPED_TRACE(window);
        int rows = 0;
        EXPECT_EQ(OpenOnce(rows), expected);
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(DialogTexts(), "");
    }
}

} // namespace
