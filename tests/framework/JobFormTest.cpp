// The generic job form's skeleton: the job description and its checks, keys, Enter, pages and
// focus, the system page's layout, and launch arrays and run requests that are not what they
// should be.
#include <gtest/gtest.h>

#include "Edition.h"
#include "controls/SelectPanel.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/UserInput.h"
#include "tests/framework/GeneTest.h"

namespace {
using namespace UserInput;

class JobFormTest : public TGeneTest {
protected:
    void SetUp() override {
        TGeneTest::SetUp();
        // The assignment replaces everything in the catalogue, so a test that needs another
        // message adds it afterwards, as E000036 is added below. The %s places are filled from
        // left to right: W000003 becomes "选择条件文字: 3 entries, entry 2 empty".
        State.Catalogue = {{"I000003", "nothing to do%s"},
                           {"W000003", "%s: %s entries, entry %s empty"},
                           {"W000002", "%s: %s entries, %s given"}};
    }
    // The form owns the control, so a test keeps the plain pointer and never deletes it. Without a
    // parent the control lands on the first option page. The order of the calls matters: the Enter
    // tests expect the focus to move through the controls in the order they were added.
    template <class T> T* AddControl(TfrmGeneProbe* form, const char* name, TWinControl* parent = nullptr) {
        auto* control = NewComponent<T>(form);
        control->SetName(name);
        control->SetParent(parent ? parent : form->tsOption1);
        return control;
    }
};

TEST_F(JobFormTest, TheJobDescriptionOfAProgramWithTwoConditions) {
    // With this setting the year in the print date counts from 1911: 113/01/31 must come out as
    // 20240131, since 113 + 1911 = 2024. PrintDateValueTest, which does not set it, types the year
    // with four digits.
    State.SysInfo["Sys001"] = "5";
    TfrmGeneProbe* form = NewComponent<TfrmGeneProbe>(nullptr);
    Form.reset(form);
    // The form is put together by hand here because both counts have to be in place before the
    // launch, which works out CondCount. FilledConditions equal to OwnConditions means the hooks
    // fill every program condition; BuildJobFailureTest sets them apart to provoke a message.
    form->OwnConditions = 2;
    form->FilledConditions = 2;
    // The library's name has to fit the program being launched, or the form shows a message and
    // closes, as ALibraryOfAnotherProgramIsRefused checks.
    form->SetModulePath("/opt/krv/MERX52C.dll");
    form->SetManager(Variant(static_cast<IDispatch*>(new TTestManager(State))));
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    // The print date is the one condition the framework adds itself, hence a base of 1 and 2 + 1 =
    // 3 in all. It comes last: the program's conditions take entries 1 and 2, the print date entry
    // 3.
    EXPECT_EQ(form->CondBase(), 1);
    EXPECT_EQ(form->CondCount(), 3) << "two of the program's and the print date";
    EXPECT_EQ(form->EnvCount(), 9);
    form->edPrintDate->SetText("113/01/31");
    // Entry 7 of the environment is the moment the job was built, which no test can know exactly,
    // so it is held between this time and a second reading of the clock after the build.
    const TDateTime before = Now();
    ASSERT_TRUE(form->BuildJob());
    const Variant& job = form->JobVariant();
    // The job has three parts: 0 the environment, 1 the condition texts, 2 the condition values.
    // The outer array counts from 0 but the environment from 1, so its high bound is also its
    // number of entries.
    ASSERT_EQ(job.HighBound(), 2);
    const Variant& env = job[0];
    ASSERT_EQ(env.LowBound(), 1);
    ASSERT_EQ(env.HighBound(), 9);
    EXPECT_EQ(env[1].AsString(), "MERX52");
    // Entries 2 and 3 repeat EnvCount and CondCount, here 9 and 3, so they have to change together
    // with the lengths of the arrays.
    EXPECT_EQ(env[2].AsInteger(), 9);
    EXPECT_EQ(env[3].AsInteger(), 3);
    EXPECT_EQ(env[4].AsString(), "C01");
    EXPECT_EQ(env[5].AsString(), "U01");
    EXPECT_EQ(env[6].AsString(), "DB01");
    EXPECT_EQ(env[7].VarType(), varDate);
    EXPECT_GE(env[7].AsDate(), before);
    EXPECT_LE(env[7].AsDate(), Now());
    EXPECT_EQ(env[8].AsString(), "MERX52S.Class1");
    EXPECT_EQ(env[9].AsString(), "R");
    const Variant& texts = job[1];
    ASSERT_EQ(texts.HighBound(), 3);
    // Each text entry is itself an array with the caption at 0; for the print date, element 1 is
    // the name of its edit. The same index in the third part holds the value that belongs to the
    // caption.
    EXPECT_EQ(texts[1][0].AsString(), "caption 1");
    EXPECT_EQ(texts[3][0].AsString(), "制表日期");
    EXPECT_EQ(texts[3][1].AsString(), "edPrintDate");
    const Variant& infos = job[2];
    EXPECT_EQ(infos[2].AsString(), "value 2");
    EXPECT_EQ(infos[3].AsString(), "20240131") << "the print date as yyyymmdd";
}

struct TPrintDateCase {
    const char* Text;
    const char* Value;
};

class PrintDateValueTest : public JobFormTest, public ::testing::WithParamInterface<TPrintDateCase> {};

TEST_P(PrintDateValueTest, AProgramWithoutConditionsSendsThePrintDateAlone) {
    TfrmGeneProbe* form = NewForm();
    // The form has no conditions of its own, so the print date moves up to entry 1 and is the only
    // one. BuildJob has to succeed for an incomplete date too: such a date is sent as an empty
    // string and does not stop the job.
    form->edPrintDate->SetText(GetParam().Text);
    ASSERT_TRUE(form->BuildJob());
    const Variant& infos = form->JobVariant()[2];
    ASSERT_EQ(infos.HighBound(), 1);
    EXPECT_EQ(infos[1].VarType(), varString) << "an empty value, not a missing one";
    EXPECT_EQ(infos[1].AsString(), GetParam().Value);
}

// Only a complete date in its proper position is sent. An untouched edit, a mask with nothing but
// blanks and slashes, a text shifted by one character and a date without its day all give "".
INSTANTIATE_TEST_SUITE_P(Cases, PrintDateValueTest,
                         ::testing::Values(TPrintDateCase{"2024/01/31", "20240131"}, TPrintDateCase{"", ""},
                                           TPrintDateCase{"    /  /  ", ""}, TPrintDateCase{"/2024/01/31", ""},
                                           TPrintDateCase{"2024/01/", ""}));

struct TBuildFailure {
    const char* Name;
    // Put over the form's usual 9 after the launch. With 0 there is no environment and the form
    // answers "nothing to do"; with 12 the hooks still fill nine entries, so entry 10 is the first
    // empty one and the one reported.
    int EnvCount;
    int Filled; // program conditions the fill hooks fill, of two
    // Makes the value array come out with 2 entries although CondCount is 3, which must be caught
    // as a wrong length and not as an empty entry.
    bool Shrink;
    const char* Text;
    TMsgDlgType Kind;
};

class BuildJobFailureTest : public JobFormTest, public ::testing::WithParamInterface<TBuildFailure> {};

TEST_P(BuildJobFailureTest, AMessageAndNothingToSend) {
    TfrmGeneProbe* form = NewComponent<TfrmGeneProbe>(nullptr);
    Form.reset(form);
    form->OwnConditions = 2;
    form->FilledConditions = GetParam().Filled;
    form->ShrinkInfos = GetParam().Shrink;
    form->SetModulePath("/opt/krv/MERX52C.dll");
    form->SetManager(Variant(static_cast<IDispatch*>(new TTestManager(State))));
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->SetEnvCount(GetParam().EnvCount);
    EXPECT_FALSE(form->BuildJob());
    // A failed build must leave the job variant unset, so that a caller cannot send a half-filled
    // job. The single dialog shows that checking ends at the first problem found.
    EXPECT_TRUE(form->JobVariant().IsEmpty());
    const auto dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, GetParam().Text);
    EXPECT_EQ(dialogs[0].DlgType, GetParam().Kind);
}

