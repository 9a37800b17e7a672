/*
 * Shows three modal windows and returns what the user chose in them. Each Run function creates a
 * form, fills it through Setup, shows it and copies the choice out before the form is freed;
 * cancelling gives no value. Setup uses the published controls without a null check, so they must
 * be connected when it is called. The lookup list filters the caller's rows, the calendar redraws
 * itself from a stored date, and the phrase list leaves the choice in its list box.
 */
#include "suite/manager/F2Forms.h"

#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A form made for one modal showing and freed after it.
template <class T> std::unique_ptr<T> NewWindow() {
    // The pointer frees the form when the Run function returns, so no result may refer to the
    // form's own data.
    return std::unique_ptr<T>(NewComponent<T>(Application));
}

// Ignores case; an empty part is contained in any text.
bool Contains(const AnsiString& text, const AnsiString& part) {
    return part.empty() || UpperCase(text).find(UpperCase(part)) != AnsiString::npos;
}

} // namespace

// ---- lookup list -----------------------------------------------------------------------------

class TfrmF2Lookup : public TForm {
    // Shows a filtered view of the request's rows. Each list item carries the number of its row,
    // so a choice still points into the caller's Rows whatever the filter hides.
    KR_CLASS(TfrmF2Lookup, TForm)
public:
    using TForm::TForm;

    TLabel* lblSearch = nullptr;
    TLabel* lblCount = nullptr;
    TEdit* edSearch = nullptr;
    TListView* lvData = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    void Setup(const TLookupWindowRequest& request) {
        // Only the address is kept, so the request must outlive the form. It is set before the
        // search text, because the change event that text may raise runs FillList, which does
        // nothing without a request.
        FRequest = &request;
        SetCaption(request.Caption);
        lvData->SetMultiSelect(request.Multi);
        lvData->Columns()->Clear();
        for (size_t c = 0; c < request.Captions.size(); ++c) {
            TListColumn* column = lvData->Columns()->Add();
            column->SetCaption(request.Captions[c]);
            // Columns without a width of their own get 80: three captions with widths 60 and 120
            // are shown 60, 120 and 80 wide.
            column->SetWidth(c < request.Widths.size() ? request.Widths[c] : 80);
        }
        edSearch->SetText(request.SearchText); // fills the list through OnChange
        // A search text equal to the one already in the edit may raise no change event; this call
        // fills the list in that case too.
        FillList();
        SetActiveControl(edSearch);
    }

    // Empty until btnOkClick has run.
    const std::vector<size_t>& Chosen() const { return FChosen; }

    void edSearchChange(TObject*) { FillList(); }

    void lvDataDblClick(TObject* sender) { btnOkClick(sender); }

    void btnOkClick(TObject*) {
        FChosen.clear();
        for (int i = 0; i < lvData->Items()->Count(); ++i) {
            TListItem* item = lvData->Items()->Item(i);
            // Undoes the 1 that FillList adds to the row number.
            if (item->Selected()) FChosen.push_back(reinterpret_cast<size_t>(item->Data()) - 1);
        }
        // The window closes even when no row is selected; RunLookupWindow turns that into no
        // choice.
        SetModalResult(mrOk);
    }

    // Enter has to go through btnOkClick, since setting the modal result alone would leave FChosen
    // empty. A key set to 0 counts as handled.
    void FormKeyDown(TObject* sender, Word& key, TShiftState) {
        if (key == VK_RETURN) {
            key = 0;
            btnOkClick(sender);
        } else if (key == VK_ESCAPE) {
            key = 0;
            SetModalResult(mrCancel);
        }
    }

private:
    // The rows with the search text in any column, in code order; a single choice starts on the
    // first of them.
    void FillList() {
        if (!FRequest) return;
        const AnsiString search = Trim(edSearch->Text());
        TListItems* items = lvData->Items();
        // Holds back repainting while the rows are replaced; it must be paired with the EndUpdate
        // below.
        items->BeginUpdate();
        items->Clear();
        for (size_t r = 0; r < FRequest->Rows.size(); ++r) {
            const auto& row = FRequest->Rows[r];
            bool match = search.empty();
            // Looks at every cell of the row, also at those beyond the last caption, so a row can
            // match by a text that is not shown.
            for (const AnsiString& text : row)
                match = match || Contains(text, search);
            if (!match) continue;
            TListItem* item = items->Add();
            item->SetCaption(row.empty() ? AnsiString() : row[0]);
            for (size_t c = 1; c < row.size() && c < FRequest->Captions.size(); ++c)
                item->SubItems()->Add(row[c]);
            // Stores the row number plus one, so that row 0 does not look like an item without
            // data. If the search leaves rows 2 and 5, the items carry 3 and 6 and btnOkClick
            // returns 2 and 5.
            item->SetData(reinterpret_cast<void*>(r + 1));
        }
        items->EndUpdate();
        // Clearing the list dropped the selection; choosing the first match again lets Enter take
        // it straight from the search box. With multiple choice nothing is preselected.
        if (!FRequest->Multi && items->Count() > 0) lvData->SetSelected(items->Item(0));
        lblCount->SetCaption(Format("共 %d 笔", {items->Count()}));
    }

