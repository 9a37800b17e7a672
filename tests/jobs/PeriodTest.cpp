// The periodic page, its date rules and the scheme-name dialog, driven as a user does, with the
// jobs read back from the application server's store.
#include "jobs/GeneCondition.h"
#include "runtime/Common.h"
#include "tests/jobs/JobOptTest.h"

namespace {
using namespace UserInput;
using TPeriod = TJobOptTest;

// The tree of a value as the server stores it: texts travel as Unicode.
AnsiString Sent(const Variant& value) {
    return EncodeVariantTree(VarFromCodePage(value, 936));
}

AnsiString Line(std::initializer_list<const char*> fields) {
    std::vector<AnsiString> f(fields.begin(), fields.end());
    return JoinRuleFields(f);
}

// A weekly job with a rule on each kind of condition reaches the server with its schedule, its
// rules with their positions and its conditions moved to the first run.
TEST_F(TPeriod, APeriodicJobCarriesItsScheduleAndMovedConditions) {
    TfrmOptProbe* form = Launched();
    form->edFrom->SetText("2024/01/15");
    form->edMonth->SetText("2024/01");
    Click(form->btnPeriod);
    ASSERT_TRUE(form->btnPeriod->Down());
    EXPECT_TRUE(form->tsPeriodOption->TabVisible());
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsPeriodOption);
    EXPECT_FALSE(form->grpGenTime->Enabled());
    EXPECT_TRUE(form->rdoExceptTime->Checked());
    EXPECT_EQ(form->meStartDate->Text(), FormatDateTime("yyyy/mm/dd", Date()));
    EXPECT_EQ(form->edDate->Text(), form->meStartDate->Text());
    EXPECT_GE(form->Width(), 538);
    ASSERT_EQ(form->cbocondition->Items()->Count(), 3);
    EXPECT_EQ(form->cbocondition->Items()->Strings(0), "from");
    EXPECT_EQ(form->cbocondition->Items()->Strings(1), "区间");
    EXPECT_EQ(form->cbocondition->Items()->Strings(2), "month");
    EXPECT_TRUE(form->gbDynamicFields->Enabled());

    form->meStartDate->SetText("2024/05/06");
    form->sePeriodHour->SetText("8");
    form->sePeriodMin->SetText("30");
    Click(form->rdoEveryWeek);
    EXPECT_TRUE(form->pnWeek->Visible());
    EXPECT_FALSE(form->pnDay->Visible());
    form->meWeek->SetText("2");
    ASSERT_TRUE(form->cboDayofWeek->UserSelect(3));
    // The date: the last day of the month before the run.
    ASSERT_TRUE(form->cbocondition->UserSelect(0));
    EXPECT_TRUE(form->pnEdit->Visible());
    EXPECT_FALSE(form->seDay1->Enabled());
    Click(form->edChangeDate);
    EXPECT_TRUE(form->seDay1->Enabled());
    Click(form->seDay1);
    form->seDay1->SetText("-1");
    ASSERT_TRUE(form->cboDay1->UserSelect(1));
    ASSERT_TRUE(form->cboDay2->UserSelect(2));
    EXPECT_FALSE(form->seDay2->Enabled());
    // The range: its end the day before the run.
    ASSERT_TRUE(form->cbocondition->UserSelect(1));
    EXPECT_TRUE(form->pnSp->Visible());
    EXPECT_FALSE(form->pnEdit->Visible());
    Click(form->spChangeDate_E);
    Click(form->seDay_E2);
    form->seDay_E2->SetText("-1");
    // The month: the month before the run's, only the offset open.
    ASSERT_TRUE(form->cbocondition->UserSelect(2));
    Click(form->edChangeDate);
    EXPECT_TRUE(form->seDay1->Enabled());
    EXPECT_FALSE(form->cboDay1->Enabled());
    EXPECT_FALSE(form->cboDay2->Enabled());
    EXPECT_FALSE(form->seDay2->Enabled());
    Click(form->seDay1);
    form->seDay1->SetText("-1");

