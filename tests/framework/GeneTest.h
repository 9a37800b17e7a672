#pragma once
// The generic job form under test: a program window of program MERX52 (its description renames the
// form frmMerx52, as a program's own description does) and a small work-center manager with a
// message catalogue, system information, help and a date picker.
#include <map>

#include "platform/com/AutoObject.h"
#include "controls/SelectPanel.h"
#include "platform/com/ComObj.h"
#include "tests/framework/FrameworkTest.h"

// The counter: system information as the manager's Com_Counter answers it.
class TTestCounter : public TAutoObject {
    KR_CLASS(TTestCounter, TAutoObject)
public:
    explicit TTestCounter(std::map<AnsiString, AnsiString>& info) {
        RegisterMethod("GetSysInfo", [&info](TArgs& a) {
            Variant table = VarArrayCreate({0, 1, 0, static_cast<int>(info.size()) - 1}, varVariant);
            int i = 0;
            for (const auto& [name, value] : info) {
                table.At({0, i}) = name;
                table.At({1, i}) = value;
                ++i;
            }
            a.SetOut(0, a[0]);
            return table;
        });
    }
};

// The lookup window: the date picker answers what the test scripted and keeps what it was asked.
class TTestF2Window : public TAutoObject {
    KR_CLASS(TTestF2Window, TAutoObject)
public:
    TTestF2Window(std::vector<Variant>& asked, AnsiString& answer) {
        RegisterMethod("ShowInputDay", [&asked, &answer](TArgs& a) {
            asked.push_back(a[0]);
            return answer;
        });
    }
};

class TTestManager : public TAutoObject {
    KR_CLASS(TTestManager, TAutoObject)
public:
    struct TState {
        std::map<AnsiString, AnsiString> Catalogue; // "E000038" -> text
        std::map<AnsiString, AnsiString> SysInfo;   // "Sys001" -> "2"
        std::vector<Variant> HelpCalls;
        std::vector<Variant> DateRequests;
        AnsiString DateAnswer;
        bool FailLookups = false;
    };
    explicit TTestManager(TState& state) {
        RegisterMethod("GetMessage", [&state](TArgs& a) {
            if (state.FailLookups) throw Exception("catalogue unavailable");
            const auto found = state.Catalogue.find(VarToStr(a[0]) + VarToStr(a[1]));
            return found != state.Catalogue.end() ? found->second : "text " + VarToStr(a[0]) + VarToStr(a[1]);
        });
        RegisterProperty("VersionType", [] { return Variant(1); });
        RegisterProperty("ProductID", [] { return Variant(5); });
        RegisterMethod("CallHelp", [&state](TArgs& a) { state.HelpCalls.push_back(a[0]); });
        RegisterProperty("Com_Counter",
                         [&state] { return Variant(static_cast<IDispatch*>(new TTestCounter(state.SysInfo))); });
        RegisterProperty("Com_F2Window", [&state] {
            return Variant(static_cast<IDispatch*>(new TTestF2Window(state.DateRequests, state.DateAnswer)));
        });
    }
};

// A program window as the framework sees one: it records what the framework asks of it.
class TfrmGeneProbe : public TfrmBaseGene {
    KR_CLASS(TfrmGeneProbe, TfrmBaseGene)
public:
    using TfrmBaseGene::TfrmBaseGene;
    void AfterConstruction() override {
        TfrmBaseGene::AfterConstruction();
        SetName("frmMerx52");
    }
    void InitProgram() override {
        TfrmBaseGene::InitProgram();
        if (WithLookups) FFeatureFlags.push_back(4);
        if (OwnConditions >= 0) AddConditions(OwnConditions);
    }
    bool ApplyRequestValues(const Variant&) override {
        Calls.push_back("values");
        return AcceptValues;
    }
    bool RunCommand(int mode) override {
        Calls.push_back("command " + std::to_string(mode));
        return true;
    }
    bool FillConditionTexts(Variant& texts, int lastIndex) override {
        for (int i = 1; i <= std::min(lastIndex, FilledConditions); ++i)
            texts[i] = VarArrayOf({"caption " + std::to_string(i), "ed" + std::to_string(i)});
        return TfrmBaseGene::FillConditionTexts(texts, lastIndex);
    }
    bool FillConditionInfo(Variant& infos, int lastIndex) override {
        for (int i = 1; i <= std::min(lastIndex, FilledConditions); ++i)
            infos[i] = "value " + std::to_string(i);
        const bool filled = TfrmBaseGene::FillConditionInfo(infos, lastIndex);
        if (ShrinkInfos) VarArrayRedim(infos, infos.HighBound() - 1);
        return filled;
    }
    // What the program master record gives.
    void SetTitle(const AnsiString& caption, const AnsiString& company) {
        FProgramCaption = caption;
        FCompanyName = company;
    }
    void SetEnvCount(int count) { FEnvCount = count; }
    void SetConditionLayout(int base, int count) {
        FCondBase = base;
        FCondCount = count;
    }
    bool AcceptValues = true;
    bool WithLookups = true;
    int OwnConditions = -1;   // conditions InitProgram adds, -1 none
    int FilledConditions = 0; // of them, how many the fill hooks fill
    bool ShrinkInfos = false;
    std::vector<AnsiString> Calls;
};

class TGeneTest : public TFrameworkTest {
protected:
    // A window of MERX52C.dll, launched with the test's manager unless told otherwise.
    TfrmGeneProbe* NewForm(bool launch = true, const AnsiString& modulePath = "/opt/krv/MERX52C.dll") {
        auto* form = NewComponent<TfrmGeneProbe>(nullptr);
        Form.reset(form);
        Prepare(*form);
        form->SetModulePath(modulePath);
        form->SetManager(Variant(static_cast<IDispatch*>(new TTestManager(State))));
        form->btnOk->SetOnClick(TNotifyEvent::Bind<&TGeneTest::OkClicked>(this));
        NewComponent<TSelectPanel>(form)->SetName("spProbe");
        if (launch) form->InitFromLaunchParams(Launch());
        return form;
    }
    // Before the launch: the program's own settings.
    virtual void Prepare(TfrmGeneProbe&) {}
    void OkClicked(TObject*) { Form->Calls.push_back("ok"); }
    static Variant Launch() { return VarArrayOf({"U01", "C01", "DB01", 0, "extra"}); }
    // [flag, [mode, [hasValues, [items, valueList]]]] with one item naming control.
    static Variant Request(int mode, bool hasValues, const AnsiString& control) {
        Variant items = VarArrayOf({VarArrayOf({0, control})});
        return VarArrayOf(
            {true, VarArrayOf({mode, VarArrayOf({hasValues, VarArrayOf({items, VarArrayOf({"v"})})})})});
    }
    // True when the window freed itself through its posted close request; the fixture then lets
    // go of it.
    bool ClosesItself() { return FreedByPostedMessages(Form); }
    // The message dialogs shown so far.
    static std::vector<TShownModal> Dialogs() { return ShownMessageDialogs(); }
    static std::vector<AnsiString> ButtonNames(const TShownModal& shown) {
        std::vector<AnsiString> names;
        for (const TShownButton& b : shown.Buttons)
            names.push_back(b.Name);
        return names;
    }
    // Before the queue is drained: a form may have posted itself a close that would free it.
    void TearDown() override {
        Form.reset();
        TFrameworkTest::TearDown();
    }
    TTestManager::TState State{.SysInfo = {{"KRV002", "KRV"}}};
    TOwned<TfrmGeneProbe> Form;
};
