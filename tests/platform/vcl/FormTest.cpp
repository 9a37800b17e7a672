/*
 * Exercises forms, controls and dialogs on a headless widget set: loading, focus, keyboard, page
 * changes, modal loops, closing and exception handling. Most tests create a form, drive it through
 * UserInput, TWidgetInput or posted messages, then compare its state and the strings collected in
 * EventLog. That log is shared, so a test drains it with Take just before the step it wants to
 * observe. Headless() records the dialogs shown and supplies their answers, which have to be
 * arranged before the call that runs the dialog. Posted messages wait until
 * Application->ProcessMessages runs.
 */
#include <gtest/gtest.h>

#include "platform/rtl/FileStamp.h"
#include "platform/vcl/UserInput.h"
#include "tests/platform/vcl/VclTest.h"

namespace {

using Forms = TVclTest;

// Swapping with an empty vector returns the entries and clears EventLog in one step, so each call
// yields just the events since the previous one.
std::vector<AnsiString> Take() {
    std::vector<AnsiString> log;
    log.swap(EventLog);
    return log;
}

TEST_F(Forms, AnInheritedDescriptionAddsToAndOverridesItsAncestor) {
    auto* form = NewComponent<TfrmTestChild>(Application);
    EXPECT_EQ(form->Name(), "frmTestChild");
    EXPECT_EQ(form->Caption(), "子窗口-child");
    EXPECT_EQ(form->Font()->Name(), "宋体");
    EXPECT_EQ(form->Font()->Size(), 10);
    EXPECT_EQ(form->Font()->Charset(), GB2312_CHARSET);
    EXPECT_TRUE(form->KeyPreview());
    // ASSERT stops the test here, because the lines below dereference these fields.
    ASSERT_NE(form->chkActive, nullptr);
    ASSERT_NE(form->edName, nullptr);
    EXPECT_EQ(form->chkActive->Parent(), form->tsFirst);
    EXPECT_EQ(form->btnOk->Caption(), "执行(&G)");
    EXPECT_EQ(form->edName->Text(), "abc'd中");
    EXPECT_EQ(form->edName->ImeName(), "Chinese (Simplified) - US Keyboard");
    EXPECT_EQ(form->edName->MaxLength(), 8);
    EXPECT_EQ(form->memNotes->Lines()->Count(), 2);
    EXPECT_EQ(form->memNotes->Lines()->Strings(1), "第二行");
    EXPECT_EQ(form->lblName->FocusControl(), form->edName);
    EXPECT_EQ(form->pgMain->ActivePage(), form->tsFirst);
    EXPECT_EQ(form->btnCancel->ModalResult(), mrCancel);
    EXPECT_EQ(form->pnlBottom->Align(), alBottom);
    // The page control ends at 300 - 43 = 257, leaving the bottom strip of the form to the panel
    // aligned there.
    EXPECT_EQ(form->pgMain->BoundsRect(), Rect(0, 0, 400, 300 - 43));

    // Read in the loading state, then Loaded once each, in creation order.
    auto* probeBase = static_cast<TLoadProbe*>(form->FindComponent("probeBase"));
    ASSERT_NE(probeBase, nullptr);
    EXPECT_TRUE(probeBase->ReadWhileLoading);
    EXPECT_TRUE(form->probeChild->ReadWhileLoading);
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    EXPECT_FALSE(form->edName->ComponentState().Contains(csReading));
    // Both Loaded entries come before the create entry, so an OnCreate handler can count on
    // components that have finished loading.
    EXPECT_EQ(Take(),
              (std::vector<AnsiString>{"loaded probeBase", "loaded probeChild", "create frmTestChild"}));

    // Tab order as read, not as created.
    std::vector<TWinControl*> order = form->tsFirst->TabList();
    EXPECT_EQ(order, (std::vector<TWinControl*>{form->edName, form->edCode, form->chkActive}));

    // Centring happens on Show, not on load: Left is still the 10 that was read. Afterwards the
    // origin is (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234.
    EXPECT_EQ(form->Left(), 10);
    form->Show();
    EXPECT_EQ(form->BoundsRect(), Bounds((1024 - 400) / 2, (768 - 300) / 2, 400, 300)) << "poScreenCenter";
}

TEST_F(Forms, FieldsForgetComponentsThatAreFreed) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    // Freeing a control has to clear both routes to it, the form's field and the lookup by name,
    // or one of them would hand out a dangling pointer.
    form->edCode->Free();
    EXPECT_EQ(form->edCode, nullptr);
    EXPECT_EQ(form->FindComponent("edCode"), nullptr);
}