    ASSERT_TRUE(form->pgOption->UserSelect(1));
    EXPECT_EQ(form->edDate->Text(), "2024/05/15");
    EXPECT_EQ(form->edHour->Text(), "8");
    Click(form->btnOk);
    ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
    const Variant job = StoredJob(VarToStr(form->JobResultValue()));
    ASSERT_TRUE(job.IsArray());
    ASSERT_EQ(job.HighBound(), 4);
    EXPECT_EQ(VarToStr(job[0][9]), "r");
    EXPECT_EQ(job[0][10].AsInteger(), 2);
    EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", job[0][11].AsDate()), "20240515 08:30:00");
    EXPECT_EQ(EncodeVariantTree(job[3]),
              Sent(VarArrayOf({"Y", "08:30", VarArrayOf({1, VarArrayOf({"2", 3})}),
                                            VarArrayOf({"20240506", 0})})));
    const Variant rules = job[4];
    ASSERT_EQ(rules.HighBound(), 3);
    EXPECT_EQ(rules[0].AsInteger(), 3);
    EXPECT_EQ(VarToStr(rules[1]), Line({"1", "edFrom", "Y", "-1", "1", "2", "0", "D", "1"}));
    EXPECT_EQ(VarToStr(rules[2]), Line({"0", "spRange", "N", "0", "0", "0", "0", "Y", "0", "0", "0", "-1", "D", "2"}));
    EXPECT_EQ(VarToStr(rules[3]), Line({"1", "edMonth", "Y", "-1", "1", "0", "0", "M", "3"}));
    EXPECT_EQ(VarToStr(job[2][1]), "20240430");
    EXPECT_EQ(VarToStr(job[2][2][1]), "20240101");
    EXPECT_EQ(VarToStr(job[2][2][2]), "20240514");
    EXPECT_EQ(VarToStr(job[2][3]), "202404");
    EXPECT_EQ(VarToStr(job[2][4]), "20240506");
    EXPECT_EQ(form->FirstRunDate(), "20240515");
}

// A rule line whose condition is not among the job's captions gets no position: the rules cannot
// be applied and the condition values become the empty text. Storing goes through the form's
// own StoreDateRule.
TEST_F(TPeriod, ARuleWithoutAPositionEmptiesTheConditionValues) {
    TfrmOptProbe* form = Launched();
    form->RangeCaptionName = "spElsewhere";
    form->edFrom->SetText("2024/01/15");
    Click(form->btnPeriod);
    const int stores = form->Stores;
    ASSERT_TRUE(form->cbocondition->UserSelect(1));
    Click(form->spChangeDate_B);
    EXPECT_GT(form->Stores, stores);
    ASSERT_TRUE(form->BuildJob()) << form->MessageTexts();
    const Variant& job = form->JobVariant();
    ASSERT_EQ(job.HighBound(), 4);
    EXPECT_EQ(VarToStr(job[2]), "");
    EXPECT_EQ(RuleFields(VarToStr(job[4][2])).size(), 13u);
    EXPECT_EQ(RuleFields(VarToStr(job[4][1])).size(), 9u);
}

