// The periodic page of TfrmBaseOpt: the switch, the cycle and its range, the date rules, and what
// a periodic job adds to the job description.
#include "controls/SelectPanel.h"
#include "jobs/BaseOpt.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/Common.h"

namespace {
// Checks a radio button and runs its click handler, also when it was checked already.
void CheckAndClick(TRadioButton* radio) {
    // A VCL radio button fires its click when Checked changes to true, but setting it again
    // changes nothing and fires nothing. The direct Click covers that case.
    if (radio->Checked())
        radio->Click();
    else
        radio->SetChecked(true);
}

// Empty or non-numeric text gives false. The callers test the result before they look at value, so
// what a failed conversion leaves in it does not matter.
bool IsNumber(const AnsiString& text, int& value) {
    return TryStrToInt(Trim(text), value);
}
} // namespace

// Switching on prepares the page, brings it to the front and locks grpGenTime, because the date
// and time there now follow the schedule. Switching off returns to the first page, unlocks the
// group and goes back to the queue.
void TfrmBaseOpt::btnPeriodClick(TObject*) {
    pnEdit->SetVisible(false);
    FocusWhenPossible(btnOk);
    const bool down = btnPeriod->Down();
    tsPeriodOption->SetTabVisible(down);
    if (down) {
        if (FPeriodPagePending) {
            // The program's own declaration has to be saved before the first UpdateRequired of the
            // periodic page puts a composed one in its place. This is why it is read only while
            // the page is pending: a later read would take cycle and range fields for the
            // program's.
            FProgramRequired = RequiredDecl();
            for (TPanel* panel : {pnWeek, pnMonth, pnEveryHour}) {
                panel->SetLeft(pnDay->Left());
                panel->SetTop(pnDay->Top());
            }
        }
        PreparePeriodPage();
        pgOption->SetActivePage(tsPeriodOption);
        grpGenTime->SetEnabled(false);
        CheckAndClick(rdoExceptTime);
        AnsiString code;
        CheckDateField(edDate, true, code);
        // Setting the active page in code does not fire the VCL's OnChange, so pgOptionChange has
        // not computed a first run yet. The start date stands in until the next page change.
        edDate->SetText(meStartDate->Text());
        // Comes last because the handlers run by PreparePeriodPage call UpdateRequired(true); this
        // call decides which fields are required when the page opens.
        UpdateRequired(false);
    } else {
        pgOption->SetActivePageIndex(0);
        grpGenTime->SetEnabled(true);
        CheckAndClick(rdoQueue);
        UpdateRequired(false);
    }
}