TEST_F(Forms, FocusLeavesUpToTheCommonParentThenEntersDown) {
    auto* form = NewComponent<TfrmTestChild>(Application);
    // Drops the loading and creation entries so that the lists below hold focus events alone.
    Take();
    form->Show();
    EXPECT_TRUE(form->Active());
    EXPECT_EQ(Screen->ActiveForm(), form);
    EXPECT_EQ(form->ActiveControl(), form->pgMain); // the first control in tab order
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"enter pgMain"}));

    form->edName->SetFocus();
    // pgMain already contains the focus, so moving deeper logs no exit and no second enter for it.
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"enter tsFirst", "enter edName"}));
    EXPECT_TRUE(form->edName->Focused());
    EXPECT_EQ(Headless().FocusedWindow(), form->edName->Handle());

    form->btnOk->SetFocus();
    // The nearest common parent of edName and btnOk is the form itself. Exits therefore run from
    // the innermost control out to pgMain, and enters run from pnlBottom in to the button.
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"exit edName", "exit tsFirst", "exit pgMain",
                                               "enter pnlBottom", "enter btnOk"}));
    EXPECT_EQ(Screen->ActiveControl(), form->btnOk);

    // A control that cannot take the focus is refused.
    form->edCode->SetEnabled(false);
    // The same refusal shows in two ways: SetFocus called from code throws, while a focus request
    // from the widget side returns false. Neither disturbs the current focus.
    EXPECT_THROW(form->edCode->SetFocus(), EInvalidOperation);
    EXPECT_FALSE(TWidgetInput::FocusWanted(form->edCode));
    EXPECT_TRUE(form->btnOk->Focused());
}

TEST_F(Forms, AnExitHandlerThatMovesTheFocusWins) {
    auto* form = NewComponent<TfrmTestChild>(Application);
    form->Show();
    form->edName->SetFocus();
    struct TRedirect {
        TfrmTestChild* Form;
        void Exit(TObject*) { Form->edCode->SetFocus(); }
    } redirect{form};
    // This replaces the handler that logs edName's exit, which is why no such entry appears in the
    // final list.
    form->edName->SetOnExit(TNotifyEvent::Bind<&TRedirect::Exit>(&redirect));
    Take();
    // The request for btnOk starts edName's exit, whose handler moves the focus to edCode. The
    // original request must then give up and return false, or it would overwrite the handler's
    // choice.
    EXPECT_FALSE(TWidgetInput::FocusWanted(form->btnOk));
    EXPECT_TRUE(form->edCode->Focused());
    EXPECT_EQ(form->ActiveControl(), form->edCode);
    // Both edits are on tsFirst, so the page is neither left nor entered, and btnOk never gets an
    // enter event.
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"enter edCode"}));
}

TEST_F(Forms, KeyPreviewLetsTheFormSeeKeysFirst) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    form->edName->SetFocus();
    Take();
    UserInput::PressKey(VK_F2);
    // 113 is the code of VK_F2. With KeyPreview on, the form's handler is called before the
    // edit's.
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"form keydown 113", "edName keydown 113"}));
    // The form's handler consumes this key, so the edit logs nothing, and PressKey still reports
    // the key as handled.
    form->SwallowKey = VK_F5;
    EXPECT_TRUE(UserInput::PressKey(VK_F5));
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"form keydown 116"}));
    form->SetKeyPreview(false);
    UserInput::PressKey(VK_F2);
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"edName keydown 113"}));
}

TEST_F(Forms, EnterAndTabMoveThroughTheTabOrder) {
    auto* form = NewComponent<TfrmTestChild>(Application);
    form->Show();
    form->edName->SetFocus();
    UserInput::PressKey(VK_RETURN); // the form's OnKeyPress takes Enter as "next"
    EXPECT_TRUE(form->edCode->Focused());
    UserInput::PressKey(VK_TAB);
    EXPECT_TRUE(form->chkActive->Focused());
    UserInput::PressKey(VK_TAB, {ssShift});
    EXPECT_TRUE(form->edCode->Focused());
    // The hidden page's memo is skipped; after the check box come the buttons.
    form->chkActive->SetFocus();
    // From the last control on the page, Tab leaves the page control and goes on to the bottom
    // panel's buttons.
    UserInput::PressKey(VK_TAB);
    EXPECT_TRUE(form->btnOk->Focused());
    UserInput::PressKey(VK_TAB);
    EXPECT_TRUE(form->btnCancel->Focused());
    UserInput::PressKey(VK_TAB);
    // Past the last button the order wraps round to the page control, which is a tab stop in its
    // own right.
    EXPECT_TRUE(form->pgMain->Focused());
    // Typing reaches the focused edit.
    form->edCode->SetFocus();
    UserInput::Type("x1");
    EXPECT_EQ(form->edCode->Text(), "x1");
}