// The 3 entries in the condition messages are the program's two plus the print date. In
// ConditionNotFilled only the first of the two is filled, so entry 2 is named. The first message
// ends in %s in the catalogue, which is filled with nothing here.
INSTANTIATE_TEST_SUITE_P(
    Messages, BuildJobFailureTest,
    ::testing::Values(TBuildFailure{"NoEnvironment", 0, 2, false, "nothing to do", mtInformation},
                      TBuildFailure{"ConditionNotFilled", 9, 1, false, "选择条件文字: 3 entries, entry 2 empty", mtWarning},
                      TBuildFailure{"InfosShrunk", 9, 2, true, "选择条件信息: 3 entries, 2 given", mtWarning},
                      TBuildFailure{"EnvironmentNotFilled", 12, 2, false, "环境设置: 12 entries, entry 10 empty",
                                    mtWarning}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TConditionsCase {
    int Base;
    int Before;
    int Count;
    int After;
};

class AddConditionsTest : public JobFormTest, public ::testing::WithParamInterface<TConditionsCase> {};

// The generic form gives 0 + 1, the report form 0 + 4, then the program its own + 4.
TEST_P(AddConditionsTest, CountsTheFrameworksConditionsOnce) {
    TfrmGeneProbe* form = NewForm();
    // Sets the framework's share and the count reached so far directly, so each case tests one
    // AddConditions call without the calls that would normally come before it.
    form->SetConditionLayout(GetParam().Base, GetParam().Before);
    form->AddConditions(GetParam().Count);
    EXPECT_EQ(form->CondCount(), GetParam().After);
}

// While the count so far is not above the base, the result is base + added: 4 + 3 = 7, and also 4
// + 0 = 4 when only 1 was counted before. Once the count is above the base, the number given is
// taken alone, so {4, 7, 2} ends at 2, not at 6 or 9.
INSTANTIATE_TEST_SUITE_P(Cases, AddConditionsTest,
                         ::testing::Values(TConditionsCase{1, 0, 0, 1}, TConditionsCase{4, 1, 0, 4},
                                           TConditionsCase{4, 4, 3, 7}, TConditionsCase{4, 7, 2, 2},
                                           TConditionsCase{1, 1, 5, 6}));

// ---- Keys -----------------------------------------------------------------------------------

struct THelpCase {
    const char* ProgramCode;
    const char* Topic; // "" when F1 does nothing
};

class HelpKeyTest : public JobFormTest, public ::testing::WithParamInterface<THelpCase> {};

TEST_P(HelpKeyTest, F1AsksTheManagerForTheProgramsHelp) {
    TfrmGeneProbe* form = NewForm();
    form->SetProgramCode(GetParam().ProgramCode);
    form->Show();
    PressKey(VK_F1);
    // An empty topic means that the key must not reach the manager at all; a call with an empty
    // topic would fail here too.
    if (!*GetParam().Topic) {
        EXPECT_TRUE(State.HelpCalls.empty());
        return;
    }
    ASSERT_EQ(State.HelpCalls.size(), 1u);
    const Variant& asked = State.HelpCalls[0];
    ASSERT_TRUE(asked.IsArray());
    // The expected prefix is cut from the form's own code and not from the parameter, so the check
    // holds whether or not SetProgramCode changes the case of "abcb11". Copy counts from 1.
    EXPECT_EQ(asked[0].AsString(), Copy(form->ProgramCode(), 1, 3));
    EXPECT_EQ(asked[1].AsString(), GetParam().Topic);
}

// The topic is two digits for the kind of program, the last two characters of the code and "0000".
// After the three-letter prefix, R gives 12 and B 13; an A before the R gives 62, an M before the
// B 83. So INVAR05 is 62 + 05 + 0000. A code with X in that place, or one that ends too early, has
// no topic. ABCR alone passes, and its last two characters are CR, hence 12CR0000.
INSTANTIATE_TEST_SUITE_P(Codes, HelpKeyTest,
                         ::testing::Values(THelpCase{"ABCR07", "12070000"}, THelpCase{"abcb11", "13110000"},
                                           THelpCase{"INVAR05", "62050000"}, THelpCase{"INVMB42", "83420000"},
                                           THelpCase{"MERX52", ""}, THelpCase{"INVAX05", ""}, THelpCase{"ABC", ""},
                                           THelpCase{"ABCA", ""}, THelpCase{"ABCR", "12CR0000"}));

TEST_F(JobFormTest, EscClosesTheWindow) {
    NewForm()->Show();
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(ClosesItself());
}

TEST_F(JobFormTest, CtrlAltVOpensTheLibrarysProperties) {
    TfrmGeneProbe* form = NewForm();
    form->Show();
    // The two near misses come first, one with a key too many and one with a key too few, so a
    // loose test of the modifiers shows up before the right combination is pressed.
    PressKey('V', {ssCtrl, ssAlt, ssShift});
    PressKey('V', {ssCtrl});
    EXPECT_TRUE(Headless().PropertiesShown().empty()) << "exactly Ctrl and Alt";
    PressKey('V', {ssCtrl, ssAlt});
    EXPECT_EQ(Headless().PropertiesShown(), std::vector<AnsiString>{"/opt/krv/MERX52C.dll"});
}

TEST_F(JobFormTest, PageKeys) {
    TfrmGeneProbe* form = NewForm();
    // With only two pages, forward and backward would lead to the same page; a third one tells the
    // directions apart.
    auto* tsThird = NewComponent<TTabSheet>(form);
    tsThird->SetPageControl(form->pgOption);
    form->Show();
    ASSERT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    // Each step starts from the page the one before it reached: 1 to 2, 3, 2, 1, then backward
    // past the first page to 3. The last key is Page Down without Ctrl, which must leave page 3
    // selected.
    const std::vector<std::pair<std::pair<Word, TShiftState>, TTabSheet*>> steps{
        {{VK_TAB, {ssCtrl}}, form->tsOption2},           {{VK_NEXT, {ssCtrl}}, tsThird},
        {{VK_PRIOR, {ssCtrl}}, form->tsOption2},         {{VK_TAB, {ssCtrl, ssShift}}, form->tsOption1},
        {{VK_TAB, {ssCtrl, ssShift}}, tsThird},          {{VK_NEXT, {}}, tsThird}};
    for (const auto& [key, page] : steps) {
        PressKey(key.first, key.second);
        EXPECT_EQ(form->pgOption->ActivePage(), page) << key.first;
    }
}

// ---- Enter ----------------------------------------------------------------------------------

TEST_F(JobFormTest, EnterRules) {
    // False leaves the launch to the test, so the controls can be added first and the launch finds
    // them on the page.
    TfrmGeneProbe* form = NewForm(false);
    auto* edFirst = AddControl<TEdit>(form, "edFirst");
    auto* memo = AddControl<TMemo>(form, "mmNote");
    auto* edLast = AddControl<TEdit>(form, "edLast");
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    // A control in this list ends its page: Enter in it selects the next page where it would
    // otherwise go to the next control.
    form->PageEndControls().push_back(edLast);
    form->Show();
    ASSERT_EQ(FocusedControl(), edFirst);
    PressKey(VK_RETURN);
    EXPECT_EQ(FocusedControl(), memo) << "a single-line edit moves on";
    PressKey(VK_RETURN);
    PressKey(VK_RETURN);
    EXPECT_EQ(FocusedControl(), memo) << "lines one and two take the Enter";
    EXPECT_EQ(memo->CaretPos().Y, 2);
    PressKey(VK_RETURN);
    EXPECT_EQ(FocusedControl(), edLast) << "from the third line on it moves on";
    EXPECT_EQ(memo->Text(), "\r\n\r\n");
    PressKey(VK_RETURN);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2) << "a page's last control selects the next page";
    EXPECT_EQ(FocusedControl(), form->edPrintDate);
    // The second page is the last one, so its end control has no page to go to. Enter must neither
    // fail nor wrap round to the first page.
    form->PageEndControls().push_back(form->edPrintDate);
    PressKey(VK_RETURN);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2) << "the last page stays";
}

