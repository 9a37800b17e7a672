// The dialog base and the Portal user picker.
#include <gtest/gtest.h>

#include "jobs/KRDialog.h"
#include "jobs/PortalUser.h"
#include "platform/db/DBClient.h"
#include "platform/db/wwDBComb.h"
#include "platform/vcl/UserInput.h"
#include "tests/framework/FrameworkTest.h"

namespace {
// Records the keys its three operations get, and can hand them on to the base.
class TfrmDialogProbe : public TfrmKRDialog {
    KR_CLASS(TfrmDialogProbe, TfrmKRDialog)
public:
    using TfrmKRDialog::TfrmKRDialog;
    // Of the three operations only the label differs. The key comes by reference and is left as it
    // is, so the dialog sees it as unused unless the base is called as well.
    void HandleF2(Word& key, TWinControl* control) override { Record("F2", key, control); }
    void HandleF3(Word& key, TWinControl* control) override { Record("F3", key, control); }
    void HandleF4(Word& key, TWinControl* control) override { Record("F4", key, control); }
    // Writes one text per call: operation, key code in decimal, and the control's name or "-" when
    // the pointer is null, such as "F2 113 edCode".
    void Record(const char* what, Word& key, TWinControl* control) {
        Calls.push_back(std::string(what) + " " + std::to_string(key) + " " +
                        (control ? control->Name() : "-"));
        // With PassOn set the base's HandleF2 runs after the entry is written, so the text shows
        // the key as it came in, before the base could change it.
        if (PassOn) TfrmKRDialog::HandleF2(key, control);
    }
    // A control that uses F2 (and nothing else).
    void UseF2(TObject*, Word& key, TShiftState) {
        // Setting the key to 0 is how a key handler says it has used the key; other keys stay
        // untouched.
        if (key == VK_F2) key = 0;
    }
    std::vector<std::string> Calls;
    // Off by default, so a test that only looks at Calls sees no change of focus made by the base.
    bool PassOn = false;
};
} // namespace

KR_PUBLISH(TfrmDialogProbe, KR_METHOD(TfrmDialogProbe, UseF2));