TEST_F(Forms, EnterClicksTheFocusedButtonAndEscTheCancelButton) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    form->btnOk->SetFocus();
    Take();
    UserInput::PressKey(VK_RETURN);
    // The form previews the Enter key (code 13) first, then the focused button turns it into a
    // click.
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"form keydown 13", "ok"}));
    form->edName->SetFocus();
    UserInput::PressKey(VK_ESCAPE);
    // Esc works from an edit as well: it triggers the Cancel button, which sets ModalResult even
    // though the form was shown non-modally.
    EXPECT_EQ(form->ModalResult(), mrCancel);
}

TEST_F(Forms, AcceleratorsFocusClickAndToggle) {
    auto* form = NewComponent<TfrmTestChild>(Application);
    form->Show();
    // Starts outside the page so that the accelerator has to move the focus itself.
    form->btnCancel->SetFocus();
    UserInput::PressKey('N', {ssAlt});
    EXPECT_TRUE(form->edName->Focused()) << "the label's FocusControl";
    Take();
    UserInput::PressKey('A', {ssAlt});
    EXPECT_TRUE(form->chkActive->Focused());
    EXPECT_TRUE(form->chkActive->Checked());
    UserInput::PressKey('G', {ssAlt});
    std::vector<AnsiString> log = Take();
    // Searched for rather than compared as a whole list, since the key presses and focus changes
    // add entries of their own. Alt+G comes last, so its click has to be the final entry.
    EXPECT_NE(std::find(log.begin(), log.end(), "click chkActive"), log.end());
    EXPECT_EQ(log.back(), "ok");
    // On a focused button a plain letter is an accelerator too.
    form->btnCancel->SetFocus();
    UserInput::Type("a");
    // The earlier Alt+A checked the box, so this second activation unchecks it.
    EXPECT_FALSE(form->chkActive->Checked());
}

TEST_F(Forms, OnChangingCanRefuseAPageChange) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    Take();
    form->AllowPageChange = false;
    // Stands in for the user picking the second tab. On refusal the result is false, the page
    // stays, and neither the show nor the change event fires.
    EXPECT_FALSE(TWidgetInput::ItemSelected(form->pgMain, 1));
    EXPECT_EQ(form->pgMain->ActivePage(), form->tsFirst);
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"changing"}));
    form->AllowPageChange = true;
    EXPECT_TRUE(TWidgetInput::ItemSelected(form->pgMain, 1));
    EXPECT_EQ(form->pgMain->ActivePage(), form->tsSecond);
    EXPECT_TRUE(form->tsSecond->Visible());
    EXPECT_FALSE(form->tsFirst->Visible());
    // The order matters to handlers: permission is asked first, the new page is shown next, and
    // the change is reported last.
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"changing", "show tsSecond", "change tsSecond"}));

    // A hidden tab does not count: the second visible tab is now the first page's.
    form->tsSecond->SetTabVisible(false);
    EXPECT_EQ(form->pgMain->ActivePage(), form->tsFirst);
    // Tab numbers count visible tabs only, unlike page indexes. With tsSecond hidden it has no
    // number (-1), tab 0 is tsFirst, and tab 1 maps to no page.
    EXPECT_EQ(form->tsSecond->TabIndex(), -1);
    EXPECT_EQ(form->pgMain->PageOfTab(0), form->tsFirst);
    EXPECT_EQ(form->pgMain->PageOfTab(1), nullptr);
    form->tsSecond->SetTabVisible(true);
    form->tsSecond->SetPageIndex(0);
    EXPECT_EQ(form->pgMain->PageOfTab(0), form->tsSecond);
}