TEST_F(JobFormTest, EnterInAGridMovesAlongItsCells) {
    TfrmGeneProbe* form = NewForm(false);
    auto* grid = AddControl<TStringGrid>(form, "sgRows");
    grid->SetColCount(3);
    grid->SetRowCount(2);
    // One fixed column and one fixed row leave cells 1 and 2 of row 1 to type in, so the second
    // Enter already reaches the grid's end and has to add a row.
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    auto* edAfter = AddControl<TEdit>(form, "edAfter");
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->Show();
    ASSERT_EQ(FocusedControl(), grid);
    ASSERT_EQ(grid->Col(), 1);
    ASSERT_EQ(grid->Row(), 1);
    PressKey(VK_RETURN);
    EXPECT_EQ(grid->Col(), 2);
    PressKey(VK_RETURN);
    EXPECT_EQ(grid->Row(), 2) << "the last column goes to the next row";
    EXPECT_EQ(grid->RowCount(), 3) << "a row added after the last";
    EXPECT_EQ(grid->Col(), 1) << "its first column that is not fixed";
    EXPECT_EQ(FocusedControl(), grid);
    // Listed as a page end, the grid no longer steps through its cells, although the cursor stands
    // at column 1 with column 2 still free. Unlike an edit in this list, it passes the focus to
    // the next control of the same page.
    form->PageEndControls().push_back(grid);
    PressKey(VK_RETURN);
    EXPECT_EQ(FocusedControl(), edAfter) << "a grid that ends its page hands the focus on";
}