    const TLookupWindowRequest* FRequest = nullptr;
    std::vector<size_t> FChosen;
};

KR_PUBLISH(TfrmF2Lookup, KR_FIELD(TfrmF2Lookup, lblSearch), KR_FIELD(TfrmF2Lookup, lblCount),
           KR_FIELD(TfrmF2Lookup, edSearch), KR_FIELD(TfrmF2Lookup, lvData), KR_FIELD(TfrmF2Lookup, btnOk),
           KR_FIELD(TfrmF2Lookup, btnCancel), KR_METHOD(TfrmF2Lookup, edSearchChange),
           KR_METHOD(TfrmF2Lookup, lvDataDblClick), KR_METHOD(TfrmF2Lookup, btnOkClick),
           KR_METHOD(TfrmF2Lookup, FormKeyDown));

std::optional<std::vector<size_t>> RunLookupWindow(const TLookupWindowRequest& request) {
    auto form = NewWindow<TfrmF2Lookup>();
    form->Setup(request);
    if (form->ShowModal() != mrOk || form->Chosen().empty()) return std::nullopt;
    return form->Chosen();
}

// ---- calendar --------------------------------------------------------------------------------

class TfrmInputDay : public TForm {
    // FYear, FMonth and FDay hold the chosen date, and ShowMonth draws the window from them.
    // Whatever changes the date must call ShowMonth afterwards. The same 42 buttons serve every
    // month and are only relabelled.
    KR_CLASS(TfrmInputDay, TForm)
public:
    using TForm::TForm;

    TButton* btnPrevYear = nullptr;
    TButton* btnPrevMonth = nullptr;
    TLabel* lblMonth = nullptr;
    TButton* btnNextMonth = nullptr;
    TButton* btnNextYear = nullptr;
    TPanel* pnlDays = nullptr;
    TLabel* lblDate = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    // Six weeks are needed: a 31-day month that starts on a Saturday takes 6 + 31 = 37 cells, more
    // than the 35 of five weeks.
    static constexpr int Cell = 38, Rows = 6;

    // Call it once per form, as it adds the weekday labels and day buttons each time.
    void Setup(bool roc, const AnsiString& start) {
        FRoc = roc;
        int y = 0, m = 0, d = 0;
        TDateTime date;
        // The length is tested first, so the substr calls stay in range. Parts that are not
        // numbers become 0, and an impossible date such as "20240230" is refused; both lead to
        // today.
        if (start.size() == 8 && TryEncodeDate(StrToIntDef(start.substr(0, 4), 0), StrToIntDef(start.substr(4, 2), 0),
                                               StrToIntDef(start.substr(6, 2), 0), date))
            DecodeDate(date, y, m, d);
        else
            DecodeDate(Date(), y, m, d);
        FYear = y;
        FMonth = m;
        FDay = d;
        static const char* const weekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
        for (int w = 0; w < 7; ++w) {
            TLabel* label = NewComponent<TLabel>(this);
            label->SetName("lblWeek" + IntToStr(w));
            label->SetParent(pnlDays);
            label->SetBounds(w * Cell + 14, 4, 20, 13);
            label->SetCaption(weekdays[w]);
        }
        // The index fixes the place: button 9 is in column 2 of row 1, at left 2 * 38 + 2 = 78 and
        // top 22 + 28 = 50. ShowMonth relies on this order in FDays.
        for (int i = 0; i < 7 * Rows; ++i) {
            TSpeedButton* button = NewComponent<TSpeedButton>(this);
            button->SetName("btnDay" + IntToStr(i));
            button->SetParent(pnlDays);
            button->SetBounds((i % 7) * Cell + 2, 22 + (i / 7) * 28, Cell - 2, 26);
            // Buttons sharing a non-zero group behave as one choice: pressing one releases the
            // others.
            button->SetGroupIndex(1);
            button->SetFlat(true);
            button->SetOnClick(TNotifyEvent::Bind<&TfrmInputDay::DayClick>(this));
            FDays.push_back(button);
        }
        // Needs the complete FDays, so it comes after the loop.
        ShowMonth();
        SetActiveControl(btnOk);
    }

