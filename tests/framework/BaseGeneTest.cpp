// The generic job form as the controller drives it: launch parameters, module path and program
// code, run requests, closing.
#include <gtest/gtest.h>

#include "controls/SelectPanel.h"
#include "Edition.h"
#include "tests/framework/GeneTest.h"

namespace {
class BaseGeneTest : public TGeneTest {};

TEST_F(BaseGeneTest, DescriptionAndCreation) {
    auto* form = NewComponent<TfrmBaseGene>(nullptr);
    TOwned<TfrmBaseGene> owned(form);
    EXPECT_EQ(form->Name(), "frmBaseGene");
    EXPECT_EQ(form->Width(), 509);
    EXPECT_EQ(form->Height(), 355);
    EXPECT_EQ(form->BorderIcons(), TBorderIcons{biMaximize});
    EXPECT_EQ(form->ActiveControl(), form->pgOption);
    EXPECT_EQ(form->VersionStamp(), "870401-0.00.00");
    EXPECT_EQ(form->btnCancel->ModalResult(), mrCancel);
    EXPECT_EQ(Application->HintHidePause(), 500000);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->lblToday->FocusControl(), form->edPrintDate);
    EXPECT_EQ(form->btnPrintDate->F2Control(), form->edPrintDate);
    ASSERT_FALSE(form->btnPrintDate->Glyph()->Empty()) << "picture 9 of Glyphlib5";
    EXPECT_EQ(form->btnPrintDate->NumGlyphs(), KrEdition70 ? 1 : 2) << "the base form doubled its glyph";
    EXPECT_TRUE(form->btnPrintDate->Flat());
    EXPECT_EQ(form->pgOption->OnChange().Method().Data, form);
    EXPECT_TRUE(form->tsOption2->OnShow().Assigned());
    EXPECT_TRUE(form->OnKeyDown().Assigned());
    EXPECT_TRUE(form->OnKeyPress().Assigned());
    EXPECT_EQ(form->LastFocused(), form);
    EXPECT_EQ(form->OnDateFieldEnter().Method().Data, form);
    EXPECT_EQ(form->OnDateFieldExit().Method().Data, form);
    EXPECT_EQ(form->OnRequiredExit().Method().Data, form);
}

// The scheme pane as the description builds it (its actions come with the scheme layer).
TEST_F(BaseGeneTest, SchemePaneDescription) {
    auto* form = NewComponent<TfrmBaseGene>(nullptr);
    TOwned<TfrmBaseGene> owned(form);
    EXPECT_EQ(form->pnlCondition->Width(), 151);
    EXPECT_EQ(form->pnlCondition->Align(), alLeft);
    EXPECT_EQ(form->lblCondition->Height(), 21);
    EXPECT_EQ(form->lblCondition->Layout(), tlCenter);
    EXPECT_EQ(form->ToolBar1->ButtonWidth(), 25);
    EXPECT_EQ(form->ToolBar1->ButtonHeight(), 24);
    EXPECT_EQ(form->ToolBar1->Images(), form->ImageList1);
    EXPECT_EQ(form->ImageList1->Width(), 18);
    EXPECT_EQ(form->ImageList2->Height(), 24);
    const std::vector<std::tuple<TToolButton*, const char*, const char*, int>> buttons{
        {form->btnInsert, "保存(&S)", "保存", 1},
        {form->btnOpen, "开启(&O)", "开启", 2},
        {form->btnDelete, "删除(&D)", "删除", 3},
        {form->ToolButton1, "ViewIcon", "", 4}};
    for (const auto& [button, caption, hint, image] : buttons) {
        EXPECT_EQ(button->Caption(), caption);
        EXPECT_EQ(button->Hint(), hint);
        EXPECT_EQ(button->ImageIndex(), image);
    }
    EXPECT_EQ(form->ToolButton1->DropdownMenu(), form->mnList);
    EXPECT_EQ(form->lstCondition->Align(), alClient);
    EXPECT_FALSE(form->lstCondition->ColumnClick());
    EXPECT_EQ(form->lstCondition->LargeImages(), form->ImageList2);
    EXPECT_EQ(form->lstCondition->SmallImages(), form->ImageList1);
    EXPECT_EQ(form->lstCondition->PopupMenu(), form->muOperation);
    EXPECT_EQ(form->lstCondition->SortType(), stText);
    EXPECT_EQ(form->miOpen->Caption(), "开启(&O)");
    EXPECT_EQ(form->miDelete->ImageIndex(), 3);
    EXPECT_TRUE(form->miViewIcon->Checked());
    EXPECT_TRUE(form->miViewReport->RadioItem());
    EXPECT_EQ(form->mnList->Items()->Count(), 4);
    EXPECT_EQ(form->ClientDataSet1->ProviderName(), "pvdConSave");
    EXPECT_EQ(form->Splitter1->Left(), 151);
}