void TfrmBaseOpt::PreparePeriodPage() {
    FRules->RuleEditing = false;
    try {
        // The upper bound is at least 1, so the array is valid without conditions too. Elements
        // that were not filled are no arrays, and captionOf skips them; a failure while filling
        // therefore costs captions, not the whole page.
        Variant texts = VarArrayCreate({1, std::max(CondCount(), 1)}, varVariant);
        try {
            if (CondCount() > 0) FillConditionTexts(texts, CondCount() - CondBase());
        } catch (const Exception&) {
        }
        auto captionOf = [&texts](const AnsiString& name, AnsiString& caption) {
            for (int i = texts.LowBound(); i <= texts.HighBound(); ++i)
                if (texts[i].IsArray() && VarToStr(texts[i][1]) == name) {
                    caption = VarToStr(texts[i][0]);
                    return true;
                }
            return false;
        };
        if (FPeriodPagePending) {
            for (TComboBox* list : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2, cboDay1, cboDay2, cboDay_B1, cboDay_B2,
                                    cboDay_E1, cboDay_E2})
                list->SetItemIndex(0);
            for (TCustomEdit* edit : std::initializer_list<TCustomEdit*>{meDay, meWeek, meMonth_M1, meMonth_D,
                                                                         meMonth_M2})
                edit->SetText("1");
            FDateRules->Clear();
            cbocondition->Items()->Clear();
            auto add = [&](const AnsiString& name, const AnsiString& kind) {
                TComponent* control = FindComponent(Trim(name));
                // A select panel brings its own caption. A plain edit has none, so its caption is
                // looked up in the condition texts by control name, and an edit without an entry
                // there is left out of the list.
                if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
                    FRules->AddCondition(panel->Caption(), true, panel->Name(), kind);
                } else if (dynamic_cast<TCustomEdit*>(control)) {
                    AnsiString caption;
                    if (captionOf(control->Name(), caption))
                        FRules->AddCondition(caption, false, control->Name(), kind);
                }
            };
            const auto dates = SplitList(DateFields(), ",");
            // The last four names are the framework's and are not offered as conditions. With six
            // names, i stops after 1, so the first two are added; with four or fewer none is.
            for (int i = 0; i + 4 < static_cast<int>(dates.size()); ++i) add(dates[i], "D");
            for (const AnsiString& name : SplitList(YearMonthFields(), ",")) {
                // Set inside the loop, so these lists move to their second entry only when there
                // is a year-month field to add.
                cboDay_B1->SetItemIndex(1);
                cboDay1->SetItemIndex(1);
                add(name, "M");
            }
            if (cbocondition->Items()->Count() == 0)
                gbDynamicFields->SetEnabled(false);
            else {
                cbocondition->SetItemIndex(0);
                cboconditionChange(cbocondition);
                gbDynamicFields->SetEnabled(true);
            }
        }
        AnsiString code;
        CheckDateField(meStartDate, true, code);
        meStartDate->SetText(FormatDateStyle(DateFormatCode(), DateSeparator(), Date()));
        FCycleRequired = "meDay,meStartDate";
        // On a reopened page the radios are already checked and fire nothing, so the handlers are
        // called directly to restore the panels and FCycleRequired, which was just reset to the
        // daily fields.
        if (!FPeriodPagePending) {
            if (cbocondition->Items()->Count() > 0) cboconditionChange(cbocondition);
            if (rdoEveryday->Checked())
                rdoEverydayClick(rdoEveryday);
            else if (rdoEveryWeek->Checked())
                rdoEveryWeekClick(rdoEveryWeek);
            else if (rdoEveryMonth->Checked()) {
                rdoEveryMonthClick(rdoEveryMonth);
                if (rdomonth_1->Checked())
                    rdomonth_1Click(rdomonth_1);
                else
                    rdomonth_2Click(rdomonth_2);
            } else if (rbEveryHour->Checked())
                rbEveryHourClick(rbEveryHour);
        }
    } catch (const Exception&) {
        if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
    FPeriodPagePending = false;
}

void TfrmBaseOpt::tsPeriodOptionShow(TObject*) {
    if (Width() < 538) SetWidth(538);
    if (Height() < 424) SetHeight(424);
}

void TfrmBaseOpt::pgOptionChange(TObject* sender) {
    // The base handles the page change first. BuildCycle must then come before FirstRunOf, which
    // reads the FCycle it has just built.
    TfrmBaseGene::pgOptionChange(sender);
    if (!btnPeriod->Down()) return;
    BuildCycle();
    AnsiString first;
    try {
        first = FirstRunOf(StoredDate(meStartDate), FCycle);
    } catch (const Exception&) {
        first.clear();
    }
    AnsiString code;
    CheckDateField(edDate, true, code);
    if (FCycle[0].AsInteger() != 3) {
        // Without a first run, for instance when FirstRunOf raised, the date field keeps its text,
        // but hour and minute are still taken from the periodic page.
        if (!first.empty()) edDate->SetText(FormatDateStyle(DateFormatCode(), DateSeparator(), YMDToDate(first)));
        edHour->SetText(sePeriodHour->Text());
        edMin->SetText(sePeriodMin->Text());
    } else {
        // The hourly cycle has no first run date to compute, so the fields show the present
        // moment.
        edDate->SetText(FormatDateStyle(DateFormatCode(), DateSeparator(), Date()));
        edHour->SetText(FormatDateTime("hh", Now()));
        edMin->SetText(FormatDateTime("nn", Now()));
    }
}