TEST_F(Forms, PageChangeMovesAFocusInsideTheOldPage) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    form->edName->SetFocus();
    form->pgMain->SetActivePage(form->tsSecond);
    // The focused edit is on the page being hidden, so the focus moves to a control on the new
    // page instead of staying on an invisible one.
    EXPECT_TRUE(form->memNotes->Focused());
    UserInput::PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(form->pgMain->ActivePage(), form->tsFirst);
    EXPECT_TRUE(form->edName->Focused());
}

TEST_F(Forms, MessageDialogsAreAnsweredByTheResponderAndReadBack) {
    // Queued beforehand because MessageDlg does not return until the dialog has been answered.
    Headless().PushAnswer(mrYes);
    EXPECT_EQ(MessageDlg("删除方案吗?", mtConfirmation, {mbYes, mbNo}), mrYes);
    ASSERT_EQ(Headless().Shown().size(), 1u);
    // This reference is read only until the next dialog is recorded, so it does not depend on
    // entries keeping their place as the list grows.
    const TShownModal& shown = Headless().Shown()[0];
    EXPECT_TRUE(shown.IsMessageDialog);
    EXPECT_EQ(shown.DlgType, mtConfirmation);
    EXPECT_EQ(shown.Caption, "Confirm");
    EXPECT_EQ(shown.Text, "删除方案吗?");
    ASSERT_EQ(shown.Buttons.size(), 2u);
    EXPECT_EQ(shown.Buttons[0].Name, "Yes");
    EXPECT_EQ(shown.Buttons[0].Caption, "&Yes");
    EXPECT_EQ(shown.Buttons[1].ModalResult, mrNo);
    EXPECT_TRUE(shown.Scripted);
    EXPECT_EQ(Screen->FormCount(), 0) << "MessageDlg frees its dialog";

    // Re-captioned before showing; nobody answers: the Cancel equivalent (No) is taken.
    TForm* dialog = CreateMessageDialog("继续?", mtWarning, {mbYes, mbNo, mbCancel});
    // Buttons are found by a name fixed by their kind, so changing the caption does not affect the
    // lookup.
    static_cast<TButton*>(dialog->FindComponent("Yes"))->SetCaption("是");
    dialog->Font()->SetName("SimSun");
    dialog->Font()->SetCharset(GB2312_CHARSET);
    // With no queued answer the dialog's own Cancel button decides. The later Yes/No dialog has
    // none, so there the result falls back to mrNo.
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // Unlike MessageDlg, CreateMessageDialog leaves the dialog to its caller, who must free it.
    dialog->Free();
    const TShownModal& second = Headless().Shown()[1];
    EXPECT_EQ(second.Caption, "Warning");
    EXPECT_EQ(second.Buttons[0].Caption, "是");
    EXPECT_EQ(second.FontName, "SimSun");
    EXPECT_EQ(second.FontCharset, GB2312_CHARSET);
    EXPECT_FALSE(second.Scripted);
    EXPECT_EQ(MessageDlg("?", mtError, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(Headless().Shown()[2].Caption, "Error");
}

TEST_F(Forms, MessageDialogsChooseTheirDefaultAndCancelButtons) {
    // Each row pairs a button set with the names expected for its default and cancel buttons. OK
    // is preferred to Yes as default, as {Yes, OK, No} shows. For cancelling, Cancel goes before
    // No, and a lone OK serves both roles.
    const struct {
        TMsgDlgButtons Buttons;
        const char* Default;
        const char* Cancel;
    } cases[] = {
        {{mbOK}, "OK", "OK"},
        {{mbOK, mbCancel}, "OK", "Cancel"},
        {{mbYes, mbNo}, "Yes", "No"},
        {{mbYes, mbNo, mbCancel}, "Yes", "Cancel"},
        {{mbYes, mbOK, mbNo}, "OK", "No"},
        {{mbAbort, mbRetry, mbIgnore}, "Retry", ""},
        {{mbRetry, mbCancel}, "Retry", "Cancel"},
        {{mbIgnore}, "", ""},
    };
    for (const auto& c : cases) {
        TForm* dialog = CreateMessageDialog("?", mtWarning, c.Buttons);
        // Names are appended rather than assigned, so two default buttons would give a joined
        // string such as "OKYes" and fail the comparison.
        AnsiString defaults, cancels;
        for (int i = 0; i < dialog->ComponentCount(); ++i)
            if (auto* button = dynamic_cast<TButton*>(dialog->Components(i))) {
                if (button->Default()) defaults += button->Name();
                if (button->Cancel()) cancels += button->Name();
            }
        EXPECT_EQ(defaults, c.Default) << SetToString(TypeInfo<TMsgDlgButtons>(), c.Buttons.Bits());
        EXPECT_EQ(cancels, c.Cancel) << SetToString(TypeInfo<TMsgDlgButtons>(), c.Buttons.Bits());
        dialog->Free();
    }
}

TEST_F(Forms, MessageDialogsLeaveRoomForTheIconOfTheirKind) {
    for (TMsgDlgType type : {mtWarning, mtError, mtInformation, mtConfirmation, mtCustom}) {
        auto* dialog = static_cast<TMessageForm*>(CreateMessageDialog("一行", type, {mbOK}));
        auto* message = static_cast<TLabel*>(dialog->FindComponent("Message"));
        auto* ok = static_cast<TButton*>(dialog->FindComponent("OK"));
        if (type == mtCustom) {
            EXPECT_TRUE(dialog->IconRect().Empty());
            EXPECT_EQ(message->Left(), 16);
        } else {
            EXPECT_EQ(dialog->IconRect(), Bounds(16, 16, 32, 32)) << type;
            // The text starts after the margin, the icon and a gap: 16 + 32 + 16 = 64. Without an
            // icon it starts at the margin, 16.
            EXPECT_EQ(message->Left(), 64) << type;
            // The icon ends at 16 + 32 = 48, so the button may start no higher than 64, even
            // though the text is a single line.
            EXPECT_GE(ok->Top(), dialog->IconRect().Bottom + 16) << "buttons below the icon";
        }
        EXPECT_GE(dialog->ClientWidth(), message->Left() + message->Width() + 16);
        dialog->Free();
    }
    // Through the widget set's message dialog call, recorded as such.
    MessageDlg("一行", mtInformation, {mbOK});
    // The dialogs in the loop were created but never shown, so this is the first one recorded.
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_TRUE(Headless().Shown()[0].IsMessageDialog);
}

TEST_F(Forms, AModalLoopTakesNoPartInTheFileStatusBatchAroundIt) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    // Starts at a nonzero value so that the 0 expected later proves the responder really ran.
    unsigned long long during = 1;
    Headless().SetResponder([&](TCustomForm&) {
        during = StampBatchNumber();
        return mrOk;
    });
    // Keeps a batch open until the end of the test. Inside the modal loop the batch number must
    // read 0, and afterwards the same number must be back, meaning the outer batch was resumed
    // rather than replaced.
    const TStampBatch batch;
    const unsigned long long number = StampBatchNumber();
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(StampBatchNumber(), number);
    form->Free();
}

TEST_F(Forms, AModalFormRunsUntilItsModalResultIsSet) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    Headless().SetResponder([](TCustomForm& shown) {
        EXPECT_TRUE(shown.IsModal());
        EXPECT_TRUE(shown.Visible());
        UserInput::PressKey(VK_ESCAPE); // the Cancel button
        // Returning mrNone supplies no answer, so the loop ends through the ModalResult that Esc
        // has just set on the form.
        return mrNone;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(form->Visible());
    // ShowModal refuses a form that is already visible.
    EXPECT_THROW(([&] {
                     form->Show();
                     form->ShowModal();
                 }()),
                 EInvalidOperation);
    // Hidden again so that the next ShowModal gets past the visibility check and fails because of
    // CloseAction instead.
    form->Hide();

    // A form that refuses to close does not hang the test.
    form->CloseAction = caNone;
    Headless().SetResponder([](TCustomForm&) { return mrOk; });
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
    // The form must be taken off the screen even when ShowModal leaves by an exception.
    EXPECT_FALSE(form->Visible());
}

TEST_F(Forms, APostedReleaseFreesTheFormAfterItsHandlerOnce) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    form->CloseAction = caFree;
    Take();
    // caFree only posts the release, because the form's own close handler is still on the call
    // stack. The form is therefore still listed until messages are processed.
    TWidgetInput::CloseRequested(form);
    EXPECT_EQ(Screen->FormCount(), 1) << "not freed inside its own handler";
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"close"}));
    Application->ProcessMessages();
    EXPECT_EQ(Screen->FormCount(), 0);
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"destroy frmTestBase"}));
    // By now the form pointer is dangling, so only Screen and EventLog are consulted. A second
    // pass must find no further release to carry out.
    Application->ProcessMessages();
    EXPECT_TRUE(EventLog.empty());
}