TEST_F(BaseGeneTest, LaunchParametersAreTakenOnce) {
    TfrmGeneProbe* form = NewForm(false);
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    EXPECT_EQ(form->UserID(), "U01");
    EXPECT_EQ(form->CompanyID(), "C01");
    EXPECT_EQ(form->DbName(), "DB01");
    EXPECT_EQ(form->LaunchExtra().AsString(), "extra");
    EXPECT_EQ(form->ProgramCode(), "MERX52");
    EXPECT_EQ(form->ServerProgID(), "MERX52S.Class1");
    EXPECT_FALSE(form->InitFromLaunchParams(VarArrayOf({"U02", "C02", "DB02", 0, "x"})));
    EXPECT_EQ(form->UserID(), "U01");
    EXPECT_TRUE(Headless().Shown().empty());
}

TEST_F(BaseGeneTest, ElementsAfterAnUnreadableOneStayEmpty) {
    TfrmGeneProbe* form = NewForm(false);
    ASSERT_TRUE(form->InitFromLaunchParams(VarArrayOf({Variant::Null(), "C01", "DB01", 77, "x"})));
    EXPECT_EQ(form->UserID(), "");
    EXPECT_EQ(form->CompanyID(), "");
    EXPECT_EQ(form->DbName(), "");
    EXPECT_EQ(form->HostWindow(), 77u) << "read before the guarded elements";
}

TEST_F(BaseGeneTest, NotAnArrayIsRecordedAndRefused) {
    TfrmGeneProbe* form = NewForm(false);
    EXPECT_FALSE(form->InitFromLaunchParams(Variant("U01")));
    EXPECT_EQ(form->MessageCodes(), "E;-1; ");
    EXPECT_EQ(form->MessageTexts(), "Variant is not an array; ");
}

struct TModuleCase {
    const char* Path;
    bool Library;
    const char* ProgramCode;
};

class ModulePathTest : public BaseGeneTest, public ::testing::WithParamInterface<TModuleCase> {};