// ---- Cycle kind and range -------------------------------------------------------------------

void TfrmBaseOpt::rdoEverydayClick(TObject*) {
    pnDay->SetVisible(true);
    pnWeek->SetVisible(false);
    pnMonth->SetVisible(false);
    pnEveryHour->SetVisible(false);
    FCycleRequired = "meDay,meStartDate";
    UpdateRequired(true);
}

void TfrmBaseOpt::rdoEveryWeekClick(TObject*) {
    pnDay->SetVisible(false);
    pnWeek->SetVisible(true);
    pnMonth->SetVisible(false);
    pnEveryHour->SetVisible(false);
    FCycleRequired = "meWeek,meStartDate";
    UpdateRequired(true);
}

void TfrmBaseOpt::rdoEveryMonthClick(TObject*) {
    pnDay->SetVisible(false);
    pnWeek->SetVisible(false);
    pnMonth->SetVisible(true);
    pnEveryHour->SetVisible(false);
    // The monthly form chosen earlier decides the fields, since coming back to the monthly cycle
    // does not click rdomonth_1 or rdomonth_2 again.
    FCycleRequired = rdomonth_2->Checked() ? "meMonth_M2,meStartDate" : "meMonth_M1,meMonth_D,meStartDate";
    UpdateRequired(true);
}

void TfrmBaseOpt::rbEveryHourClick(TObject*) {
    pnDay->SetVisible(false);
    pnWeek->SetVisible(false);
    pnMonth->SetVisible(false);
    // Overrides the position that btnPeriodClick copied from pnDay; moving pnDay does not move
    // this panel.
    pnEveryHour->SetLeft(103);
    pnEveryHour->SetTop(70);
    pnEveryHour->SetVisible(true);
    FCycleRequired = "edEveryHour,meStartDate";
    UpdateRequired(true);
}

void TfrmBaseOpt::rdomonth_1Click(TObject*) {
    FCycleRequired = "meMonth_M1,meMonth_D,meStartDate";
    UpdateRequired(true);
}

void TfrmBaseOpt::rdomonth_2Click(TObject*) {
    FCycleRequired = "meMonth_M2,meStartDate";
    UpdateRequired(true);
}

void TfrmBaseOpt::rbCycleRang_1Click(TObject*) {
    FRangeRequired.clear();
    UpdateRequired(true);
}

void TfrmBaseOpt::rbCycleRang_2Click(TObject*) {
    FRangeRequired = "meCycleRang_2";
    UpdateRequired(true);
}

void TfrmBaseOpt::rbCycleRang_3Click(TObject*) {
    FRangeRequired = "meEndDate";
    UpdateRequired(true);
}

void TfrmBaseOpt::meCycleRang_2Change(TObject*) {
    // The focus test tells typing from text set by code: only a user's entry may switch the range
    // to this choice. meEndDateChange works the same way.
    if (meCycleRang_2->Focused()) rbCycleRang_2->SetChecked(true);
}

void TfrmBaseOpt::meEndDateChange(TObject*) {
    if (meEndDate->Focused()) rbCycleRang_3->SetChecked(true);
}

// ---- Field exits ----------------------------------------------------------------------------

void TfrmBaseOpt::meDayExit(TObject* sender) {
    auto* edit = dynamic_cast<TCustomEdit*>(sender);
    int v = 0;
    // An interval of zero would never advance, so "0" becomes "1", just as empty or unreadable
    // text does; "7" stays.
    if (edit && (!IsNumber(edit->Text(), v) || v == 0)) edit->SetText("1");
}

void TfrmBaseOpt::meMonth_DExit(TObject* sender) {
    auto* edit = dynamic_cast<TCustomEdit*>(sender);
    if (!edit) return;
    int v = 0;
    if (!IsNumber(edit->Text(), v) || v == 0)
        edit->SetText("1");
    else if (v >= 32)
        edit->SetText("31");
}