namespace {
// Holds the owner form and the dialog under test. RunModal drives the dialog from inside its modal
// loop, where focus and key presses work as they do for a user.
class KRDialogTest : public TFrameworkTest {
protected:
    void SetUp() override {
        TFrameworkTest::SetUp();
        Owner.reset(NewComponent<TForm>(nullptr));
        // The text that a dialog created with this owner is expected to take as its caption.
        Owner->SetCaption("被通知人");
    }
    void TearDown() override {
        // The dialog is a component of Owner, so it goes while its owner still exists.
        Dialog.reset();
        Owner.reset();
        TFrameworkTest::TearDown();
    }
    // The form both owns and shows the control, so no test frees it. No tab order is set here: the
    // tests that move the focus rely on the order of their Add calls.
    template <class T> T* Add(TfrmDialogProbe* form, const char* name) {
        T* control = NewComponent<T>(form);
        control->SetName(name);
        control->SetParent(form);
        return control;
    }
    // The dialog shown modally; action works in it, then it is cancelled.
    void RunModal(TfrmDialogProbe* form, const std::function<void()>& action) {
        // The returned mrCancel ends the modal loop once action is done. The lambda refers to
        // action, so it must not run after this method has returned.
        Headless().SetResponder([&](TCustomForm&) {
            action();
            return mrCancel;
        });
        form->ShowModal();
    }
    TOwned<TForm> Owner;
    TOwned<TfrmDialogProbe> Dialog;
};

TEST_F(KRDialogTest, ADialogFrameWithKeyPreviewCaptionedLikeItsOwner) {
    Dialog.reset(NewComponent<TfrmDialogProbe>(Owner.get()));
    EXPECT_EQ(Dialog->BorderStyle(), bsDialog);
    EXPECT_TRUE(Dialog->KeyPreview());
    EXPECT_EQ(Dialog->Caption(), "被通知人");
    EXPECT_TRUE(Dialog->FormConverted);
    // Without an owner there is no caption to take over, and the dialog keeps the one of its base
    // class, not the probe's name.
    TOwned<TfrmDialogProbe> alone(NewComponent<TfrmDialogProbe>(nullptr));
    EXPECT_EQ(alone->Caption(), "frmKRDialog");
}

TEST_F(KRDialogTest, EnterMovesOnExceptInAMemoOrAGrid) {
    auto* form = NewComponent<TfrmDialogProbe>(Owner.get());
    Dialog.reset(form);
    auto* first = Add<TEdit>(form, "edFirst");
    auto* memo = Add<TMemo>(form, "mmNote");
    auto* grid = Add<TStringGrid>(form, "grList");
    auto* last = Add<TEdit>(form, "edLast");
    RunModal(form, [&] {
        first->SetFocus();
        EXPECT_TRUE(UserInput::PressKey(VK_RETURN));
        EXPECT_EQ(UserInput::FocusedControl(), memo);
        // Enter belongs to the text in a memo, so the focus has to stay there; the same holds for
        // the grid below, which gets the focus by hand because Enter cannot leave the memo.
        UserInput::PressKey(VK_RETURN);
        EXPECT_EQ(UserInput::FocusedControl(), memo);
        grid->SetFocus();
        UserInput::PressKey(VK_RETURN);
        EXPECT_EQ(UserInput::FocusedControl(), grid);
        last->SetFocus();
        UserInput::PressKey(VK_RETURN);
        EXPECT_EQ(UserInput::FocusedControl(), first); // round again
    });
    // Enter is dealt with without calling the three operations.
    EXPECT_TRUE(form->Calls.empty());
}

TEST_F(KRDialogTest, FunctionKeysAndLookupMessagesReachTheThreeOperations) {
    auto* form = NewComponent<TfrmDialogProbe>(Owner.get());
    Dialog.reset(form);
    auto* edit = Add<TEdit>(form, "edCode");
    auto* other = Add<TEdit>(form, "edOther");
    RunModal(form, [&] {
        edit->SetFocus();
        // F5 is pressed too but is absent from the expected calls: only the first three keys lead
        // to an operation.
        for (Word key : {VK_F2, VK_F3, VK_F4, VK_F5})
            UserInput::PressKey(key);
        // The three messages stand for F2, F3 and F4 in this order, with the control in the last
        // parameter. The focus is still on edCode, so "edOther" in the result shows that the
        // control comes from the message.
        SendMessage(form->Handle(), 0x040A, 0, reinterpret_cast<LPARAM>(other));
        SendMessage(form->Handle(), 0x040B, 0, reinterpret_cast<LPARAM>(other));
        SendMessage(form->Handle(), 0x040C, 0, reinterpret_cast<LPARAM>(edit));
    });
    // Three entries from the keys and three from the messages, with the same key codes 113 to 115
    // either way.
    EXPECT_EQ(form->Calls, (std::vector<std::string>{"F2 113 edCode", "F3 114 edCode", "F4 115 edCode",
                                                     "F2 113 edOther", "F3 114 edOther", "F4 115 edCode"}));
}

TEST_F(KRDialogTest, TheBaseGivesTheFocusToAControlThatUsesTheKey) {
    auto* form = NewComponent<TfrmDialogProbe>(Owner.get());
    Dialog.reset(form);
    form->PassOn = true;
    auto* start = Add<TEdit>(form, "edStart");
    auto* taker = Add<TEdit>(form, "edTaker");
    auto* ignorer = Add<TEdit>(form, "edIgnorer");
    // Only this control zeroes F2; edIgnorer has no handler, so the key comes back from it unused.
    taker->SetOnKeyDown(TKeyEvent::Bind<&TfrmDialogProbe::UseF2>(form));
    RunModal(form, [&] {
        start->SetFocus();
        SendMessage(form->Handle(), 0x040A, 0, reinterpret_cast<LPARAM>(ignorer));
        // A control that does not use the key must not keep the focus.
        EXPECT_EQ(UserInput::FocusedControl(), start);
        SendMessage(form->Handle(), 0x040A, 0, reinterpret_cast<LPARAM>(taker));
        EXPECT_EQ(UserInput::FocusedControl(), taker);
        SendMessage(form->Handle(), 0x040A, 0, 0); // no control: nothing
    });
    // The message without a control is recorded as well; it merely moves no focus.
    EXPECT_EQ(form->Calls.size(), 3u);
}

class PortalUserTest : public TFrameworkTest {};

TEST_F(PortalUserTest, ShowsTheUsersAndGivesTheChosenOne) {
    TOwned<TForm> owner(NewComponent<TForm>(nullptr));
    owner->SetCaption("被通知人");
    const Variant users = VarArrayOf({VarArrayOf({"P0001", "王小明"}), VarArrayOf({"P0002", "Linda"})});
    std::vector<AnsiString> shown;
    // The responder refers to row and ok, so changing them later steers the next showing without a
    // new responder.
    int row = 2;
    bool ok = true;
    Headless().SetResponder([&](TCustomForm& form) -> TModalResult {
        auto& picker = dynamic_cast<TfrmPortalUser&>(form);
        EXPECT_EQ(picker.grUser->ColCount(), 2);
        EXPECT_EQ(picker.grUser->ColWidths(0), 154);
        EXPECT_EQ(picker.grUser->ColWidths(1), 143);
        EXPECT_TRUE(picker.grUser->Options().Contains(goRowSelect));
        shown.clear();
        for (int r = 0; r < picker.grUser->RowCount(); ++r)
            shown.push_back(picker.grUser->Rows(r)->CommaText());
        // Row 0 holds the headers, so 2 is the second user, P0002.
        picker.grUser->SetRow(row);
        UserInput::ClickButton(form, ok ? "BitBtn1" : "BitBtn2");
        // mrNone leaves the result to the button that was clicked.
        return mrNone;
    });
    Variant chosen;
    EXPECT_TRUE(kr_jobs::PickPortalUser(owner.get(), users, chosen));
    EXPECT_EQ(shown, (std::vector<AnsiString>{"用户编号,用户名称", "P0001,王小明", "P0002,Linda"}));
    ASSERT_TRUE(VarIsArray(chosen));
    EXPECT_EQ(chosen[0].AsString(), "P0002");
    EXPECT_EQ(chosen[1].AsString(), "Linda");
    row = 1;
    EXPECT_TRUE(kr_jobs::PickPortalUser(owner.get(), users, chosen));
    EXPECT_EQ(chosen[1].AsString(), "王小明");
    ok = false;
    EXPECT_FALSE(kr_jobs::PickPortalUser(owner.get(), users, chosen));
    // Cancelling also empties the variable, which still held the user of the call before.
    EXPECT_EQ(VarToStr(chosen), "");
    ASSERT_EQ(Headless().Shown().size(), 3u);
    EXPECT_EQ(Headless().Shown()[0].Caption, "被通知人"); // the dialog base takes its owner's caption
    // No users: one empty row to choose.
    ok = true;
    row = 1;
    // An unassigned value instead of an array still opens the picker, and choosing its empty row
    // counts as a choice.
    EXPECT_TRUE(kr_jobs::PickPortalUser(owner.get(), Variant(), chosen));
    EXPECT_EQ(shown, (std::vector<AnsiString>{"用户编号,用户名称", ","}));
}
} // namespace