// Each cycle kind and range travels as the server expects it; a second submission from the
// open window sends the same rule list.
TEST_F(TPeriod, EachCycleAndRangeIsEncoded) {
    struct TCase {
        const char* What;
        std::function<void(TfrmOptProbe&)> Set;
        Variant Cycle;
        Variant Range;
        const char* RunTime;
    };
    const std::vector<TCase> cases = {
        {"every 3 days", [](TfrmOptProbe& f) { f.meDay->SetText("3"); }, VarArrayOf({0, "3"}),
         VarArrayOf({"20240506", 0}), "20240506 00:00:00"},
        {"on day 31 every 2 months, 5 runs",
         [](TfrmOptProbe& f) {
             Click(f.rdoEveryMonth);
             f.meMonth_M1->SetText("2");
             f.meMonth_D->SetText("31");
             Click(f.rbCycleRang_2);
             f.meCycleRang_2->SetText("5");
         },
         VarArrayOf({2, VarArrayOf({0, "2", "31"})}), VarArrayOf({"20240506", 1, "5"}), "20240630 00:00:00"},
        {"the last Friday until the year end",
         [](TfrmOptProbe& f) {
             Click(f.rdoEveryMonth);
             Click(f.rdomonth_2);
             f.cbo1Month_M2->UserSelect(4);
             f.cbo2Month_M2->UserSelect(5);
             Click(f.rbCycleRang_3);
             f.meEndDate->SetText("2024/12/31");
         },
         VarArrayOf({2, VarArrayOf({1, "1", 4, 5})}), VarArrayOf({"20240506", 2, "20241231"}), "20240531 00:00:00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        HeadlessWidgetSet()->Reset();
        TfrmOptProbe* form = Launched();
        Click(form->btnPeriod);
        form->meStartDate->SetText("2024/05/06");
        c.Set(*form);
        form->miOKNoExit->Click();
        ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
        const Variant first = StoredJob(VarToStr(form->JobResultValue()));
        ASSERT_TRUE(first.IsArray());
        EXPECT_EQ(EncodeVariantTree(first[3][2]), Sent(c.Cycle));
        EXPECT_EQ(EncodeVariantTree(first[3][3]), Sent(c.Range));
        EXPECT_EQ(FormatDateTime("yyyymmdd hh:nn:ss", first[0][11].AsDate()), c.RunTime);
        Click(form->btnOk);
        const Variant second = StoredJob(VarToStr(form->JobResultValue()));
        ASSERT_TRUE(second.IsArray()) << form->MessageTexts();
        EXPECT_EQ(EncodeVariantTree(second[4]), EncodeVariantTree(first[4]));
    }
}

#if KR_EDITION_NUMBER == 90
// The hourly cycle runs from the submission moment, its count a floating-point number.
TEST_F(TPeriod, TheHourlyCycleRunsFromNow) {
    TfrmOptProbe* form = Launched();
    Click(form->btnPeriod);
    Click(form->rbEveryHour);
    EXPECT_TRUE(form->pnEveryHour->Visible());
    EXPECT_EQ(form->pnEveryHour->Left(), 103);
    Click(form->edEveryHour);
    form->edEveryHour->SetText("");
    Type("1.5.x");
    EXPECT_EQ(form->edEveryHour->Text(), "1.5");
    // A date moved by its rule: the hourly job runs from today.
    form->edFrom->SetText("2024/01/15");
    ASSERT_TRUE(form->cbocondition->UserSelect(0));
    Click(form->edChangeDate);
    const AnsiString dayBefore = FormatDateTime("yyyymmdd", Date());
    const TDateTime before = Now();
    Click(form->btnOk);
    const AnsiString dayAfter = FormatDateTime("yyyymmdd", Date());
    ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
    const Variant job = StoredJob(VarToStr(form->JobResultValue()));
    ASSERT_TRUE(job.IsArray());
    const AnsiString moved = VarToStr(job[2][1]);
    EXPECT_TRUE(moved == dayBefore || moved == dayAfter) << moved;
    EXPECT_DOUBLE_EQ(job[3][2][1].AsDouble(), 1.5);
    EXPECT_EQ(job[3][2][0].AsInteger(), 3);
    EXPECT_GE(job[0][11].AsDate(), before - 1.0 / 86400);
    EXPECT_LE(job[0][11].AsDate(), Now() + 1.0 / 86400);
}
#else
TEST_F(TPeriod, TheEarlierBuildHasNoHourlyCycle) {
    TfrmOptProbe* form = Launched();
    Click(form->btnPeriod);
    EXPECT_FALSE(form->rbEveryHour->Visible());
    EXPECT_FALSE(form->pnEveryHour->Visible());
}
#endif

// The required fields follow the mode, the switch, the cycle kind and the range; the program's
// own stay throughout.
TEST_F(TPeriod, TheRequiredFieldsFollowEachChange) {
    TfrmOptProbe* form = Launched("", "edFrom");
    EXPECT_EQ(form->RequiredDecl(), "edFrom");
    // An empty required field keeps the switch up.
    Click(form->btnPeriod);
    EXPECT_FALSE(form->btnPeriod->Down());
    EXPECT_FALSE(form->tsPeriodOption->TabVisible());
    form->edFrom->SetText("2024/01/15");
    const std::vector<std::pair<TControl*, const char*>> steps = {
        {form->rdoExceptTime, "edDate,edFrom"},
        {form->rdoRealTime, "edFrom"},
        {form->btnPeriod, "meDay,meStartDate,edDate,edFrom"},
        {form->rdoEveryWeek, "edFrom,meWeek,meStartDate,edDate"},
        {form->rdoEveryMonth, "edFrom,meMonth_M1,meMonth_D,meStartDate,edDate"},
        {form->rdomonth_2, "edFrom,meMonth_M2,meStartDate,edDate"},
        {form->rbCycleRang_2, "edFrom,meMonth_M2,meStartDate,meCycleRang_2,edDate"},
        {form->rbCycleRang_3, "edFrom,meMonth_M2,meStartDate,meEndDate,edDate"},
        {form->rbCycleRang_1, "edFrom,meMonth_M2,meStartDate,edDate"},
        {form->btnPeriod, "edFrom"},
        {form->rdoExceptTime, "edDate,edFrom"},
    };
    for (const auto& [control, expected] : steps) {
        SCOPED_TRACE(control->Name() + " -> " + expected);
        Click(control);
        EXPECT_EQ(form->RequiredDecl(), expected);
    }
    EXPECT_FALSE(form->btnPeriod->Down());
    EXPECT_TRUE(form->grpGenTime->Enabled());
    EXPECT_FALSE(form->tsPeriodOption->TabVisible());
}

// Switching off returns to the queue; switching on again keeps the cycle but restarts today.
TEST_F(TPeriod, SwitchingOffAndOnKeepsTheCycle) {
    TfrmOptProbe* form = Launched();
    Click(form->btnPeriod);
    Click(form->rdoEveryWeek);
    form->meStartDate->SetText("2024/05/06");
    Click(form->btnPeriod);
    EXPECT_TRUE(form->rdoQueue->Checked());
    EXPECT_EQ(form->pgOption->ActivePageIndex(), 0);
    Click(form->btnPeriod);
    EXPECT_TRUE(form->rdoEveryWeek->Checked());
    EXPECT_TRUE(form->pnWeek->Visible());
    EXPECT_EQ(form->CycleRequired(), "meWeek,meStartDate");
    EXPECT_EQ(form->meStartDate->Text(), FormatDateTime("yyyy/mm/dd", Date()));
    EXPECT_EQ(form->cbocondition->Items()->Count(), 3);
}

// Typing a count of runs or an end date chooses its range.
TEST_F(TPeriod, TypingARangeValueChoosesTheRange) {
    TfrmOptProbe* form = Launched();
    Click(form->btnPeriod);
    Click(form->meCycleRang_2);
    Type("7");
    EXPECT_TRUE(form->rbCycleRang_2->Checked());
    EXPECT_EQ(form->RangeRequired(), "meCycleRang_2");
    Click(form->meEndDate);
    Type("20991231");
    EXPECT_TRUE(form->rbCycleRang_3->Checked());
    EXPECT_EQ(form->RangeRequired(), "meEndDate");
}

// Leaving the end date before the start (or empty) is refused with the two captions.
TEST_F(TPeriod, AnEndBeforeTheStartIsRefused) {
    for (const char* end : {"2024/05/05", ""}) {
        SCOPED_TRACE(end);
        HeadlessWidgetSet()->Reset();
        TfrmOptProbe* form = Launched();
        Click(form->btnPeriod);
        form->meStartDate->SetText("2024/05/06");
        Click(form->rbCycleRang_3);
        Click(form->meEndDate);
        form->meEndDate->SetText(end);
        form->meEndDateExit(form->meEndDate);
        EXPECT_TRUE(form->FieldCheckFailed());
        EXPECT_NE(form->MessageCodes().find(AnsiString("E;100082;") + "退出日期;开始日期"), AnsiString::npos)
            << form->MessageCodes();
        EXPECT_EQ(FocusedControl(), form->meEndDate);
        form->meEndDate->SetText("2024/05/06");
        form->meEndDateExit(form->meEndDate);
        EXPECT_FALSE(form->FieldCheckFailed());
    }
}

// Bad numbers in the counts become the smallest sound value when the field is left.
TEST_F(TPeriod, BadCountsAreMendedOnLeaving) {
    TfrmOptProbe* form = Launched();
    Click(form->btnPeriod);
    Click(form->rdoEveryMonth);
    struct TCase {
        TCustomEdit* Edit;
        const char* Typed;
        const char* Left;
    };
    const std::vector<TCase> cases = {
        {form->meMonth_M1, "0", "1"},    {form->meMonth_D, "0", "1"},     {form->meMonth_D, "45", "31"},
        {form->meMonth_D, "", "1"},      {form->sePeriodHour, "", "0"},   {form->meDay, "", "1"},
        {form->meCycleRang_2, "0", "1"}, {form->edEveryHour, "0", "1"},   {form->seDay_B1, "", "0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Edit->Name() + " '" + c.Typed + "'");
        c.Edit->SetText(c.Typed);
        TNotifyEvent exit(GetMethodProp(c.Edit, "OnExit"));
        ASSERT_TRUE(exit.Assigned());
        exit(c.Edit);
        EXPECT_EQ(c.Edit->Text(), c.Left);
    }
    Click(form->meDay);
    Type("a");
    EXPECT_EQ(form->meDay->Text().find('a'), AnsiString::npos);
}

// ---- The scheme dialog -------------------------------------------------------------------

TfrmGeneCondition* AsDialog(TCustomForm& window) {
    return dynamic_cast<TfrmGeneCondition*>(&window);
}

// A scheme saved with a date rule stores the moved date; reopening it gives that date.
TEST_F(TPeriod, ASchemeSavedWithADateRuleReopensMoved) {
    TfrmOptProbe* form = Launched();
    form->edFrom->SetText("2024/01/15");
    std::vector<AnsiString> offered;
    HeadlessWidgetSet()->SetResponder([&](TCustomForm& window) -> TModalResult {
        TfrmGeneCondition* dialog = AsDialog(window);
        if (!dialog) return mrOk;
        for (int i = 0; i < dialog->cbodatecondition->Items()->Count(); ++i)
            offered.push_back(dialog->cbodatecondition->Items()->Strings(i));
        EXPECT_TRUE(dialog->gbDateFields->Enabled());
        dialog->edConName->SetText("月初");
        Click(dialog->edSetDate);
        Click(dialog->cboSetDay1);
        dialog->cboSetDay1->UserSelect(1);
        dialog->cboSetDay2->UserSelect(1);
        ClickButton(window, "btnOk");
        return mrNone;
    });
    Click(form->btnInsert);
    ASSERT_EQ(offered, (std::vector<AnsiString>{"from", "区间"}));
    EXPECT_EQ(form->SchemeDateRules()->Strings(0), Line({"1", "edFrom", "Y", "0", "1", "1", "0", "D"}));
    TListItem* saved = nullptr;
    for (int i = 0; i < form->lstCondition->Items()->Count(); ++i)
        if (form->lstCondition->Items()->Item(i)->Caption() == "月初") saved = form->lstCondition->Items()->Item(i);
    ASSERT_NE(saved, nullptr) << form->MessageTexts();
    form->edFrom->SetText("2030/12/12");
    form->lstCondition->SetSelected(saved);
    form->btnOpenClick(form->btnOpen);
    EXPECT_EQ(form->edFrom->Text(), "2024/01/01");
}

// Another window saves a scheme of the same name between this window's check of the name and its
// save, so nothing asked to replace it and the server refuses: the save says why, the list then
// shows the other window's scheme, and that scheme is kept as it was.
TEST_F(TPeriod, ASaveTheServerRefusesSaysWhy) {
    TfrmOptProbe* other = Launched();
    TOwned<TfrmOptProbe> otherWindow(Form.release());
    TfrmOptProbe* form = Launched();
    auto stored = [] {
        return Store->Run([](TStoreSession& s) {
            return s.Query("SELECT vcondition FROM condition_schemes WHERE ncondition = :n", {Variant(Gb(u"重名"))});
        });
    };
    other->edMonth->SetText("2024/02");
    form->edMonth->SetText("2024/01");
    int schemeDialogs = 0;
    HeadlessWidgetSet()->SetResponder([&](TCustomForm& window) -> TModalResult {
        if (TfrmGeneCondition* dialog = AsDialog(window)) {
            ++schemeDialogs;
            dialog->edConName->SetText("重名");
            ClickButton(window, "btnOk"); // the name is free: the dialog closes
            EXPECT_TRUE(other->SaveScheme(other->SchemeFields(), "重名", false)) << other->SchemeSaveError();
            return mrNone;
        }
        return mrOk;
    });
    Click(form->btnInsert);
    EXPECT_EQ(schemeDialogs, 1);
    const std::vector<TShownModal> shown = Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].DlgType, mtError);
    EXPECT_EQ(Trim(shown[0].Text), "保存方案失败!\r\nThe scheme \"重名\" exists already");
    EXPECT_EQ(form->SchemeSaveError(), "The scheme \"重名\" exists already");
    bool listed = false;
    for (int i = 0; i < form->lstCondition->Items()->Count(); ++i)
        listed = listed || form->lstCondition->Items()->Item(i)->Caption() == "重名";
    EXPECT_TRUE(listed) << "the list is refreshed after the failed save";
    ASSERT_EQ(stored().size(), 1u);
    const AnsiString kept = VarToStr(stored()[0][0]);
    EXPECT_NE(kept.find("202402"), AnsiString::npos) << kept;
    EXPECT_EQ(kept.find("202401"), AnsiString::npos) << kept;
}