TEST_P(ModulePathTest, ProgramCodeFromTheFileName) {
    auto* form = NewComponent<TfrmGeneProbe>(nullptr);
    Form.reset(form);
    form->SetModulePath(GetParam().Path);
    EXPECT_EQ(form->IsLibraryMode(), GetParam().Library);
    EXPECT_EQ(form->ProgramCodeFromFile(), GetParam().ProgramCode);
    if (!GetParam().Library) {
        EXPECT_TRUE(ClosesItself()) << "the test launch array has no extra element";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModulePathTest,
                         ::testing::Values(TModuleCase{"/opt/krv/MERX52C.dll", true, "MERX52"},
                                           TModuleCase{"/opt/krv/merx52c.DLL", true, "merx52"},
                                           TModuleCase{"/opt/krv/MERX52CE", false, "MERX52"},
                                           TModuleCase{"/opt/krv/MERX52CE.so", false, "MERX52"},
                                           TModuleCase{"/opt/krv/ABCDEF.Dll", true, "ABCDEF"},
                                           TModuleCase{"/opt/krv/ABC.dll", true, "ABC"}));

TEST_F(BaseGeneTest, StandAloneModeInitialisesItselfWithTheTestLaunchArray) {
    TfrmGeneProbe* form = NewForm(false, "/opt/krv/MERX52CE");
    EXPECT_EQ(form->UserID(), "796");
    EXPECT_EQ(form->CompanyID(), "TEST");
    EXPECT_EQ(form->DbName(), "TEST");
    // No manager could be created: the environment stops at VersionType, recorded.
    EXPECT_EQ(form->ProgramCode(), "");
    EXPECT_NE(form->MessageCodes().find("E;-1; "), std::string::npos);
    EXPECT_FALSE(form->InitFromLaunchParams(Launch())) << "the window has its launch parameters";
    EXPECT_TRUE(ClosesItself());
}

TEST_F(BaseGeneTest, WithoutTheExtraElementTheWindowShowsE000038AndClosesItself) {
    TfrmGeneProbe* form = NewForm(false);
    State.Catalogue["E000038"] = "launch array too short";
    EXPECT_TRUE(form->InitFromLaunchParams(VarArrayOf({"U01", "C01", "DB01", 0})));
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Headless().Shown()[0].Text, "launch array too short");
    EXPECT_EQ(Headless().Shown()[0].DlgType, mtError);
    EXPECT_EQ(form->CompanyID(), "C01") << "processing goes on";
    EXPECT_TRUE(ClosesItself());
}

TEST_F(BaseGeneTest, CancelClosesAndFreesTheWindow) {
    TfrmGeneProbe* form = NewForm();
    form->Show();
    TComponent* watched = form;
    Form.release();
    form->btnCancel->Click();
    int before = Screen->FormCount();
    Application->ProcessMessages();
    EXPECT_EQ(Screen->FormCount(), before - 1);
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_NE(Screen->Forms(i), watched);
}

TEST_F(BaseGeneTest, ShowingSetsTheCaptionAndConvertsOnce) {
    TfrmGeneProbe* form = NewForm();
    form->Show();
    EXPECT_EQ(form->Caption(), "[KRV]");
    EXPECT_TRUE(form->FormConverted);
}

struct TRunCase {
    const char* Name;
    int Mode;
    bool HasValues;
    const char* Control;
    std::vector<AnsiString> Calls;
    bool AutoRun;
    bool ShowCompletion;
    bool Warned;
};

class RunRequestTest : public BaseGeneTest, public ::testing::WithParamInterface<TRunCase> {};