void TfrmBaseOpt::sePeriodHourExit(TObject* sender) {
    auto* edit = dynamic_cast<TCustomEdit*>(sender);
    int v = 0;
    // Zero is a valid value here, unlike in meDayExit, so only text that is no whole number is
    // replaced.
    if (edit && !IsNumber(edit->Text(), v)) edit->SetText("0");
}

void TfrmBaseOpt::seDay_B1Exit(TObject* sender) {
    TDateRuleEditor::ZeroExit(sender);
}

void TfrmBaseOpt::edEveryHourExit(TObject*) {
    double v = 0;
    // Fractions are accepted: "0.5" stays, while "0", an empty field and unreadable text become
    // "1".
    if (!TryStrToFloat(Trim(edEveryHour->Text()), v) || v == 0) edEveryHour->SetText("1");
}

void TfrmBaseOpt::edEveryHourKeyPress(TObject*, char& key) {
    if (key >= '0' && key <= '9') return;
    if (key == '\b') return;
    const AnsiString text = edEveryHour->Text();
    // One point is let through, and only after some text: "2" can grow to "2.5", but a second
    // point is dropped. Setting key to 0 below is how the VCL is told to ignore a character.
    if (key == '.' && !text.empty() && text.find('.') == AnsiString::npos) return;
    key = 0;
}

void TfrmBaseOpt::meEndDateExit(TObject*) {
    // The mark of an earlier failure is cleared before the early return, so switching to another
    // range does not leave the form blocked by an end date that no longer counts.
    SetFieldCheckFailed(false);
    if (!rbCycleRang_3->Checked()) return;
    const AnsiString start = StoredDate(meStartDate), end = StoredDate(meEndDate);
    const TDateTime s = YMDToDate(start), e = YMDToDate(end);
    // An end equal to the start passes, and one day earlier fails. The test against 0 rejects an
    // end that gave no date, even if the start gave none either.
    if (e != 0 && e >= s) return;
    SetFieldCheckFailed(true);
    ShowCodedMessage("E;100082;" + rbCycleRang_3->Caption() + ";" + lblStartDate->Caption());
    FocusWhenPossible(meEndDate);
}

// ---- Date rules -----------------------------------------------------------------------------

void TfrmBaseOpt::cboconditionChange(TObject*) {
    FRules->SelectCondition();
}

void TfrmBaseOpt::StoreDateRule() {
    FRules->Store();
}

void TfrmBaseOpt::edChangeDateClick(TObject* sender) {
    FRules->CheckClicked(sender);
}

void TfrmBaseOpt::spChangeDate_BClick(TObject* sender) {
    FRules->CheckClicked(sender);
}

void TfrmBaseOpt::spChangeDate_EClick(TObject* sender) {
    FRules->CheckClicked(sender);
}

void TfrmBaseOpt::cboDay2Change(TObject* sender) {
    FRules->ModeChanged(sender);
}

void TfrmBaseOpt::cboDay_B2Change(TObject* sender) {
    FRules->ModeChanged(sender);
}

void TfrmBaseOpt::cboDay_E2Change(TObject* sender) {
    FRules->ModeChanged(sender);
}

void TfrmBaseOpt::seDay1Change(TObject*) {
    FRules->ValueChanged();
}

void TfrmBaseOpt::seDay_B1Change(TObject*) {
    FRules->ValueChanged();
}

void TfrmBaseOpt::seDay1Enter(TObject*) {
    FRules->Entered();
}

void TfrmBaseOpt::seDay_B1Enter(TObject*) {
    FRules->Entered();
}

// ---- The cycle and the job ------------------------------------------------------------------