TEST_F(JobFormTest, ForABoundEditThePanelEndsThePage) {
    TfrmGeneProbe* form = NewForm(false);
    auto* panel = AddControl<TSelectPanel>(form, "sp01");
    panel->SetStyle(sp_Range);
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    // The list names the panel while the focus sits in the edit inside it. The form therefore has
    // to go from the focused edit to its panel; comparing the focused control alone would never
    // find the page's end.
    form->PageEndControls().push_back(panel);
    form->Show();
    EXPECT_EQ(FocusedControl(), panel->BeginEdit()) << "a range panel's begin edit is the first field";
    PressKey(VK_RETURN);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
}

// ---- Focus, lookups and pages ---------------------------------------------------------------

TEST_F(JobFormTest, APageShowsWithItsFirstEnabledControlFocused) {
    TfrmGeneProbe* form = NewForm(false);
    // The disabled edit was added first, so it would be chosen if the search did not look at
    // Enabled. For the panel after it the focus goes to the list inside, not to the panel itself.
    auto* edOff = AddControl<TEdit>(form, "edOff");
    edOff->SetEnabled(false);
    auto* list = AddControl<TSelectPanel>(form, "spList");
    list->SetStyle(sp_Discrete);
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->Show();
    EXPECT_EQ(FocusedControl(), list->ListView()) << "a list panel's list";
    EXPECT_EQ(form->LastFocused(), list->ListView());
    form->pgOption->UserSelect(1);
    EXPECT_EQ(FocusedControl(), form->edPrintDate);
    EXPECT_EQ(form->LastFocused(), form->edPrintDate);
}