TEST_P(RunRequestTest, ActsOnTheModeAndTheValues) {
    TfrmGeneProbe* form = NewForm();
    form->ApplyRunRequest(Request(GetParam().Mode, GetParam().HasValues, GetParam().Control));
    EXPECT_EQ(form->Calls, GetParam().Calls);
    EXPECT_EQ(form->AutoRun(), GetParam().AutoRun);
    EXPECT_EQ(form->ShowCompletion(), GetParam().ShowCompletion);
    EXPECT_EQ(form->RequestHasValues(), GetParam().HasValues);
    EXPECT_TRUE(form->FormConverted);
    ASSERT_EQ(Headless().Shown().size(), GetParam().Warned ? 1u : 0u);
    if (GetParam().Warned) {
        EXPECT_EQ(Headless().Shown()[0].Text, "text W000014");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunRequestTest,
    ::testing::Values(TRunCase{"PutInOnly", 0, true, "edPrintDate", {}, false, true, false},
                      TRunCase{"RunAndTell", 1, true, "edPrintDate", {"ok"}, true, true, false},
                      TRunCase{"RunSilently", 2, true, "edPrintDate", {"ok"}, true, false, false},
                      TRunCase{"UnknownControl", 1, true, "edNowhere", {}, false, true, true},
                      TRunCase{"ControlWithoutValue", 1, true, "Panel1", {}, false, true, true},
                      TRunCase{"SelectionPanel", 1, true, "spProbe", {"ok"}, true, true, false},
                      TRunCase{"ProgramDecides", 1, false, "", {"values", "ok"}, true, true, false},
                      TRunCase{"Command", 5, true, "edPrintDate", {"command 5"}, true, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TTitleCase {
    const char* Acp;
    const char* UICodePage;
    unsigned CodePage; // of the program title expected
    const char16_t* Title;
    const char* Caption; // the window's caption after the request, "" for the title and company
    friend void PrintTo(const TTitleCase& c, std::ostream* os) {
        *os << "Windows " << c.Acp << ", interface " << c.UICodePage;
    }
};

class RequestTitleTest : public BaseGeneTest, public ::testing::WithParamInterface<TTitleCase> {};

// A Traditional-Chinese Windows shows the program title in traditional characters, converted once.
TEST_P(RequestTitleTest, TheFirstRequestConvertsTheProgramTitleOnABig5Windows) {
    Configure(GetParam().UICodePage, GetParam().Acp);
    TfrmGeneProbe* form = NewForm();
    form->SetTitle("销售报表", "KRV");
    const AnsiString title = WideCharToMultiByte(GetParam().CodePage, GetParam().Title);
    for (int request = 0; request < 2; ++request) {
        form->ApplyRunRequest(Request(0, true, "edPrintDate"));
        EXPECT_EQ(form->ProgramCaption(), title) << "request " << request;
        EXPECT_EQ(form->Caption(), *GetParam().Caption ? AnsiString(GetParam().Caption) : title + "[KRV]");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestTitleTest,
                         ::testing::Values(TTitleCase{"950", "950", 950, u"銷售報表", ""},
                                           TTitleCase{"936", "950", 936, u"销售报表", "frmBaseGene"},
                                           TTitleCase{"936", "936", 936, u"销售报表", "frmBaseGene"}));

TEST_F(BaseGeneTest, RefusedProgramValuesRunNothing) {
    TfrmGeneProbe* form = NewForm();
    form->AcceptValues = false;
    form->ApplyRunRequest(Request(5, false, ""));
    EXPECT_EQ(form->Calls, (std::vector<AnsiString>{"values"}));
    EXPECT_FALSE(form->AutoRun());
}

TEST_F(BaseGeneTest, RequestWithoutDataOnlyKeepsIt) {
    TfrmGeneProbe* form = NewForm();
    form->ApplyRunRequest(VarArrayOf({true, Variant::Null()}));
    EXPECT_TRUE(form->RunRequestData().IsNull());
    EXPECT_FALSE(form->FormConverted);
    EXPECT_TRUE(form->Calls.empty());
}

// On a Traditional-Chinese Windows the run-time library's own date separator becomes the locale's
// ("/" for the C locale); elsewhere it is left alone.
TEST_F(BaseGeneTest, ABig5WindowsTakesTheLocalesDateSeparator) {
    const char saved = ::DateSeparator;
    setenv("LC_ALL", "C", 1);
    for (const char* acp : {"936", "950"}) {
        Configure(acp, acp);
        ::DateSeparator = '-';
        TOwned<TfrmBaseGene> form(NewComponent<TfrmBaseGene>(nullptr));
        EXPECT_EQ(::DateSeparator, AnsiString(acp) == "950" ? '/' : '-') << acp;
    }
    unsetenv("LC_ALL");
    ::DateSeparator = saved;
}

TEST_F(BaseGeneTest, MovingOrResizingRepaintsTheHostWindow) {
    TfrmGeneProbe* form = NewForm(false);
    form->InitFromLaunchParams(VarArrayOf({"U01", "C01", "DB01", 99, "x"}));
    Headless().Reset();
    form->SetLeft(form->Left() + 3);
    EXPECT_EQ(Headless().UpdatedWindows(), std::vector<HWND>{99});
    form->SetHeight(form->Height() + 3);
    EXPECT_GE(Headless().UpdatedWindows().size(), 2u);
}
} // namespace