TEST_F(Forms, APostedCloseFreesTheFormInOneProcessMessages) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    form->CloseAction = caFree;
    Take();
    PostMessage(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(Screen->FormCount(), 1);
    Application->ProcessMessages(); // the close, then the release it posts
    EXPECT_EQ(Screen->FormCount(), 0);
    // Nothing addressed to the destroyed form may be left in the queue.
    EXPECT_EQ(Application->QueuedMessages(), 0);
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"close", "destroy frmTestBase"}));
    Application->ProcessMessages();
    EXPECT_TRUE(EventLog.empty());
}

TEST_F(Forms, AFreedFormFiresOnDestroyOnceAndHidesFirst) {
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    Take();
    form->Free();
    // Free skips the close handler, so the log holds no "close" entry.
    EXPECT_EQ(Take(), (std::vector<AnsiString>{"destroy frmTestBase"}));
    EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

TEST_F(Forms, ExceptionsLeavingHandlersReachHandleException) {
    Application->SetTitle("测试");
    auto* form = NewComponent<TfrmTestBase>(Application);
    form->Show();
    form->ThrowOnOk = true;
    TWidgetInput::Clicked(form->btnOk);
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Headless().Shown()[0].DlgType, mtError);
    // The dialog adds a full stop to the message, whereas an OnException handler receives the bare
    // "boom". The caption is the application title set above.
    EXPECT_EQ(Headless().Shown()[0].Text, "boom.");
    EXPECT_EQ(Headless().Shown()[0].Caption, "测试");

    // From the posted-message queue, through OnException when assigned.
    struct TCatcher {
        std::vector<AnsiString> Seen;
        void Handle(TObject* sender, Exception& e) { Seen.push_back(e.Message()); }
    } catcher;
    Application->SetOnException(TExceptionEvent::Bind<&TCatcher::Handle>(&catcher));
    // A press and a release inside the button together make one click, whose handler then throws
    // from within ProcessMessages.
    PostMessage(form->btnOk->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 3));
    PostMessage(form->btnOk->Handle(), WM_LBUTTONUP, 0, MakeLParam(3, 3));
    Application->ProcessMessages();
    EXPECT_EQ(catcher.Seen, (std::vector<AnsiString>{"boom"}));

    // EAbort is silent.
    struct TAborter {
        void Click(TObject*) { throw EAbort("quiet"); }
    } aborter;
    form->btnOk->SetOnClick(TNotifyEvent::Bind<&TAborter::Click>(&aborter));
    TWidgetInput::Clicked(form->btnOk);
    // Both counts stay at 1: the abort reached neither the OnException handler nor a dialog.
    EXPECT_EQ(catcher.Seen.size(), 1u);
    EXPECT_EQ(Headless().Shown().size(), 1u);
}