void TfrmBaseOpt::BuildCycle() {
    // Element 0 is the kind and element 1 its parameters. Counts go in as the text of the edits
    // and list choices as zero-based indexes: every 2 weeks with the third weekday entry gives [1,
    // ["2", 2]]. The kind is assigned first, so it survives when the conversion of the hour count
    // raises.
    FCycle = VarArrayCreate({0, 1}, varVariant);
    try {
        if (rdoEveryday->Checked()) {
            FCycle[0] = 0;
            FCycle[1] = meDay->Text();
        } else if (rdoEveryWeek->Checked()) {
            FCycle[0] = 1;
            FCycle[1] = VarArrayOf({meWeek->Text(), cboDayofWeek->ItemIndex()});
        } else if (rdoEveryMonth->Checked()) {
            FCycle[0] = 2;
            if (rdomonth_1->Checked())
                FCycle[1] = VarArrayOf({0, meMonth_M1->Text(), meMonth_D->Text()});
            else
                FCycle[1] = VarArrayOf({1, meMonth_M2->Text(), cbo1Month_M2->ItemIndex(), cbo2Month_M2->ItemIndex()});
        } else if (rbEveryHour->Checked()) {
            FCycle[0] = 3;
            FCycle[1] = StrToFloat(Trim(edEveryHour->Text()));
        }
    } catch (const Exception&) {
        // an unreadable hour count leaves the kind without parameters
    }
}

// Returns the mark "Y", the time, the cycle and the range. The second range element tells how it
// ends: 0 without an end, 1 with a count after it, 2 with a stored end date after it.
Variant TfrmBaseOpt::Schedule() {
    const AnsiString start = StoredDate(meStartDate);
    Variant range;
    if (rbCycleRang_2->Checked())
        range = VarArrayOf({start, 1, meCycleRang_2->Text()});
    else if (rbCycleRang_3->Checked())
        range = VarArrayOf({start, 2, StoredDate(meEndDate)});
    else
        range = VarArrayOf({start, 0});
    // Both parts are padded to two digits, so 7 and 5 give "07:05".
    const AnsiString time = Format("%.2d:%.2d", {sePeriodHour->Value(), sePeriodMin->Value()});
    return VarArrayOf({"Y", time, FCycle, range});
}

bool TfrmBaseOpt::BuildJob() {
    if (!TfrmBaseGene::BuildJob()) return false;
    if (!btnPeriod->Down()) return true;
    try {
        // Built before FJobVariant is touched: if it raises, the method returns false and the
        // base's job is still as the base left it.
        const Variant schedule = Schedule();
        const int k = cbocondition->Items()->Count();
        // Element 0 holds the count and the lines follow from 1, so two conditions give [2, line,
        // line].
        Variant rules = VarArrayCreate({0, k}, varVariant);
        rules[0] = k;
        const Variant& texts = FJobVariant[1];
        // The positions go into the job's lines only: the page's lines stay as the user left them,
        // so that a second submission does not add a second position.
        for (int i = 0; i < k; ++i) {
            AnsiString line = FDateRules->Strings(i);
            const AnsiString name = RuleField(line, 2);
            // Looks for the condition row with the rule's control name and appends its index as
            // one more field. A rule without a matching row keeps its line unchanged.
            for (int m = texts.LowBound(); m <= texts.HighBound(); ++m)
                if (VarToStr(texts[m][1]) == name) line += AnsiString(1, RuleSeparator) + IntToStr(m);
            rules[i + 1] = line;
        }
        try {
            // The hourly cycle has no first run date: it runs from today, and its rules move from there.
            const AnsiString runDate = FFirstRunDate.empty() ? FormatDateTime("yyyymmdd", Date()) : FFirstRunDate;
            FJobVariant[2] = ApplyDateRules(FJobVariant[2], rules, runDate);
        } catch (const Exception&) {
            // A failed rule does not stop the job: this element is sent empty, and the schedule
            // and rules are still added.
            FJobVariant[2] = AnsiString();
        }
        // The new upper bound of 4 makes room for elements 3 and 4. The rows in texts come from
        // this same array, so they are read before it is resized.
        VarArrayRedim(FJobVariant, 4);
        FJobVariant[3] = schedule;
        FJobVariant[4] = rules;
    } catch (const Exception&) {
        return false;
    }
    return true;
}