// The dialog's answers: an empty name stays, Cancel returns three empty texts, an existing name
// asks before replacing.
TEST_F(TPeriod, TheSchemeDialogAnswers) {
    TfrmOptProbe* form = Launched();
    HeadlessWidgetSet()->SetResponder([](TCustomForm& window) -> TModalResult {
        if (AsDialog(window)) return mrCancel;
        return mrOk;
    });
    Variant answer = ShowGeneCondition(form, form->DateFields(), 4);
    EXPECT_EQ(EncodeVariantTree(answer), EncodeVariantTree(VarArrayOf({"", "", ""})));

    int emptyMessages = 0;
    HeadlessWidgetSet()->SetResponder([&](TCustomForm& window) -> TModalResult {
        if (TfrmGeneCondition* dialog = AsDialog(window)) {
            if (emptyMessages == 0) {
                Click(dialog->edConName);
                Type("abcdefghijklmnopqrstu");
                EXPECT_EQ(dialog->edConName->Text(), "abcdefghijklmnopqrst");
                dialog->edConName->SetText("  ");
                ClickButton(window, "btnOk"); // no name yet
                return mrNone;
            }
            dialog->edConName->SetText("新方案");
            ClickButton(window, "btnOk");
            return mrNone;
        }
        ++emptyMessages;
        return mrOk;
    });
    answer = ShowGeneCondition(form, form->DateFields(), 4);
    EXPECT_EQ(emptyMessages, 1);
    EXPECT_EQ(VarToStr(answer[0]), "新方案");
    EXPECT_EQ(VarToStr(answer[1]), form->DateFields());
    EXPECT_FALSE(answer[2].AsBoolean());

    ASSERT_TRUE(form->SaveScheme(form->SchemeFields(), "新方案", false));
    for (const TModalResult reply : {mrCancel, mrOk}) {
        int questions = 0;
        HeadlessWidgetSet()->SetResponder([&](TCustomForm& window) -> TModalResult {
            if (TfrmGeneCondition* dialog = AsDialog(window)) {
                if (questions == 1) return mrCancel; // declined: still open, so leave
                dialog->edConName->SetText("新方案");
                ClickButton(window, "btnOk");
                return mrNone;
            }
            ++questions;
            return reply;
        });
        answer = ShowGeneCondition(form, form->DateFields(), 4);
        EXPECT_EQ(questions, 1);
        if (reply == mrOk) {
            EXPECT_EQ(VarToStr(answer[0]), "新方案");
            EXPECT_TRUE(answer[2].AsBoolean());
        } else
            EXPECT_EQ(VarToStr(answer[0]), "");
    }
}

// Without date conditions of its own only the name is asked.
TEST_F(TPeriod, WithoutDateConditionsOnlyTheNameIsAsked) {
    TfrmOptProbe* form = Launched();
    bool disabled = false;
    HeadlessWidgetSet()->SetResponder([&](TCustomForm& window) -> TModalResult {
        if (TfrmGeneCondition* dialog = AsDialog(window)) disabled = !dialog->gbDateFields->Enabled();
        return mrCancel;
    });
    ShowGeneCondition(form, "edDate,meStartDate,meEndDate,edPrintDate", 4);
    EXPECT_TRUE(disabled);
}
} // namespace
