#include "framework/BaseGene.h"

#include <algorithm>

#include "controls/SelectPanel.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"

KR_PUBLISH(TfrmBaseGene, KR_FIELD(TfrmBaseGene, pnlCondition), KR_FIELD(TfrmBaseGene, lblCondition),
           KR_FIELD(TfrmBaseGene, pgOption), KR_FIELD(TfrmBaseGene, tsOption1),
           KR_FIELD(TfrmBaseGene, tsOption2), KR_FIELD(TfrmBaseGene, lblToday),
           KR_FIELD(TfrmBaseGene, edPrintDate), KR_FIELD(TfrmBaseGene, btnPrintDate),
           KR_FIELD(TfrmBaseGene, Panel1), KR_FIELD(TfrmBaseGene, btnOk), KR_FIELD(TfrmBaseGene, btnCancel),
           KR_METHOD(TfrmBaseGene, FormCreate), KR_METHOD(TfrmBaseGene, FormShow),
           KR_METHOD(TfrmBaseGene, FormClose), KR_METHOD(TfrmBaseGene, FormDestroy),
           KR_METHOD(TfrmBaseGene, FormResize), KR_METHOD(TfrmBaseGene, btnCancelClick));

namespace {
// Stand-alone mode's launch array: a fixed user and a test company, also used as the database.
const char* const TestUserID = "796";
const char* const TestCompany = "TEST";

bool IsNonEmptyArray(const Variant& v) {
    return v.IsArray() && v.HighBound() >= v.LowBound();
}
} // namespace

void TfrmBaseGene::CreateParams(TCreateParams& params) {
    TKRForm::CreateParams(params);
    params.WndParent = GetDesktopWindow();
}

void TfrmBaseGene::FormCreate(TObject* sender) {
    TKRForm::FormCreate(sender);
    Application->SetHintHidePause(500000);
    FVersionStamp = "870401-0.00.00";
    FCompanyID.clear();
    FProgramCode.clear();
    FProgramName.clear();
    FShowCompletion = true;
}

void TfrmBaseGene::FormShow(TObject* sender) {
    TKRForm::FormShow(sender);
    SetCaption(FProgramCaption + "[" + FCompanyName + "]");
    ConvertForm();
}

void TfrmBaseGene::FormClose(TObject*, TCloseAction& action) {
    action = caFree;
}

void TfrmBaseGene::FormDestroy(TObject*) {
    FManager = Variant();
}

void TfrmBaseGene::FormResize(TObject*) {
    UpdateWindow(FHostWindow);
}

void TfrmBaseGene::btnCancelClick(TObject*) {
    Close();
}

void TfrmBaseGene::WndProc(TMessage& message) {
    TKRForm::WndProc(message);
    if (message.Msg == WM_MOVE) UpdateWindow(FHostWindow);
}

// ---- Module and program ---------------------------------------------------------------------

void TfrmBaseGene::SetModulePath(const AnsiString& path) {
    FModulePath = path;
    if (!IsLibraryMode()) InitFromLaunchParams(VarArrayOf({TestUserID, TestCompany, TestCompany}));
}

bool TfrmBaseGene::IsLibraryMode() const {
    return SameText(ExtractFileExt(FModulePath), ".Dll");
}

AnsiString TfrmBaseGene::ProgramCodeFromFile() const {
    AnsiString name = ChangeFileExt(ExtractFileName(FModulePath), "");
    int dropped = IsLibraryMode() ? 1 : 2;
    return Copy(name, 1, std::max(static_cast<int>(name.size()) - dropped, 6));
}

void TfrmBaseGene::SetProgramCode(const AnsiString& code) {
    FProgramCode = UpperCase(code);
    FServerProgID = FProgramCode + "S.Class1";
    FProgramCaption = FProgramName;
}

// ---- Launch parameters ----------------------------------------------------------------------

