// The value list of a condition scheme: one line per property-list entry by the published
// property's type, selection panels through their saved-value text, date fields through their
// date rules; and the way back into the controls. The scheme pane's view styles.
#include "platform/vcl/Mask.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/framework/GeneTest.h"

// An edit with a published floating-point property.
class TRateEdit : public TEdit {
    KR_CLASS(TRateEdit, TEdit)
public:
    using TEdit::TEdit;
    double Rate() const { return FRate; }
    void SetRate(double value) { FRate = value; }

private:
    double FRate = 0;
};
// Publishing makes Rate reachable by name, so the entry edRate.Rate finds it. Unpublished, it
// would be like edA.NoSuch and leave an empty line.
KR_PUBLISH(TRateEdit, KR_PROP(TRateEdit, Rate));

namespace {

// Gives the form one control for each way a value is stored: plain properties, a float, a combo
// box, a year-month edit and panels in three styles. Tests set the controls, write them with
// SchemeValueList and read them back with LoadScheme. The members are public because the lambdas
// in the case table reach them from outside the class.
class SchemeValuesTest : public TGeneTest {
public:
    // Runs for each window that NewForm builds and points the members at that window's controls. A
    // test that opens a second window therefore goes on using the same names for the new controls.
    void Prepare(TfrmGeneProbe& form) override {
        edA = Add<TEdit>(form, "edA");
        edRate = Add<TRateEdit>(form, "edRate");
        cboK = Add<TComboBox>(form, "cboK");
        // The items must exist before a test selects one, as an index has to lie inside the list.
        for (const char* item : {"zero", "one", "two"}) cboK->Items()->Add(item);
        edMonth = Add<TMaskEdit>(form, "edMonth");
        spRange = Add<TSelectPanel>(form, "spRange");
        spDates = Add<TSelectPanel>(form, "spDates");
        spDisc = Add<TSelectPanel>(form, "spDisc");
        spDisc->SetStyle(sp_Discrete);
        spUser = Add<TSelectPanel>(form, "spUser");
        spUser->SetStyle(sp_UserChoice);
    }
    // Names the date and year-month fields once the controls exist. These lists, not the control's
    // class, decide that a text is stored as date digits. Current lets the case lambdas reach the
    // form.
    TfrmGeneProbe* Window() {
        TfrmGeneProbe* form = NewForm();
        form->SetDateFields("edPrintDate,spDates");
        form->SetYearMonthFields("edMonth");
        Current = form;
        return form;
    }
    // The form owns the control and frees it. The name matters, since property-list entries find
    // their control by it.
    template <class C> C* Add(TfrmGeneProbe& form, const char* name) {
        auto* c = NewComponent<C>(&form);
        c->SetName(name);
        c->SetParent(form.tsOption1);
        return c;
    }
    // These pointers do not own anything: they are valid while the form that Prepare filled is
    // alive.
    TEdit* edA = nullptr;
    TRateEdit* edRate = nullptr;
    TComboBox* cboK = nullptr;
    TMaskEdit* edMonth = nullptr;
    TSelectPanel *spRange = nullptr, *spDates = nullptr, *spDisc = nullptr, *spUser = nullptr;
    TfrmGeneProbe* Current = nullptr;
};

struct TLineCase {
    const char* Name;
    const char* Entry;
    // A plain function pointer, so the lambdas in the table cannot capture and get all they need
    // from the fixture argument.
    void (*Set)(SchemeValuesTest&);
    const char* Line;
};

class SchemeLineTest : public SchemeValuesTest, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(SchemeLineTest, OneLinePerEntry) {
    TfrmGeneProbe* form = Window();
    GetParam().Set(*this);
    // The entry between two others: every entry, valued or not, keeps its line.
    const AnsiString props = AnsiString("edA.Name;") + GetParam().Entry + ";edA.Name;";
    // With the entry edA.MaxLength set to 12 the result is "edA\r\n12\r\nedA\r\n". An entry
    // without a value still leaves an empty line, because loading pairs entries and lines by
    // position.
    EXPECT_EQ(form->SchemeValueList(props), AnsiString("edA\r\n") + GetParam().Line + "\r\nedA\r\n");
}

// For cases where the entry itself, not a value, decides the line.
void Nothing(SchemeValuesTest&) {}

// A character is stored as its code, so '*' gives 42. A set is a bit mask: akTop is bit 1 and
// akRight bit 2, 2 + 4 = 6. Enumerations go by name. Case and blanks in an entry do not matter. A
// combo box without the named property stores its item index, while a missing control, a missing
// property or a class property stores an empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemeLineTest,
    ::testing::Values(
        TLineCase{"Integer", "edA.MaxLength", [](SchemeValuesTest& t) { t.edA->SetMaxLength(12); }, "12"},
        TLineCase{"Character", "edA.PasswordChar", [](SchemeValuesTest& t) { t.edA->SetPasswordChar('*'); }, "42"},
        TLineCase{"Set", "edA.Anchors", [](SchemeValuesTest& t) { t.edA->SetAnchors({akTop, akRight}); }, "6"},
        TLineCase{"Enumeration", "edA.charcase", [](SchemeValuesTest& t) { t.edA->SetCharCase(ecUpperCase); },
                  "ecUpperCase"},
        TLineCase{"Boolean", "edA.ReadOnly", [](SchemeValuesTest& t) { t.edA->SetReadOnly(true); }, "True"},
        TLineCase{"Float", "edRate.Rate", [](SchemeValuesTest& t) { t.edRate->SetRate(2.5); }, "2.5"},
        TLineCase{"Text", " edA . Text ", [](SchemeValuesTest& t) { t.edA->SetText("hello"); }, "hello"},
        TLineCase{"ClassProperty", "edA.Font", Nothing, ""},
        TLineCase{"ComboWithoutTheProperty", "cboK.NoSuch", [](SchemeValuesTest& t) { t.cboK->SetItemIndex(1); },
                  "1"},
        TLineCase{"OtherWithoutTheProperty", "edA.NoSuch", Nothing, ""},
        TLineCase{"MissingControl", "edGone.Text", Nothing, ""},
        TLineCase{"NoProperty", "edA", Nothing, ""},
        TLineCase{"EmptyEntry", "", Nothing, ""},
        TLineCase{"YearMonth", "edMonth.Text",
                  [](SchemeValuesTest& t) {
                      // The mask goes in before the text, as it governs how the text is held; the
                      // stored line drops the slash and becomes 202403.
                      t.edMonth->SetEditMask(t.Current->YearMonthMask());
                      t.edMonth->SetText("2024/03");
                  },
                  "202403"},
        TLineCase{"DateWithoutRule", "edPrintDate.Text",
                  [](SchemeValuesTest& t) { t.Current->edPrintDate->SetText("2024/01/15"); }, ""},
        TLineCase{"DateKept", "edPrintDate.Text",
                  [](SchemeValuesTest& t) {
                      t.Current->edPrintDate->SetText("2024/01/15");
                      // In these literals \003 is the separator and the digit after it is data,
                      // since an octal escape takes at most three digits. The rule reads 1,
                      // edPrintDate, Y, 0, 1, 0, 0 and leaves the date as it is. Without a rule
                      // for the field the line would be empty, as in the case before.
                      t.Current->SchemeDateRules()->Add("1\3edPrintDate\3Y\0030\0031\0030\0030");
                  },
                  "20240115"},
        TLineCase{"DateShifted", "edPrintDate.Text",
                  [](SchemeValuesTest& t) {
                      t.Current->edPrintDate->SetText("2024/01/15");
                      // The values 1, 1, 2, 0 take 2024/01/15 to 2024/02/29, the last day of the
                      // next month in a leap year.
                      t.Current->SchemeDateRules()->Add("1\3edPrintDate\3Y\0031\0031\0032\0030");
                  },
                  "20240229"},
        TLineCase{"Range", "spRange.style",
                  [](SchemeValuesTest& t) {
                      // A range is saved as the style name, the begin and the end, parted by \3.
                      t.spRange->BeginEdit()->SetText("A");
                      t.spRange->EndEdit()->SetText("B");
                  },
                  "sp_Range\3A\3B"},
        TLineCase{"DateRangeShifted", "spDates.style",
                  [](SchemeValuesTest& t) {
                      t.spDates->BeginEdit()->SetText("2024/01/15");
                      t.spDates->EndEdit()->SetText("2024/01/20");
                      // A panel's rule has two groups of five, first for the begin and then for
                      // the end. Here 0, 1, 1, 0 takes the 15th back to the 1st, and the closing 5
                      // moves the 20th to the 25th.
                      t.Current->SchemeDateRules()->Add(
                          "0\3spDates\3Y\0030\0031\0031\0030\3Y\0030\0030\0030\0035");
                  },
                  "sp_Range\00320240101\00320240125"},
        TLineCase{"DateRangeBlankEnd", "spDates.style",
                  [](SchemeValuesTest& t) {
                      // The end stays blank although its group would add five days, and N keeps
                      // the begin as typed. The separator is still written, so the line keeps its
                      // two places.
                      t.spDates->BeginEdit()->SetText("2024/01/15");
                      t.Current->SchemeDateRules()->Add(
                          "0\3spDates\3N\0030\0030\0030\0030\3Y\0030\0030\0030\0035");
                  },
                  "sp_Range\00320240115\3"},
        TLineCase{"List", "spDisc.style",
                  [](SchemeValuesTest& t) {
                      // Cells of a row are parted by \1 and each row is closed by \4, the last one
                      // included.
                      t.spDisc->AddRow({"A01", "first"});
                      t.spDisc->AddRow({"B02", "second"});
                  },
                  "sp_Discrete\3A01\1first\4B02\1second\4"},
        TLineCase{"UserChoiceList", "spUser.style", [](SchemeValuesTest& t) { t.spUser->AddRow({"C03"}); },
                  "sp_UserChoice\3False\3C03\4"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Writes all kinds of value from one window and loads them into a fresh one, so nothing can pass
// merely because it was still in the control.
TEST_F(SchemeValuesTest, OpeningPutsEveryValueBack) {
    TfrmGeneProbe* source = Window();
    edA->SetText("hello");
    edA->SetMaxLength(12);
    edA->SetCharCase(ecLowerCase);
    edRate->SetRate(0.25);
    cboK->SetItemIndex(2);
    edMonth->SetText("2024/03");
    source->edPrintDate->SetText("2024/02/29");
    spRange->BeginEdit()->SetText("A");
    spRange->EndEdit()->SetText("Z");
    spDates->BeginEdit()->SetText("2024/01/01");
    spDates->EndEdit()->SetText("2024/12/31");
    spDisc->AddRow({"A01", "first"});
    spUser->SetUserChoice(true);
    spUser->BeginEdit()->SetText("10");
    spUser->EndEdit()->SetText("20");
    // Both date fields need a rule, or their lines would be empty and there would be nothing to
    // restore. N with zeros keeps the dates as typed.
    source->SchemeDateRules()->Add("1\3edPrintDate\3N\0030\0030\0030\0030");
    source->SchemeDateRules()->Add("0\3spDates\3N\0030\0030\0030\0030\3N\0030\0030\0030\0030");
    const AnsiString props = "edA.Text;edGone.Text;edA.MaxLength;edA.CharCase;edRate.Rate;cboK.NoSuch;edMonth.Text;"
                             "edPrintDate.Text;spRange.style;spDates.style;spDisc.style;spUser.style;";
    // Taken before the source window goes, because the list is read from its live controls.
    const AnsiString values = source->SchemeValueList(props);

    // From here until Window() runs Prepare again, the fixture's pointers refer to destroyed
    // controls. The checks below see the target's controls.
    Form.reset();
    TfrmGeneProbe* target = Window();
    ASSERT_TRUE(target->LoadScheme(props, values)) << values;
    EXPECT_EQ(edA->Text(), "hello") << "the line of the missing control was skipped, the others aligned";
    EXPECT_EQ(edA->MaxLength(), 12);
    EXPECT_EQ(edA->CharCase(), ecLowerCase);
    // 0.25 is exact in binary, so plain equality holds after the trip through text.
    EXPECT_EQ(edRate->Rate(), 0.25);
    EXPECT_EQ(cboK->ItemIndex(), 2);
    // The stored digits 202403 come back as 2024/03, and the mask is checked along with the text.
    EXPECT_EQ(edMonth->EditMask(), target->YearMonthMask());
    EXPECT_EQ(edMonth->Text(), "2024/03");
    EXPECT_EQ(target->edPrintDate->Text(), "2024/02/29");
    EXPECT_EQ(spRange->BeginEdit()->Text(), "A");
    EXPECT_EQ(spRange->EndEdit()->Text(), "Z");
    // The panel's edits are under the form's date mask after loading, as its stored dates are bare
    // digits too.
    EXPECT_EQ(spDates->EditMask(), target->DateMask());
    EXPECT_EQ(spDates->BeginEdit()->Text(), "2024/01/01");
    EXPECT_EQ(spDates->EndEdit()->Text(), "2024/12/31");
    // Stops the test here if the row is missing, before Item(0) is read.
    ASSERT_EQ(spDisc->ListView()->Items()->Count(), 1);
    EXPECT_EQ(spDisc->ListView()->Items()->Item(0)->Caption(), "A01");
    // The flag is saved with the panel; when it is set, the begin and end are what comes back, not
    // a list of rows.
    EXPECT_TRUE(spUser->UserChoice());
    EXPECT_EQ(spUser->BeginEdit()->Text(), "10");
    EXPECT_EQ(spUser->EndEdit()->Text(), "20");
}

// A control whose name is only a part of a date or year-month field's name is no date field:
// its text is kept as typed.
TEST_F(SchemeValuesTest, ANamePartOfADateFieldsNameIsNoDateField) {
    TfrmGeneProbe* source = Window();
    // edPrint is part of edPrintDate, Month of edMonth and spDate of spDates, so a substring
    // search in the field lists would wrongly match all three.
    auto* edPrint = Add<TEdit>(*source, "edPrint");
    auto* Month = Add<TEdit>(*source, "Month");
    auto* spDate = Add<TSelectPanel>(*source, "spDate");
    edPrint->SetText("cover page");
    Month->SetText("March");
    spDate->BeginEdit()->SetText("A01");
    spDate->EndEdit()->SetText("Z99");
    const AnsiString props = "edPrint.Text;Month.Text;spDate.style;";
    const AnsiString values = source->SchemeValueList(props);
    // No date rule is set, so a control mistaken for a date field could not give its typed text
    // here.
    EXPECT_EQ(values, "cover page\r\nMarch\r\nsp_Range\3A01\3Z99\r\n");
    // Cleared first, so that the values checked at the end can come from LoadScheme alone.
    edPrint->SetText("");
    Month->SetText("");
    spDate->BeginEdit()->SetText("");
    spDate->EndEdit()->SetText("");
    ASSERT_TRUE(source->LoadScheme(props, values));
    EXPECT_EQ(edPrint->Text(), "cover page");
    EXPECT_EQ(Month->Text(), "March");
    EXPECT_EQ(spDate->BeginEdit()->Text(), "A01");
    EXPECT_EQ(spDate->EndEdit()->Text(), "Z99");
}

TEST_F(SchemeValuesTest, AClassPropertyEndsTheLoading) {
    TfrmGeneProbe* form = Window();
    // The empty first line belongs to edA.Font and "later" to edA.Text. The result is still true,
    // so a caller cannot tell from it that the remaining entries were left alone.
    EXPECT_TRUE(form->LoadScheme("edA.Font;edA.Text;", "\r\nlater\r\n")) << "a class property ends the loading";
    EXPECT_EQ(edA->Text(), "") << "nothing after it was read";
}

struct TDamagedCase {
    const char* Name;
    const char* Props;
    const char* Values;
};

class DamagedSchemeTest : public SchemeValuesTest, public ::testing::WithParamInterface<TDamagedCase> {};

// A line that cannot be read as its property's type gives false, unlike the entry of a missing
// control, which is skipped without failing the load.
TEST_P(DamagedSchemeTest, ADamagedLineFailsTheLoading) {
    TfrmGeneProbe* form = Window();
    EXPECT_FALSE(form->LoadScheme(GetParam().Props, GetParam().Values));
}

// ShortList has one entry and no line at all, which counts as damage too. In the UserChoiceFlag
// case the flag is neither True nor False, the forms in which it is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSchemeTest,
    ::testing::Values(TDamagedCase{"Integer", "edA.MaxLength;", "twelve\r\n"},
                      TDamagedCase{"EnumerationName", "edA.CharCase;", "ecSideways\r\n"},
                      TDamagedCase{"Float", "edRate.Rate;", "x.5\r\n"},
                      TDamagedCase{"ComboIndex", "cboK.NoSuch;", "first\r\n"},
                      TDamagedCase{"UserChoiceFlag", "spUser.style;", "sp_UserChoice\3Perhaps\3\r\n"},
                      TDamagedCase{"ShortList", "edA.MaxLength;", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- The pane -------------------------------------------------------------------------------

TEST_F(SchemeValuesTest, TheViewButtonCyclesThroughTheFourStylesByName) {
    TfrmGeneProbe* form = Window();
    // The first click on a new form leads to small icons, and the fourth wraps round to vsIcon.
    const std::pair<TViewStyle, TMenuItem*> cycle[] = {{vsSmallIcon, form->miViewSmallIcon},
                                                       {vsList, form->miViewList},
                                                       {vsReport, form->miViewReport},
                                                       {vsIcon, form->miViewIcon}};
    for (const auto& [style, item] : cycle) {
        form->ToolButton1->Click();
        EXPECT_EQ(form->lstCondition->ViewStyle(), style);
        EXPECT_TRUE(item->Checked());
    }
    // One step from -6 is -5, and a plain remainder by 4 would be -1. Brought into range it is 3,
    // the report style.
    form->ToolButton1->SetTag(-6);
    form->ToolButton1->Click();
    EXPECT_EQ(form->ToolButton1->Tag(), 3) << "a negative tag is brought into 0..3";
    EXPECT_EQ(form->lstCondition->ViewStyle(), vsReport);
    // The menu item picks its style directly, without stepping through the cycle.
    form->miViewList->Click();
    EXPECT_EQ(form->lstCondition->ViewStyle(), vsList);
    EXPECT_TRUE(form->miViewList->Checked());
    EXPECT_FALSE(form->miViewReport->Checked()) << "radio items";
}

// Saving starts by leaving the focused field: a date that does not exist stops it.
TEST_F(SchemeValuesTest, SavingRunsTheFocusedFieldsExitCheck) {
    using namespace UserInput;
    // Gives the failed date check a known text to look for in the dialog.
    State.Catalogue["E000005"] = "invalid date";
    TfrmGeneProbe* form = Window();
    form->Show();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    ASSERT_EQ(FocusedControl(), form->edPrintDate);
    // Month 13 does not exist, so the exit check has to refuse the date.
    Type("20241345");
    // Click runs the button's handler without a mouse moving the focus, so it is the handler that
    // makes the field lose it.
    form->btnInsert->Click();
    EXPECT_TRUE(form->FieldCheckFailed());
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, "invalid date");
    form->edPrintDate->SetText("2024/01/31");
    form->btnInsert->Click();
    // The second try clears the flag, so it tells about the latest attempt and not about an
    // earlier failure.
    EXPECT_FALSE(form->FieldCheckFailed());
    // The focus has left the date edit for the pane, which is how its exit check was made to run.
    EXPECT_EQ(FocusedControl(), form->pnlCondition);
}

TEST_F(SchemeValuesTest, TheListHasItsColumnsAndNeedsAServer) {
    TfrmGeneProbe* form = Window();
    form->Show();
    ASSERT_EQ(form->lstCondition->Columns()->Count(), 2);
    EXPECT_EQ(form->lstCondition->Columns()->Items(0)->Caption(), WideCharToMultiByte(936, u"方案名称"));
    EXPECT_EQ(form->lstCondition->Columns()->Items(0)->Alignment(), taRightJustify);
    EXPECT_EQ(form->lstCondition->Columns()->Items(1)->Caption(), WideCharToMultiByte(936, u"创建时间"));
    EXPECT_EQ(form->lstCondition->Columns()->Items(1)->Alignment(), taLeftJustify);
    EXPECT_FALSE(form->LoadSchemeList()) << "no application server";
    // Saving without a server reports failure through the result, as loading the list does.
    EXPECT_FALSE(form->SaveScheme("edA.Text;", "name", false));
    form->btnOpen->Click(); // nothing selected: nothing happens
    form->btnDelete->Click();
    // None of the four calls opens a dialog; the two that fail do so by their result alone.
    EXPECT_TRUE(Dialogs().empty());
}

} // namespace