namespace {
// A data-aware combo box over a data set with one record.
struct TComboParts {
    TClientDataSet* Data;
    TwwDBComboBox* Combo;
};

// Builds a combo box bound to a record whose KIND is "2". An item holds the shown text, a tab and
// the stored value, so the record matches the second item. The form owns all the parts.
TComboParts AddCombo(TForm* form, const char* name) {
    auto* data = NewComponent<TClientDataSet>(form);
    data->FieldDefs()->Add("KIND", ftString, 10);
    data->CreateDataSet();
    data->Append();
    data->FieldByName("KIND")->SetAsString("2");
    data->Post();
    auto* source = NewComponent<TDataSource>(form);
    source->SetDataSet(data);
    auto* combo = NewComponent<TwwDBComboBox>(form);
    combo->SetName(name);
    combo->SetParent(form);
    combo->Items()->Add("甲\t1");
    combo->Items()->Add("乙\t2");
    combo->SetDataSource(source);
    combo->SetDataField("KIND");
    return {data, combo};
}

// Under 936 the text stays as it was; under 950 the tab and the value behind it must go, leaving
// "乙".
TEST_F(KRDialogTest, AConvertingDialogShowsOnlyTheShownPartOfAComboItem) {
    for (const char* ui : {"936", "950"}) {
        Configure(ui);
        TOwned<TfrmDialogProbe> form(NewComponent<TfrmDialogProbe>(Owner.get()));
        TComboParts chosen = AddCombo(form.get(), "cboChosen");
        chosen.Combo->SetItemIndex(1);
        TComboParts none = AddCombo(form.get(), "cboNone");
        // With no item chosen there is nothing to cut, so this text has to stay the same under
        // both settings.
        none.Combo->SetItemIndex(-1);
        const AnsiString before = chosen.Combo->Text(), noneBefore = none.Combo->Text();
        // Called directly, so the texts can be compared right before and after it without a modal
        // loop.
        form->FormShow(form.get());
        EXPECT_EQ(none.Combo->Text(), noneBefore) << ui;
        if (std::string(ui) == "936")
            EXPECT_EQ(chosen.Combo->Text(), before);
        else
            EXPECT_EQ(chosen.Combo->Text(), "乙");
    }
}
} // namespace