TEST_F(JobFormTest, ALookupButtonsRequestIsF2InItsControl) {
    TfrmGeneProbe* form = NewForm();
    form->Show();
    form->pgOption->UserSelect(1);
    // Moves the focus away from the edit first, so that finding it there afterwards proves the
    // request moved it.
    form->btnOk->SetFocus();
    // The manager answers with plain digits; the edit has to show them in its own form, 20240301
    // as 2024/03/01.
    State.DateAnswer = "20240301";
    SendLookupRequest(form, form->edPrintDate);
    EXPECT_EQ(FocusedControl(), form->edPrintDate) << "the control took the focus";
    EXPECT_EQ(form->edPrintDate->Text(), "2024/03/01");
    Click(form->btnPrintDate);
    // The first request came from SendLookupRequest, the second from the click.
    EXPECT_EQ(State.DateRequests.size(), 2u) << "the date button asks the same way";
}

// The system page is laid out the first time it shows: the label left of the edit, not over it.
TEST_F(JobFormTest, TheSystemPageIsArrangedOnce) {
    // Counts the calls and still runs the real layout, so one form can serve for both the number
    // of calls and the positions checked below.
    struct TfrmArranging : TfrmGeneProbe {
        using TfrmGeneProbe::TfrmGeneProbe;
        void ArrangeSystemPage() override {
            ++Arranged;
            TfrmGeneProbe::ArrangeSystemPage();
        }
        int Arranged = 0;
    };
    auto* form = NewComponent<TfrmArranging>(nullptr);
    Form.reset(form);
    form->SetModulePath("/opt/krv/MERX52C.dll");
    form->SetManager(Variant(static_cast<IDispatch*>(new TTestManager(State))));
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    // Smaller than the 315 by 110 the system page needs, so the sizes checked below can only come
    // from the layout enlarging the form.
    form->SetBounds(0, 0, 200, 90);
    form->Show();
    EXPECT_EQ(form->Arranged, 0);
    // Page numbers count from 0 here: to the system page, back, and to it again. The second visit
    // must not lay it out anew.
    form->pgOption->UserSelect(1);
    form->pgOption->UserSelect(0);
    form->pgOption->UserSelect(1);
    EXPECT_EQ(form->Arranged, 1);
    EXPECT_TRUE(form->SystemPageBuilt());
    EXPECT_GE(form->Width(), 315);
    EXPECT_GE(form->Height(), 110);
    EXPECT_EQ(form->tsOption2->Font()->Size(), 9);
    const TRect label = form->lblToday->BoundsRect(), edit = form->edPrintDate->BoundsRect(),
                button = form->btnPrintDate->BoundsRect();
    EXPECT_EQ(label.Left, 8);
    EXPECT_EQ(label.Top, 12);
    // The label runs from 8 to 8 + 48 = 56, four pixels short of the edit at 60. The edit ends at
    // 60 + 85 = 145 and the button starts at 147. The edit's height is taken from the edit itself,
    // so only its position and width are fixed.
    EXPECT_EQ(label.Width(), 48) << "four characters of a 12-pixel face";
    EXPECT_EQ(edit, Bounds(60, 8, 85, edit.Height()));
    EXPECT_LE(label.Right, edit.Left) << "the label does not overlap the edit";
    EXPECT_EQ(button.Left, edit.Right + 2);
    EXPECT_EQ(button.Top, edit.Top);
}

