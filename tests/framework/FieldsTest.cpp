// Field checks of the job form as a user meets them: date fields checked when left, masks and
// empty texts in the user's date style, required fields coloured and checked on the action
// buttons, and the date picker behind F2.
#include <gtest/gtest.h>

#include "Edition.h"
#include "controls/SelectPanel.h"
#include "platform/vcl/UserInput.h"
#include "tests/framework/GeneTest.h"

namespace {
using namespace UserInput;

// Records which of a control's own handlers ran.
struct TOwnHandlers {
    std::vector<AnsiString> Runs;
    void Enter(TObject* sender) { Runs.push_back(static_cast<TComponent*>(sender)->Name() + " enter"); }
    void Exit(TObject* sender) { Runs.push_back(static_cast<TComponent*>(sender)->Name() + " exit"); }
    void Click(TObject* sender) { Runs.push_back(static_cast<TComponent*>(sender)->Name() + " click"); }
};

class FieldsTest : public TGeneTest {
protected:
    void SetUp() override {
        TGeneTest::SetUp();
        State.Catalogue = {{"E000005", "invalid date"}, {"E000037", "required field empty"}};
    }
    void Style(int code, const char* separator) {
        State.SysInfo["Sys001"] = std::to_string(code);
        State.SysInfo["Sys002"] = separator;
    }
    // A shown window with the system page up and the print date focused.
    TfrmGeneProbe* OnPrintDate() {
        TfrmGeneProbe* form = NewForm();
        form->Show();
        EXPECT_TRUE(form->pgOption->UserSelect(1));
        EXPECT_EQ(FocusedControl(), form->edPrintDate);
        return form;
    }
    // An edit on the first page, in front of everything there.
    template <class T> T* AddControl(TfrmGeneProbe* form, const char* name, TWinControl* parent = nullptr) {
        auto* control = NewComponent<T>(form);
        control->SetName(name);
        control->SetParent(parent ? parent : form->tsOption1);
        return control;
    }
    std::vector<AnsiString> ShownTexts() const {
        std::vector<AnsiString> texts;
        for (const TShownModal& dialog : Dialogs())
            texts.push_back(dialog.Text);
        return texts;
    }
    TOwnHandlers Own;
};

struct TDateEntryCase {
    int Code;
    const char* Separator;
    const char* Typed; // digits as the user types them into the mask
    const char* Shown; // the edit's text afterwards
    bool Valid;
    const char* Value; // the print date of the job, "yyyymmdd"
};

class DateEntryTest : public FieldsTest, public ::testing::WithParamInterface<TDateEntryCase> {};

// The user types a date into the print date and leaves it with Tab.
TEST_P(DateEntryTest, TypedDateIsCheckedWhenLeft) {
    const TDateEntryCase& c = GetParam();
    Style(c.Code, c.Separator);
    TfrmGeneProbe* form = OnPrintDate();
    EXPECT_EQ(form->edPrintDate->EditMask(), DateMaskOf(c.Code, c.Separator)) << "set on entering";
    EXPECT_EQ(form->edPrintDate->Text(), BlankDateOf(c.Code, c.Separator));
    Type(c.Typed);
    EXPECT_EQ(form->edPrintDate->Text(), c.Shown);
    PressKey(VK_TAB);
    if (c.Valid) {
        EXPECT_TRUE(ShownTexts().empty());
        EXPECT_NE(FocusedControl(), form->edPrintDate);
        EXPECT_FALSE(form->FieldCheckFailed());
        ASSERT_TRUE(form->BuildJob());
        EXPECT_EQ(form->JobVariant()[2][form->CondCount()].AsString(), c.Value);
    } else {
        EXPECT_EQ(ShownTexts(), std::vector<AnsiString>{"invalid date"});
        EXPECT_EQ(Dialogs()[0].DlgType, mtError);
        EXPECT_EQ(FocusedControl(), form->edPrintDate) << "the focus goes back to the field";
        EXPECT_TRUE(form->FieldCheckFailed());
        EXPECT_FALSE(form->pgOption->UserSelect(0)) << "the page cannot be left";
        EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, DateEntryTest,
    ::testing::Values(TDateEntryCase{1, "/", "20240131", "2024/01/31", true, "20240131"},
                      TDateEntryCase{2, "/", "01312024", "01/31/2024", true, "20240131"},
                      TDateEntryCase{3, "-", "31012024", "31-01-2024", true, "20240131"},
                      TDateEntryCase{4, "/", "130131", "13/01/31", true, "19240131"},
                      TDateEntryCase{5, "/", "1130131", "113/01/31", true, "20240131"},
                      TDateEntryCase{1, "/", "20241345", "2024/13/45", false, ""},
                      TDateEntryCase{1, "/", "00000101", "0000/01/01", false, ""},
                      TDateEntryCase{2, "/", "02302024", "02/30/2024", false, ""},
                      TDateEntryCase{5, "/", "1130229", "113/02/29", true, "20240229"},
                      TDateEntryCase{5, "/", "1120229", "112/02/29", false, ""},
                      // Half a date: a part is blank, so the text stays as typed and is refused.
                      TDateEntryCase{1, "/", "2024", "2024/  /  ", false, ""},
                      // Left blank: passes, and the job's print date is empty.
                      TDateEntryCase{1, "/", "", "    /  /  ", true, ""}));

TEST_F(FieldsTest, AFieldsOwnHandlersRunOnlyAfterItsCheckPassed) {
    TfrmGeneProbe* form = NewForm(false);
    auto* edFrom = AddControl<TMaskEdit>(form, "edFrom");
    auto* edNext = AddControl<TEdit>(form, "edNext");
    edFrom->SetOnEnter(TNotifyEvent::Bind<&TOwnHandlers::Enter>(&Own));
    edFrom->SetOnExit(TNotifyEvent::Bind<&TOwnHandlers::Exit>(&Own));
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->SetDateFields("edFrom");
    EXPECT_EQ(form->DateFields(), "edFrom,edPrintDate") << "in front of the ancestors' fields";
    form->Show();
    edFrom->SetFocus();
    EXPECT_EQ(Own.Runs, std::vector<AnsiString>{"edFrom enter"});
    Type("20241345");
    PressKey(VK_TAB);
    EXPECT_EQ(FocusedControl(), edFrom);
    EXPECT_EQ(Own.Runs, (std::vector<AnsiString>{"edFrom enter", "edFrom enter"}))
        << "entered again, and no exit handler for a refused date";
    edFrom->SetText("2024/01/31");
    PressKey(VK_TAB);
    EXPECT_EQ(FocusedControl(), edNext);
    EXPECT_EQ(Own.Runs, (std::vector<AnsiString>{"edFrom enter", "edFrom enter", "edFrom exit"}));
}

TEST_F(FieldsTest, DateFieldListsGiveBackTheirHandlers) {
    TfrmGeneProbe* form = NewForm(false);
    auto* edA = AddControl<TMaskEdit>(form, "edA");
    auto* edB = AddControl<TEdit>(form, "edB");
    edA->SetOnExit(TNotifyEvent::Bind<&TOwnHandlers::Exit>(&Own));
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    EXPECT_EQ(form->DateFields(), "edPrintDate");
    EXPECT_EQ(form->edPrintDate->OnExit(), form->OnDateFieldExit());
    form->SetDateFields("edA");
    form->SetDateFields("edB");
    EXPECT_EQ(form->DateFields(), "edB,edA,edPrintDate");
    EXPECT_EQ(edA->OnExit(), form->OnDateFieldExit());
    EXPECT_EQ(edB->OnEnter(), form->OnDateFieldEnter());
    form->SetDateFields("edPrintDate");
    EXPECT_EQ(form->DateFields(), "edPrintDate") << "a list with the print date stands alone";
    EXPECT_EQ(edA->OnExit(), TNotifyEvent::Bind<&TOwnHandlers::Exit>(&Own)) << "its own handler back";
    EXPECT_FALSE(edB->OnEnter().Assigned()) << "it had none";
    EXPECT_EQ(form->edPrintDate->OnExit(), form->OnDateFieldExit());
}

struct TPanelTypeCase {
    int Code;
    TDateType Type;
};

class PanelDateTypeTest : public FieldsTest, public ::testing::WithParamInterface<TPanelTypeCase> {};

TEST_P(PanelDateTypeTest, ADateSelectionPanelTakesTheStyle) {
    Style(GetParam().Code, "-");
    TfrmGeneProbe* form = NewForm();
    auto* panel = AddControl<TSelectPanel>(form, "spDates");
    form->SetDateFields("spDates");
    EXPECT_EQ(panel->ValueType(), vt_Date);
    EXPECT_EQ(panel->DateSign(), "-");
    EXPECT_EQ(panel->DateType(), GetParam().Type);
    AnsiString code;
    EXPECT_TRUE(form->CheckDateField(panel, true, code));
    EXPECT_EQ(panel->EditMask(), DateMaskOf(GetParam().Code, "-"));
    EXPECT_EQ(panel->BeginEdit()->EditMask(), panel->EditMask());
}

INSTANTIATE_TEST_SUITE_P(Codes, PanelDateTypeTest,
                         ::testing::Values(TPanelTypeCase{1, dt_YYYYMMDD}, TPanelTypeCase{2, dt_MMDDYYYY},
                                           TPanelTypeCase{3, dt_DDMMYYYY}, TPanelTypeCase{4, dt_YYMMDD},
                                           TPanelTypeCase{5, dt_YYYMMDD}, TPanelTypeCase{8, dt_NoneCare}));

TEST_F(FieldsTest, ChecksOfEachKindOfControl) {
    Style(2, "/");
    TfrmGeneProbe* form = NewForm();
    auto* plain = AddControl<TEdit>(form, "edPlain");
    auto* panel = AddControl<TSelectPanel>(form, "spRange");
    AnsiString code = "x";
    EXPECT_TRUE(form->CheckDateField(plain, true, code));
    EXPECT_EQ(plain->Text(), "  /  /    ") << "a plain edit gets the empty text";
    EXPECT_EQ(code, "");
    EXPECT_TRUE(form->CheckYearMonthField(plain, true, code));
    EXPECT_EQ(plain->Text(), "  /    ");
    panel->BeginEdit()->SetText("01/31/2024");
    panel->EndEdit()->SetText("02/30/2024");
    EXPECT_FALSE(form->CheckDateField(panel, false, code)) << "the end bound is no date";
    EXPECT_EQ(code, "E;000005");
    plain->SetText("13/2024");
    EXPECT_FALSE(form->CheckYearMonthField(plain, false, code));
    plain->SetText(" / ");
    EXPECT_TRUE(form->CheckYearMonthField(plain, false, code)) << "the separator alone is blank";
    plain->SetText("12/2024");
    EXPECT_TRUE(form->CheckYearMonthField(plain, false, code));
    EXPECT_EQ(code, "");
}

TEST_F(FieldsTest, AnUnsuitableControlIsAPlainMessage) {
    TfrmGeneProbe* form = NewForm();
    AnsiString code;
    EXPECT_FALSE(form->CheckDateField(form->btnOk, true, code));
    EXPECT_FALSE(form->CheckYearMonthField(form->btnOk, false, code));
    const auto shown = Headless().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "判断日期的函数第一个参数错误, 只能传下列三种物件:\rTSelectPanel, TMaskedit, TEdit");
    EXPECT_EQ(shown[1].Text, "判断年月的函数第一个参数错误, 只能传下列三种物件:\rTSelectPanel, TMaskedit, TEdit");
    EXPECT_EQ(form->MessageCodes(), "") << "not a coded message";
}

TEST_F(FieldsTest, YearMonthFieldsAreRoutedLikeDates) {
    TfrmGeneProbe* form = NewForm();
    auto* edMonth = AddControl<TMaskEdit>(form, "edMonth");
    AddControl<TEdit>(form, "edAfter");
    form->SetYearMonthFields("edMonth");
    form->Show();
    edMonth->SetFocus();
    EXPECT_EQ(edMonth->EditMask(), "9999/99;1; ");
    Type("202413");
    PressKey(VK_TAB);
    EXPECT_EQ(ShownTexts(), std::vector<AnsiString>{"invalid date"});
    EXPECT_EQ(FocusedControl(), edMonth);
}

// Which check a field gets is decided by its whole name: a field whose name is only a part of
// another field's name is checked as what its own list makes it.
struct TFieldKindCase {
    const char* DateFields;
    const char* YearMonthFields;
    const char* Control;
    bool YearMonth;    // checked as a year-month (else as a date)
    const char* Typed; // valid for that kind only
};

class FieldKindTest : public FieldsTest, public ::testing::WithParamInterface<TFieldKindCase> {};

TEST_P(FieldKindTest, AFieldIsCheckedByItsOwnName) {
    const TFieldKindCase& c = GetParam();
    TfrmGeneProbe* form = NewForm();
    for (const char* name : {"edDate", "edDateYM", "meStart", "meStartDate", "edMonth", "edMonthEnd"})
        AddControl<TMaskEdit>(form, name);
    if (*c.DateFields) form->SetDateFields(c.DateFields);
    form->SetYearMonthFields(c.YearMonthFields);
    form->Show();
    auto* edit = static_cast<TMaskEdit*>(form->FindComponent(c.Control));
    edit->SetFocus();
    EXPECT_EQ(edit->EditMask(), c.YearMonth ? "9999/99;1; " : "9999/99/99;1; ");
    Type(c.Typed);
    PressKey(VK_TAB);
    EXPECT_TRUE(ShownTexts().empty()) << ShownTexts().front();
    EXPECT_NE(FocusedControl(), edit) << "left";
    EXPECT_FALSE(form->FieldCheckFailed());
}

INSTANTIATE_TEST_SUITE_P(
    Names, FieldKindTest,
    ::testing::Values(
        // the whole name matches, in any place of the list, trimmed, without regard to case
        TFieldKindCase{"", "edMonth", "edMonth", true, "202401"},
        TFieldKindCase{"", "edOther , edMonth ,x", "edMonth", true, "202401"},
        TFieldKindCase{"", "EDMONTH", "edMonth", true, "202401"},
        TFieldKindCase{"edDate", "", "edDate", false, "20240131"},
        // a date field whose name begins a year-month field's name is a date field only
        TFieldKindCase{"edDate", "edDateYM", "edDate", false, "20240131"},
        TFieldKindCase{"edDate", "edDateYM", "edDateYM", true, "202401"},
        // a year-month field whose name begins a date field's name is a year-month field only
        TFieldKindCase{"meStartDate", "meStart", "meStart", true, "202401"},
        TFieldKindCase{"meStartDate", "meStart", "meStartDate", false, "20240131"},
        TFieldKindCase{"edMonthEnd", "edMonth", "edMonth", true, "202401"},
        TFieldKindCase{"edMonthEnd", "edMonth", "edMonthEnd", false, "20240131"}),
    [](const auto& info) { return std::string(info.param.Control) + "_" + std::to_string(info.index); });

// Leaving through Cancel: 9.0 lets the user go without a check, 7.0 still checks.
TEST_F(FieldsTest, LeavingForCancel) {
    TfrmGeneProbe* form = OnPrintDate();
    Type("20241345");
    Click(form->btnCancel);
    if (KrEdition70) {
        EXPECT_EQ(ShownTexts(), std::vector<AnsiString>{"invalid date"});
    } else {
        EXPECT_TRUE(ShownTexts().empty());
        EXPECT_TRUE(ClosesItself());
    }
}

// The page-change check runs the focused control's exit handler; only errors may show while it runs.
TEST_F(FieldsTest, ThePageChangeCheckShowsOnlyErrors) {
    TfrmGeneProbe* form = NewForm(false);
    auto* edWarned = AddControl<TEdit>(form, "edWarned");
    // Each run of the exit handler: whether the page check ran it, and whether its warning showed.
    struct TWarn {
        TfrmGeneProbe* Form;
        std::vector<std::pair<bool, bool>> Runs;
        void Exit(TObject*) {
            const std::size_t before = HeadlessWidgetSet()->Shown().size();
            Form->ShowCodedMessage("W;000010;1");
            Runs.emplace_back(Form->CheckingPageExit(), HeadlessWidgetSet()->Shown().size() > before);
        }
    } warn{form};
    edWarned->SetOnExit(TNotifyEvent::Bind<&TWarn::Exit>(&warn));
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->Show();
    ASSERT_EQ(FocusedControl(), edWarned);
    EXPECT_TRUE(form->pgOption->UserSelect(1));
    EXPECT_FALSE(form->CheckingPageExit());
    // The page check runs it quietly; then the focus leaves the control and it runs again.
    EXPECT_EQ(warn.Runs, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

// A control inside a selection panel: the panel's exit handler decides.
TEST_F(FieldsTest, ThePanelDecidesForItsBoundEdits) {
    TfrmGeneProbe* form = NewForm();
    auto* panel = AddControl<TSelectPanel>(form, "spDate");
    panel->SetStyle(sp_Range);
    form->SetDateFields("spDate");
    form->Show();
    form->pgOption->SetActivePage(form->tsOption1);
    panel->BeginEdit()->SetFocus();
    Type("20241345");
    EXPECT_FALSE(form->pgOption->UserSelect(1));
    EXPECT_EQ(ShownTexts(), std::vector<AnsiString>{"invalid date"});
    EXPECT_EQ(FocusedControl(), panel->BeginEdit());
}

// ---- Required fields ------------------------------------------------------------------------

struct TRequiredCase {
    const char* Name;
    const char* Declaration;
    const char* Text;  // typed into edName
    int PanelRows;     // rows in the list panel spList
    const char* Range; // begin bound of the range panel spRange
    bool Stops;
    const char* Focused; // the control focused after the click
};

class RequiredTest : public FieldsTest, public ::testing::WithParamInterface<TRequiredCase> {};

TEST_P(RequiredTest, ClickingOkChecksTheDeclaredFields) {
    const TRequiredCase& c = GetParam();
    TfrmGeneProbe* form = NewForm(false);
    auto* edName = AddControl<TEdit>(form, "edName");
    auto* spList = AddControl<TSelectPanel>(form, "spList");
    spList->SetStyle(sp_Discrete);
    auto* spRange = AddControl<TSelectPanel>(form, "spRange");
    spRange->SetStyle(sp_Range);
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->SetRequiredFields(c.Declaration);
    edName->SetText(c.Text);
    for (int i = 0; i < c.PanelRows; ++i)
        spList->AddRow({"row" + std::to_string(i)});
    spRange->BeginEdit()->SetText(c.Range);
    spRange->EndEdit()->SetText("Z");
    form->Show();
    form->pgOption->SetActivePage(form->tsOption2);
    Click(form->btnOk);
    if (c.Stops) {
        EXPECT_EQ(ShownTexts(), std::vector<AnsiString>{"required field empty"});
        EXPECT_TRUE(form->Calls.empty()) << "the button's own action does not run";
        EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1) << "its page is selected";
    } else {
        EXPECT_TRUE(ShownTexts().empty());
        EXPECT_EQ(form->Calls, std::vector<AnsiString>{"ok"});
    }
    const std::map<AnsiString, TWinControl*> controls{{"edName", edName},
                                                      {"btnOk", form->btnOk},
                                                      {"ListView", spList->ListView()},
                                                      {"BeginEdit", spRange->BeginEdit()}};
    EXPECT_EQ(FocusedControl(), controls.at(c.Focused));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequiredTest,
    ::testing::Values(TRequiredCase{"EmptyEdit", "edName;Y", "", 1, "A", true, "edName"},
                      TRequiredCase{"BlankEdit", "edName", "   ", 1, "A", true, "edName"},
                      TRequiredCase{"FilledEdit", "edName;Y", "x", 1, "A", false, "btnOk"},
                      TRequiredCase{"OnlyColouredByN", "edName;n", "", 1, "A", false, "btnOk"},
                      TRequiredCase{"OnlyColouredByNumber", "edName;0;0", "", 1, "A", false, "btnOk"},
                      TRequiredCase{"ListWithoutRows", "edName;Y,spList;Y;3", "x", 0, "A", true, "ListView"},
                      TRequiredCase{"ListWithRows", "spList;Y;3", "", 2, "A", false, "btnOk"},
                      TRequiredCase{"RangeBeginBlank", "spRange;Y;1", "", 0, "", true, "BeginEdit"},
                      TRequiredCase{"UnknownComponentSkipped", "edNowhere;Y,edName;Y", "x", 0, "A", false, "btnOk"},
                      TRequiredCase{"FirstEmptyWins", "edName;Y,spRange;Y", "", 0, "", true, "edName"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FieldsTest, RequiredColoursFollowTheDeclarationAndComeBack) {
    TfrmGeneProbe* form = NewForm(false);
    auto* edName = AddControl<TEdit>(form, "edName");
    auto* spParts = AddControl<TSelectPanel>(form, "spParts");
    auto* spAll = AddControl<TSelectPanel>(form, "spAll");
    edName->SetColor(clWindow);
    ASSERT_TRUE(form->InitFromLaunchParams(Launch())) << "the colours are saved here";
    form->SetRequiredFields("edName;N,spParts;Y;2,spAll;N;7");
    EXPECT_EQ(edName->Color(), RequiredColour);
    EXPECT_NE(spParts->BeginEdit()->Color(), RequiredColour);
    EXPECT_EQ(spParts->EndEdit()->Color(), RequiredColour);
    EXPECT_NE(spParts->ListView()->Color(), RequiredColour);
    for (TWinControl* part : {static_cast<TWinControl*>(spAll->BeginEdit()), static_cast<TWinControl*>(spAll->EndEdit()),
                              static_cast<TWinControl*>(spAll->ListView())})
        EXPECT_EQ(part->Color(), RequiredColour) << "a part outside 0..3 counts as all";
    form->SetRequiredFields("spParts;Y;1");
    EXPECT_EQ(edName->Color(), clWindow);
    EXPECT_EQ(spParts->BeginEdit()->Color(), RequiredColour);
    EXPECT_NE(spParts->EndEdit()->Color(), RequiredColour);
    EXPECT_NE(spAll->ListView()->Color(), RequiredColour);
}

TEST_F(FieldsTest, DeclaringTwiceKeepsEachButtonsOwnHandler) {
    TfrmGeneProbe* form = NewForm(false);
    auto* btnQuery = AddControl<TButton>(form, "btnQuery", form->Panel1);
    btnQuery->SetOnClick(TNotifyEvent::Bind<&TOwnHandlers::Click>(&Own));
    auto* edName = AddControl<TEdit>(form, "edName");
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->SetRequiredFields("edName;Y");
    form->SetRequiredFields("edName;Y");
    EXPECT_EQ(btnQuery->OnClick(), form->OnRequiredExit());
    form->Show();
    Click(btnQuery);
    EXPECT_TRUE(Own.Runs.empty()) << "edName is empty";
    edName->SetText("x");
    Click(btnQuery);
    Click(form->btnOk);
    EXPECT_EQ(Own.Runs, std::vector<AnsiString>{"btnQuery click"});
    EXPECT_EQ(form->Calls, std::vector<AnsiString>{"ok"});
    form->SetRequiredFields("");
    EXPECT_EQ(btnQuery->OnClick(), TNotifyEvent::Bind<&TOwnHandlers::Click>(&Own)) << "given back";
}

// With a periodic page: a failed check while the periodic button is down releases it and hides the
// periodic page's tab, unless that page is the active one.
TEST_F(FieldsTest, APeriodicButtonIsReleasedWhenTheCheckFails) {
    TfrmGeneProbe* form = NewForm(false);
    auto* tsPeriod = NewComponent<TTabSheet>(form);
    tsPeriod->SetPageControl(form->pgOption);
    auto* btnPeriod = AddControl<TSpeedButton>(form, "btnPeriod", form->Panel1);
    btnPeriod->SetGroupIndex(1);
    btnPeriod->SetAllowAllUp(true);
    btnPeriod->SetOnClick(TNotifyEvent::Bind<&TOwnHandlers::Click>(&Own));
    AddControl<TEdit>(form, "edName");
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->SetRequiredFields("edName");
    form->Show();
    btnPeriod->SetDown(true);
    btnPeriod->Click();
    EXPECT_EQ(ShownTexts(), std::vector<AnsiString>{"required field empty"});
    EXPECT_FALSE(btnPeriod->Down());
    EXPECT_FALSE(tsPeriod->TabVisible());
    EXPECT_TRUE(Own.Runs.empty());
}

struct TBlankCase {
    const char* Mask;
    const char* Text;
    bool Blank;
};

class BlankControlTest : public FieldsTest, public ::testing::WithParamInterface<TBlankCase> {};

TEST_P(BlankControlTest, BlankAgainstTheMasksEmptyText) {
    TfrmGeneProbe* form = NewForm();
    auto* edit = AddControl<TMaskEdit>(form, "edMasked");
    edit->SetEditMask(GetParam().Mask);
    edit->SetText(GetParam().Text);
    const AnsiString before = edit->Text();
    EXPECT_EQ(form->IsBlankControl(edit), GetParam().Blank) << GetParam().Mask << " [" << before << "]";
    EXPECT_EQ(edit->Text(), before) << "the text is put back";
    EXPECT_EQ(edit->EditMask(), GetParam().Mask);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankControlTest,
                         ::testing::Values(TBlankCase{"9999/99/99;1; ", "", true},
                                           TBlankCase{"9999/99/99;1; ", "2024/01/31", false},
                                           TBlankCase{"9999/99/99;1;_", "", true},
                                           TBlankCase{"9999-99-99;0; ", "", true},
                                           TBlankCase{"9999-99-99;0; ", "20240131", false},
                                           TBlankCase{"", "  ", true}, TBlankCase{"", "x", false}));

TEST_F(FieldsTest, AControlWithoutTextIsNeverBlank) {
    TfrmGeneProbe* form = NewForm();
    EXPECT_FALSE(form->IsBlankControl(form->pgOption));
    EXPECT_FALSE(form->IsBlankControl(nullptr));
}

// ---- The date picker ------------------------------------------------------------------------

struct TPickCase {
    int Code;
    const char* Shown;  // in the print date before F2
    const char* Answer; // the picker's
    const char* Start;  // the start date it was given
    const char* After;
};

class PickDateTest : public FieldsTest, public ::testing::WithParamInterface<TPickCase> {};

TEST_P(PickDateTest, F2OnThePrintDate) {
    const TPickCase& c = GetParam();
    Style(c.Code, "/");
    TfrmGeneProbe* form = OnPrintDate();
    form->edPrintDate->SetText(c.Shown);
    State.DateAnswer = c.Answer;
    PressKey(VK_F2);
    ASSERT_EQ(State.DateRequests.size(), 1u);
    const Variant& asked = State.DateRequests[0];
    EXPECT_EQ(asked[0].AsBoolean(), c.Code > 3) << "the Republic of China calendar";
    const AnsiString today = FormatDateTime("yyyymmdd", Date());
    EXPECT_EQ(asked[1].AsString(), *c.Start ? AnsiString(c.Start) : today);
    EXPECT_EQ(asked[2].AsString(), "DB01");
    EXPECT_EQ(form->edPrintDate->Text(), c.After);
}

INSTANTIATE_TEST_SUITE_P(Cases, PickDateTest,
                         ::testing::Values(TPickCase{1, "2024/01/31", "20240215", "20240131", "2024/02/15"},
                                           TPickCase{5, "113/01/31", " 20240215 ", "20240131", "113/02/15"},
                                           TPickCase{4, "13/01/31", "19240301", "19240131", "13/03/01"},
                                           TPickCase{2, "02/01/2024", "", "20240201", "02/01/2024"},
                                           TPickCase{1, "    /  /  ", "20241224", "", "2024/12/24"}));

TEST_F(FieldsTest, WithoutALookupWindowF2LeavesTheDate) {
    TfrmGeneProbe* form = NewComponent<TfrmGeneProbe>(nullptr);
    Form.reset(form);
    form->WithLookups = false;
    form->SetModulePath("/opt/krv/MERX52C.dll");
    form->SetManager(Variant(static_cast<IDispatch*>(new TTestManager(State))));
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    EXPECT_TRUE(form->F2Window().IsEmpty());
    EXPECT_EQ(form->PickDate("20240131"), "");
    form->Show();
    form->pgOption->UserSelect(1);
    Type("20240131");
    PressKey(VK_F2);
    EXPECT_EQ(form->edPrintDate->Text(), "2024/01/31");
    EXPECT_TRUE(State.DateRequests.empty());
}
} // namespace