bool TfrmBaseGene::InitFromLaunchParams(const Variant& params) {
    if (!FCompanyID.empty()) return false;
    try {
        RecordError("");
        FRunRequestData = Variant::Null();
        FRequestHasValues = true;
        FAutoRun = false;
        int high = params.HighBound();
        FHostWindow = high >= 3 ? static_cast<HWND>(params[3].AsInteger()) : 0;
        if (high > 3)
            FLaunchExtra = params[4];
        else {
            ShowCodedMessage("E;000038");
            PostMessage(Handle(), WM_CLOSE, 0, 0);
        }
        SetVisible(false);
        try {
            FUserID = params[0].AsString();
            FCompanyID = params[1].AsString();
            FDbName = params[2].AsString();
        } catch (const Exception&) {
            // A missing or unreadable element leaves it and the ones after it empty.
        }
        SetProgramCode(ProgramCodeFromFile());
        FProgramKind = "R";
    } catch (const Exception& e) {
        RecordError(e.Message());
        return false;
    }
    return true;
}

// ---- Run requests ---------------------------------------------------------------------------

bool TfrmBaseGene::RequestValuesFit(const Variant& items) {
    for (int i = items.LowBound(); i <= items.HighBound(); ++i) {
        TComponent* control = FindComponent(VarToStr(items[i][1]));
        bool fits =
            control && (control->Is<TSelectPanel>() || control->Is<TCustomComboBox>() ||
                        IsPublishedProp(control, "ItemIndex") || IsPublishedProp(control, "Checked") ||
                        IsPublishedProp(control, "Text") || IsPublishedProp(control, "Lines"));
        if (!fits) {
            ShowCodedMessage("W;000014");
            return false;
        }
    }
    return true;
}

void TfrmBaseGene::ApplyRunRequest(const Variant& request) {
    const Variant data = request[1];
    FRunRequestData = data;
    if (!IsNonEmptyArray(data)) return;
    const int low = data.LowBound();
    int mode = data[low].AsInteger();
    FShowCompletion = mode == 0 || mode == 1;
    FAutoRun = false;
    bool accepted = false;
    const Variant request1 = data.HighBound() > low ? data[low + 1] : Variant();
    if (IsNonEmptyArray(request1)) {
        FRequestHasValues = request1[request1.LowBound()].AsBoolean();
        const Variant& values = request1[request1.LowBound() + 1];
        if (values.IsArray())
            accepted =
                FRequestHasValues ? RequestValuesFit(values[values.LowBound()]) : ApplyRequestValues(values);
        FAutoRun = accepted && mode != 0;
    }
    if (!FormConverted) {
        ConvertForm();
        if (SystemCodePage() == "950") {
            FProgramCaption = KrConverter->GBToBig5Text(FProgramCaption);
            SetCaption(FProgramCaption + "[" + FCompanyName + "]");
        }
    }
    if (mode > 2 && accepted)
        RunCommand(mode);
    else if (FAutoRun)
        btnOk->Click();
}

// ---- Messages -------------------------------------------------------------------------------
// Stands in for the message catalogue: the text comes from the manager's GetMessage when there
// is a manager, otherwise the code itself is shown.

void TfrmBaseGene::ShowCodedMessage(const AnsiString& code) {
    if (code.empty() || code[0] == '-') {
        RecordError(code);
        return;
    }
    AnsiString text = code;
    const AnsiString letter = code.substr(0, 1);
    const AnsiString number = code.size() > 2 ? code.substr(2, 6) : AnsiString();
    if (!FManager.IsEmpty()) {
        try {
            text = VarToStr(OleCall(FManager, "GetMessage", {letter, number}));
        } catch (const Exception&) {
            text = code;
        }
    }
    RecordError(text);
    TMsgDlgType type = letter == "E" ? mtError : letter == "W" ? mtWarning : mtInformation;
    ShowMessageDlg(text, type, {mbOK});
}

void TfrmBaseGene::RecordError(const AnsiString& text) {
    if (text.empty())
        FMessageTexts.Clear();
    else
        FMessageTexts.Add(text);
}