// ---- Editions -------------------------------------------------------------------------------

template <class T>
concept HasPrepareDataSets = requires(T& form) { form.PrepareDataSets(); };

TEST_F(JobFormTest, PrepareDataSetsExistsIn90Only) {
    // The concept asks the compiler whether the method can be called, so this test builds in every
    // edition; a direct call would not compile where the method does not exist.
    EXPECT_EQ(HasPrepareDataSets<TfrmBaseGene>, KrEdition90);
}

#if KR_EDITION_NUMBER == 90
// A Big5 interface: the data sets' labels and texts are shown in traditional characters and what
// the user types is stored back in the program's own.
TEST_F(JobFormTest, DataSetsShowTheirTextsThroughTheConverter) {
    Configure("950", "950");
    TfrmGeneProbe* form = NewForm();
    auto* data = NewComponent<TClientDataSet>(form);
    data->FieldDefs()->Add("NAME", ftString, 20);
    data->FieldDefs()->Add("COUNT", ftInteger);
    data->CreateDataSet();
    data->Fields(0)->SetDisplayLabel("名称");
    data->Append();
    // Stored through AsString, the value goes in as it is. Only texts typed by the user, set
    // through SetText below, are converted back.
    data->Fields(0)->SetAsString("销售");
    // No data set is passed: the form finds the ones it owns. The fields have to exist by now,
    // because the handlers are attached to them.
    form->PrepareDataSets();
    TField* name = data->Fields(0);
    const AnsiString big5 = VarToStr(form->ConvertUIText("销售"));
    // If the conversion changed nothing, the comparisons below would pass without any converter at
    // work.
    ASSERT_NE(big5, "销售");
    EXPECT_EQ(name->DisplayLabel(), VarToStr(form->ConvertUIText("名称")));
    EXPECT_EQ(name->DisplayText(), big5);
    name->SetText(big5);
    EXPECT_EQ(name->AsString(), "销售") << "stored in the program's own characters";
    EXPECT_FALSE(data->Fields(1)->OnGetText().Assigned()) << "numbers keep their texts";
}
#endif

// ---- Bad input ------------------------------------------------------------------------------

struct TBadLaunchCase {
    const char* Name;
    Variant Params;
    bool Result;
    // Whether the launch leaves "E;-1" among the form's message codes. In these cases that goes
    // together with a false result.
    bool Recorded;
};

class BadLaunchTest : public JobFormTest, public ::testing::WithParamInterface<TBadLaunchCase> {};

TEST_P(BadLaunchTest, RefusedOrTakenAsFarAsItGoes) {
    TfrmGeneProbe* form = NewForm(false);
    EXPECT_EQ(form->InitFromLaunchParams(GetParam().Params), GetParam().Result);
    EXPECT_EQ(form->MessageCodes().find("E;-1") != std::string::npos, GetParam().Recorded) << form->MessageTexts();
}