    // The chosen date as "yyyymmdd".
    AnsiString Chosen() const { return Format("%.4d%.2d%.2d", {FYear, FMonth, FDay}); }

    // A year is moved as twelve months, so it gets the same range check and day limit as a month.
    void btnPrevYearClick(TObject*) { Move(-12); }
    void btnPrevMonthClick(TObject*) { Move(-1); }
    void btnNextMonthClick(TObject*) { Move(1); }
    void btnNextYearClick(TObject*) { Move(12); }
    void btnOkClick(TObject*) { SetModalResult(mrOk); }

    void DayClick(TObject* sender) {
        auto* button = dynamic_cast<TSpeedButton*>(sender);
        // ShowMonth gives cells outside the month the tag 0.
        if (!button || button->Tag() == 0) return;
        FDay = button->Tag();
        ShowMonth();
    }

    // Arrow keys move the day, Page Up and Down the month; Enter chooses, Esc cancels.
    void FormKeyDown(TObject*, Word& key, TShiftState) {
        int days = 0;
        switch (key) {
        case VK_RETURN:
            SetModalResult(mrOk);
            break;
        case VK_ESCAPE:
            SetModalResult(mrCancel);
            break;
        case VK_LEFT:
            days = -1;
            break;
        case VK_RIGHT:
            days = 1;
            break;
        case VK_UP:
            days = -7;
            break;
        case VK_DOWN:
            days = 7;
            break;
        case VK_PRIOR:
            Move(-1);
            break;
        case VK_NEXT:
            Move(1);
            break;
        // Other keys keep their value and go on to the focused control.
        default:
            return;
        }
        key = 0;
        if (days != 0) {
            int y, m, d;
            // Goes through a real date so that a step can cross a month or year: seven days up
            // from 3 March 2024 is 25 February.
            DecodeDate(EncodeDate(FYear, FMonth, FDay) + days, y, m, d);
            FYear = y;
            FMonth = m;
            FDay = d;
            ShowMonth();
        }
    }

private:
    // Moves by months, keeping the day within the new month.
    void Move(int months) {
        // Counts months from year 0 with January as 0. One month back from January 2024 is 2024 *
        // 12 + 0 - 1 = 24287, which divides into year 2023 and remainder 11, December.
        int index = FYear * 12 + (FMonth - 1) + months;
        // A move out of the years 1 to 9999 is ignored and the date stays as it was.
        if (index / 12 < 1 || index / 12 > 9999) return;
        FYear = index / 12;
        FMonth = index % 12 + 1;
        // From 31 March 2024 one month back gives 29 February. The shortened day is kept, so
        // moving forward again gives 29 March.
        FDay = std::min(FDay, DaysInMonth(FYear, FMonth));
        ShowMonth();
    }

    // Expects a month from 1 to 12. Century years are leap only when divisible by 400: 2000 is,
    // 1900 is not.
    static int DaysInMonth(int year, int month) {
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : days[month - 1];
    }

    // The year 2024 reads as 2024 - 1911 = 113 in the Republic of China calendar.
    AnsiString YearText(int year) const {
        return FRoc ? Format("民国%d年", {year - 1911}) : Format("%d年", {year});
    }