TEST_F(Forms, AnOnCreateExceptionIsShownAndTheFormStillMade) {
    struct TThrower {
        void Create(TObject*) { throw Exception("create failed"); }
    } thrower;
    TForm* form = NewComponent<TForm>(Application);
    form->SetOnCreate(TNotifyEvent::Bind<&TThrower::Create>(&thrower));
    // OnCreate runs in AfterConstruction: run it again the way creation does.
    form->AfterConstruction();
    // Getting this far already shows that the exception did not escape from AfterConstruction.
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Headless().Shown()[0].Text, "create failed.");
}

TEST_F(Forms, ScreenListsFormsAndTheirActivation) {
    auto* a = NewComponent<TfrmTestBase>(Application);
    auto* b = NewComponent<TfrmTestChild>(Application);
    EXPECT_EQ(a->Name(), "frmTestBase");
    EXPECT_EQ(Screen->FormCount(), 2);
    EXPECT_EQ(Screen->Forms(1), b);
    a->Show();
    b->Show();
    EXPECT_EQ(Screen->ActiveForm(), b);
    EXPECT_FALSE(a->Active());
    b->Hide();
    // Hiding the active form hands activation back to the other visible form.
    EXPECT_EQ(Screen->ActiveForm(), a);
    auto* again = NewComponent<TfrmTestBase>(Application);
    EXPECT_EQ(again->Name(), "frmTestBase_1") << "a second instance gets a name of its own";
    EXPECT_EQ(Screen->Width(), 1024);
    EXPECT_EQ(Screen->PixelsPerInch(), 96);
}

} // namespace