// A launch is refused when the parameters are no array, or when the window, the fourth element, is
// not a number. Everything else is taken as it comes: a user that is an array, a list that stops
// after the user, or one with bounds 0 to -1, which is an array without elements.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLaunchTest,
    ::testing::Values(TBadLaunchCase{"Empty", Variant(), false, true},
                      TBadLaunchCase{"NotAnArray", Variant(42), false, true},
                      TBadLaunchCase{"WindowNotANumber", VarArrayOf({"U", "C", "D", "window", "x"}), false, true},
                      TBadLaunchCase{"UserIsAnArray", VarArrayOf({VarArrayOf({1}), "C", "D", 0, "x"}), true, false},
                      TBadLaunchCase{"NoElements", VarArrayCreate({0, -1}, varVariant), true, false},
                      TBadLaunchCase{"OnlyTheUser", VarArrayOf({"U"}), true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(JobFormTest, ManagerWithoutVersionTypeFailsTheLaunch) {
    struct TSilentManager : TAutoObject {
        // GetMessage is the only method this manager knows, so the launch fails at another call.
        // That error has to end in a false result and exactly one recorded code, not in an
        // exception for the caller.
        TSilentManager() { RegisterMethod("GetMessage", [](TArgs&) { return "x"; }); }
    };
    TfrmGeneProbe* form = NewForm(false);
    form->SetManager(Variant(static_cast<IDispatch*>(new TSilentManager)));
    EXPECT_FALSE(form->InitFromLaunchParams(Launch()));
    EXPECT_EQ(form->MessageCodes(), "E;-1; ");
}

TEST_F(JobFormTest, ALibraryOfAnotherProgramIsRefused) {
    State.Catalogue["E000036"] = "wrong program";
    TfrmGeneProbe* form = NewForm(false, "/opt/krv/INVR01C.dll");
    // The launch itself counts as successful; the refusal shows only in the message and in the
    // form closing itself.
    EXPECT_TRUE(form->InitFromLaunchParams(Launch()));
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, "wrong program");
    EXPECT_TRUE(ClosesItself());
}

struct TBadRequestCase {
    const char* Name;
    Variant Data;
};

class BadRunRequestTest : public JobFormTest, public ::testing::WithParamInterface<TBadRequestCase> {};

// A malformed request raises a clear error to the controller (which answers -1) and runs nothing.
TEST_P(BadRunRequestTest, RaisesAndRunsNothing) {
    TfrmGeneProbe* form = NewForm();
    EXPECT_THROW(form->ApplyRunRequest(VarArrayOf({true, GetParam().Data})), Exception);
    // The error has to come before anything takes effect: no hook has run and the automatic run is
    // not switched on, even where the mode in front of the bad part was valid.
    EXPECT_TRUE(form->Calls.empty());
    EXPECT_FALSE(form->AutoRun());
}

// The data is a mode and then the values, which are a flag and a pair of item list and number.
// Each case breaks one level further in: the mode is a text, the flag is not a boolean, an item is
// the text "x" and not an array, an item has a single element and so no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRunRequestTest,
    ::testing::Values(TBadRequestCase{"ModeNotANumber", VarArrayOf({"run"})},
                      TBadRequestCase{"FlagNotBoolean",
                                      VarArrayOf({1, VarArrayOf({"maybe", VarArrayOf({VarArrayOf({}), 1})})})},
                      TBadRequestCase{"ItemsNotArrays",
                                      VarArrayOf({1, VarArrayOf({true, VarArrayOf({VarArrayOf({"x"}), 1})})})},
                      TBadRequestCase{"ItemWithoutName",
                                      VarArrayOf({1, VarArrayOf({true, VarArrayOf({VarArrayOf({VarArrayOf({0})}), 1})})})}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(JobFormTest, RequestsThatCarryLessAreTakenAsTheyAre) {
    TfrmGeneProbe* form = NewForm();
    // Three requests go to one form, with a mode only, with a flag but no list, and with no data
    // at all. Unlike the malformed ones above they must not raise. Calls is looked at once, at the
    // end, and so covers all three.
    form->ApplyRunRequest(VarArrayOf({true, VarArrayOf({1})}));
    EXPECT_FALSE(form->AutoRun()) << "no values";
    form->ApplyRunRequest(VarArrayOf({true, VarArrayOf({1, VarArrayOf({true})})}));
    EXPECT_FALSE(form->AutoRun()) << "no value list";
    form->ApplyRunRequest(VarArrayOf({true, VarArrayCreate({0, -1}, varVariant)}));
    EXPECT_TRUE(form->Calls.empty());
}
} // namespace