    void ShowMonth() {
        lblMonth->SetCaption(YearText(FYear) + Format(" %.2d月", {FMonth}));
        lblDate->SetCaption(YearText(FYear) + Format("%.2d月%.2d日", {FMonth, FDay}));
        // DayOfWeek counts from 1 for Sunday, so first is also the number of blank cells before
        // day 1. June 2024 starts on a Saturday: first is 6, cell 6 shows day 1 and cell 35 shows
        // day 30.
        const int first = DayOfWeek(EncodeDate(FYear, FMonth, 1)) - 1; // 0 = Sunday
        const int count = DaysInMonth(FYear, FMonth);
        for (int i = 0; i < static_cast<int>(FDays.size()); ++i) {
            const int day = i - first + 1;
            TSpeedButton* button = FDays[static_cast<size_t>(i)];
            const bool inMonth = day >= 1 && day <= count;
            button->SetTag(inMonth ? day : 0);
            button->SetCaption(inMonth ? IntToStr(day) : AnsiString());
            button->SetEnabled(inMonth);
            // The first five weeks keep their blank cells as disabled buttons; in the sixth only
            // cells with a day appear.
            button->SetVisible(inMonth || i < 35);
            if (inMonth && day == FDay) button->SetDown(true);
        }
    }

    bool FRoc = false;
    int FYear = 2000, FMonth = 1, FDay = 1;
    std::vector<TSpeedButton*> FDays;
};

// DayClick is not listed because Setup binds it to the buttons directly.
KR_PUBLISH(TfrmInputDay, KR_FIELD(TfrmInputDay, btnPrevYear), KR_FIELD(TfrmInputDay, btnPrevMonth),
           KR_FIELD(TfrmInputDay, lblMonth), KR_FIELD(TfrmInputDay, btnNextMonth),
           KR_FIELD(TfrmInputDay, btnNextYear), KR_FIELD(TfrmInputDay, pnlDays), KR_FIELD(TfrmInputDay, lblDate),
           KR_FIELD(TfrmInputDay, btnOk), KR_FIELD(TfrmInputDay, btnCancel),
           KR_METHOD(TfrmInputDay, btnPrevYearClick), KR_METHOD(TfrmInputDay, btnPrevMonthClick),
           KR_METHOD(TfrmInputDay, btnNextMonthClick), KR_METHOD(TfrmInputDay, btnNextYearClick),
           KR_METHOD(TfrmInputDay, btnOkClick), KR_METHOD(TfrmInputDay, FormKeyDown));

std::optional<AnsiString> RunDateWindow(bool roc, const AnsiString& start) {
    auto form = NewWindow<TfrmInputDay>();
    form->Setup(roc, start);
    if (form->ShowModal() != mrOk) return std::nullopt;
    return form->Chosen();
}

// ---- phrases ---------------------------------------------------------------------------------

class TfrmPhrase : public TForm {
    // Keeps no result of its own: the list box's ItemIndex is the choice, and RunPhraseWindow
    // reads it after the window closes.
    KR_CLASS(TfrmPhrase, TForm)
public:
    using TForm::TForm;

    TListBox* lbPhrases = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    void Setup(const std::vector<AnsiString>& phrases) {
        for (const AnsiString& phrase : phrases)
            lbPhrases->Items()->Add(phrase);
        // Preselects the first phrase so that Enter works at once; an empty list has nothing to
        // select.
        if (!phrases.empty()) lbPhrases->SetItemIndex(0);
        SetActiveControl(lbPhrases);
    }

    void btnOkClick(TObject*) { SetModalResult(mrOk); }
    void lbPhrasesDblClick(TObject*) {
        // A double-click with no phrase selected leaves the window open, whereas OK and Enter
        // close it regardless.
        if (lbPhrases->ItemIndex() >= 0) SetModalResult(mrOk);
    }
    void FormKeyDown(TObject*, Word& key, TShiftState) {
        if (key == VK_RETURN) {
            key = 0;
            SetModalResult(mrOk);
        } else if (key == VK_ESCAPE) {
            key = 0;
            SetModalResult(mrCancel);
        }
    }
};

KR_PUBLISH(TfrmPhrase, KR_FIELD(TfrmPhrase, lbPhrases), KR_FIELD(TfrmPhrase, btnOk), KR_FIELD(TfrmPhrase, btnCancel),
           KR_METHOD(TfrmPhrase, btnOkClick), KR_METHOD(TfrmPhrase, lbPhrasesDblClick),
           KR_METHOD(TfrmPhrase, FormKeyDown));

std::optional<size_t> RunPhraseWindow(const std::vector<AnsiString>& phrases) {
    auto form = NewWindow<TfrmPhrase>();
    form->Setup(phrases);
    // The index is tested as well, because OK can close the window with no phrase selected.
    if (form->ShowModal() != mrOk || form->lbPhrases->ItemIndex() < 0) return std::nullopt;
    return static_cast<size_t>(form->lbPhrases->ItemIndex());
}
