// Coded messages of the job form: texts from the manager's catalogue, the dialog they appear in
// (kind, buttons, captions, font) and the two message logs.
#include <gtest/gtest.h>

#include "Edition.h"
#include "platform/vcl/UserInput.h"
#include "tests/framework/GeneTest.h"

namespace {
// Puts the job form's message calls to the test against a small catalogue in State and compares
// the dialogs and the two logs they leave. A test creates the form with NewForm, calls
// ShowMessageByID, ShowCodedMessage or RecordError, then reads Dialogs(), MessageCodes() and
// MessageTexts(). The parameterised suites build on this fixture and run one body over a table of
// cases. Configure has to come before NewForm, while a removed manager or failing lookups are set
// on the finished form.
class MessagesTest : public TGeneTest {
protected:
    void SetUp() override {
        // The catalogue is assigned after the base set-up, so nothing done there can replace these
        // entries.
        TGeneTest::SetUp();
        // A key is the type letter joined to the six digits: the message E;000038 finds E000038.
        // The %d of W000010 cannot be filled by a text argument, and R200235 has two places for
        // cases that pass none, ten or eleven arguments.
        State.Catalogue = {{"E000038", "launch array too short"},
                           {"I000004", "job %s submitted"},
                           {"W000010", "%d rows"},
                           {"E000030", "cannot fill: %s"},
                           {"I000011", "reason"},
                           {"Q000001", "replace %s?"},
                           {"R200235", "plain %s %s"}};
    }
};

struct TLetterCase {
    const char* Letter;
    TMsgDlgType Kind;
    std::vector<AnsiString> ById; // the default buttons of ShowMessageByID
};

// WithParamInterface adds just the parameter. The ::testing::Test base already comes through
// MessagesTest, and TestWithParam would bring in a second one.
class MessageLetterTest : public MessagesTest, public ::testing::WithParamInterface<TLetterCase> {};

// Sends the same letter and number down both ways, so dialogs[0] comes from ShowMessageByID and
// dialogs[1] from ShowCodedMessage. Of the keys used, only Q000001 is in the catalogue; the other
// letters show that kind and buttons do not depend on an entry being found.
TEST_P(MessageLetterTest, KindAndButtonsFollowTheTypeLetter) {
    TfrmGeneProbe* form = NewForm();
    form->SetCaption("Window caption");
    form->ShowMessageByID(GetParam().Letter, "000001", {"x"});
    form->ShowCodedMessage(AnsiString(GetParam().Letter) + ";000001;x");
    const auto dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    for (const TShownModal& shown : dialogs) {
        EXPECT_EQ(shown.DlgType, GetParam().Kind);
        EXPECT_EQ(shown.Caption, "Window caption");
        EXPECT_EQ(shown.FontName, "SimSun");
        EXPECT_EQ(shown.FontCharset, GB2312_CHARSET);
    }
    EXPECT_EQ(ButtonNames(dialogs[0]), GetParam().ById);
    EXPECT_EQ(ButtonNames(dialogs[1]), std::vector<AnsiString>{"OK"}) << "coded messages have OK only";
}

// R and Z end alike, in a custom dialog with OK. The letter doubles as the test's name, so it has
// to be alphanumeric and unique in this table.
INSTANTIATE_TEST_SUITE_P(
    Letters, MessageLetterTest,
    ::testing::Values(TLetterCase{"C", mtWarning, {"OK", "Cancel"}}, TLetterCase{"D", mtWarning, {"Yes", "No", "Cancel"}},
                      TLetterCase{"E", mtError, {"OK"}}, TLetterCase{"I", mtInformation, {"OK"}},
                      TLetterCase{"Q", mtConfirmation, {"OK", "Cancel"}}, TLetterCase{"W", mtWarning, {"OK", "Cancel"}},
                      TLetterCase{"R", mtCustom, {"OK"}}, TLetterCase{"Z", mtCustom, {"OK"}}),
    [](const auto& info) { return std::string(info.param.Letter); });

TEST_F(MessagesTest, ButtonsAreCaptionedAndTheAnswerComesBack) {
    TfrmGeneProbe* form = NewForm();
    // The answer is queued before the call, because the call shows the dialog and returns that
    // answer.
    Headless().PushAnswer(mrNo);
    EXPECT_EQ(form->ShowMessageByID("D", "000001", {}), mrNo);
    Headless().PushAnswer(mrYes);
    // By default Q offers OK and Cancel; the fourth argument replaces that set.
    EXPECT_EQ(form->ShowMessageByID("Q", "000001", {"scheme"}, {mbYes, mbNo}), mrYes);
    const auto dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    std::vector<AnsiString> captions;
    for (const TShownButton& b : dialogs[0].Buttons)
        captions.push_back(b.Caption);
    EXPECT_EQ(captions, (std::vector<AnsiString>{"是(&Y)", "否(&N)", "取消"}));
    EXPECT_EQ(ButtonNames(dialogs[1]), (std::vector<AnsiString>{"Yes", "No"})) << "the caller's buttons";
    EXPECT_EQ(dialogs[1].Text, "replace scheme?");
}

TEST_F(MessagesTest, AnEnglishInterfaceKeepsTheDialogsOwnButtonCaptions) {
    // The code page is configured before the form is created, so the form starts with the English
    // interface.
    Configure("437");
    TfrmGeneProbe* form = NewForm();
    form->ShowMessageByID("E", "000038", {});
    ASSERT_EQ(Dialogs().size(), 1u);
    ASSERT_EQ(Dialogs()[0].Buttons.size(), 1u);
    EXPECT_NE(Dialogs()[0].Buttons[0].Caption, "确定");
}

// Each case: calls in order ("code:" ShowCodedMessage, "error:" RecordError), then the logs and
// the texts shown.
struct TLogCase {
    const char* Name;
    std::vector<AnsiString> Calls;
    // Expected code log. Each code is followed by "; " and repeats are kept; RecordError enters
    // its text under E;-1.
    const char* Codes;
    // Expected text log. A text that the log already contains, even inside a longer one, is not
    // added again.
    const char* Texts;
    std::vector<AnsiString> Shown;
};

class MessageLogTest : public MessagesTest, public ::testing::WithParamInterface<TLogCase> {};

TEST_P(MessageLogTest, LogsAsTheCallsLeaveThem) {
    TfrmGeneProbe* form = NewForm();
    for (const AnsiString& call : GetParam().Calls) {
        // Cuts at the first colon only, so the argument keeps its semicolons; "code:" alone gives
        // the empty argument that empties both logs.
        const AnsiString argument = call.substr(call.find(':') + 1);
        if (call.starts_with("code:"))
            form->ShowCodedMessage(argument);
        else
            form->RecordError(argument);
    }
    EXPECT_EQ(form->MessageCodes(), GetParam().Codes);
    EXPECT_EQ(form->MessageTexts(), GetParam().Texts);
    std::vector<AnsiString> shown;
    for (const TShownModal& dialog : Dialogs())
        shown.push_back(dialog.Text);
    EXPECT_EQ(shown, GetParam().Shown);
}

// A minus before the number logs the message without a dialog, as in I;-000004;J0042. When
// arguments do not fit the places, the raw text is kept and the arguments follow after \r, each
// closed by a semicolon: W;000010;many gives "%d rows\rmany;", and the log adds its own "; ". Ten
// arguments are the limit; an eleventh adds an E;-1 entry whose text stands before the message's
// own. A missing argument prints as nothing, and a code with no usable number is logged but not
// shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageLogTest,
    ::testing::Values(
        TLogCase{"RecordOnly", {"code:I;-000004;J0042"}, "I;-000004;J0042; ", "job J0042 submitted; ", {}},
        TLogCase{"TwiceCodedOnceTexted",
                 {"code:E;000038", "code:E;000038"},
                 "E;000038; E;000038; ",
                 "launch array too short; ",
                 {"launch array too short", "launch array too short"}},
        TLogCase{"EmptyCodeEmptiesBoth", {"code:E;000038", "error:lost", "code:"}, "", "", {"launch array too short"}},
        TLogCase{"EmptyErrorEmptiesBoth", {"code:I;-000004;1", "error:   "}, "", "", {}},
        TLogCase{"ErrorsTrimmedAndOnce", {"error:  no server  ", "error:no server"}, "E;-1; E;-1; ", "no server; ", {}},
        TLogCase{"TextAlreadyInsideAnother", {"error:disk full again", "error:disk full"}, "E;-1; E;-1; ",
                 "disk full again; ", {}},
        TLogCase{"EmptyRemainderIsOneArgument", {"code:I;000004;"}, "I;000004;; ", "job  submitted; ", {"job  submitted"}},
        TLogCase{"PlacesThatDoNotMatch", {"code:W;000010;many"}, "W;000010;many; ", "%d rows\rmany;; ",
                 {"%d rows\rmany;"}},
        TLogCase{"NumberNotNumeric", {"code:E;abc"}, "E;abc; ", "text Ebc; ", {}},
        TLogCase{"NoNumber", {"code:E"}, "E; ", "text E; ", {}},
        TLogCase{"ElevenArgumentsAreACallerError",
                 {"code:R;200235;1;2;3;4;5;6;7;8;9;10;11"},
                 "R;200235;1;2;3;4;5;6;7;8;9;10;11; E;-1; ",
                 "More than ten message arguments: R;200235;1;2;3;4;5;6;7;8;9;10;11; "
                 "plain %s %s\r1;2;3;4;5;6;7;8;9;10;11;; ",
                 {"plain %s %s\r1;2;3;4;5;6;7;8;9;10;11;"}},
        TLogCase{"TenArgumentsFill", {"code:R;200235;a;b;c;d;e;f;g;h;i;j"}, "R;200235;a;b;c;d;e;f;g;h;i;j; ",
                 "plain a b; ", {"plain a b"}},
        TLogCase{"MissingArgumentsPrintAsNothing", {"code:R;200235"}, "R;200235; ", "plain  ; ", {"plain  "}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MessagesTest, WithoutAManagerTheTextNamesTypeAndNumber) {
    TfrmGeneProbe* form = NewForm();
    // An empty Variant takes the manager away after the start, so the text has to be made from the
    // letter and number alone.
    form->SetManager(Variant());
    form->ShowCodedMessage("E;000005");
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, "Can not Get Message\rType= E, ID= 000005 ");
}

TEST_F(MessagesTest, AFailingCatalogueIsCaughtByCodedMessagesOnly) {
    TfrmGeneProbe* form = NewForm();
    // Switched on once the form exists, so the lookups that fail are those of the two calls below.
    State.FailLookups = true;
    form->ShowCodedMessage("E;000005;x;y");
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, "\rx;y;") << "nothing looked up, then the arguments";
    // The same failure leaves ShowMessageByID as an exception, so its callers have to be ready for
    // one.
    EXPECT_THROW(form->ShowMessageByID("E", "000005", {}), Exception);
}

TEST_F(MessagesTest, FormatPlacesThatDoNotMatchRaiseFromShowMessageByID) {
    TfrmGeneProbe* form = NewForm();
    // The text "many" cannot fill %d. The coded way falls back to raw text plus arguments; this
    // way raises before a dialog appears.
    EXPECT_THROW(form->ShowMessageByID("W", "000010", {"many"}), EConvertError);
    EXPECT_TRUE(Dialogs().empty());
}

// The user is leaving through Cancel: checks that fire on the way stay silent (the 7.0 edition
// still records and shows).
TEST_F(MessagesTest, WhileCancelHasTheFocus) {
    TfrmGeneProbe* form = NewForm();
    form->Show();
    form->btnCancel->SetFocus();
    // Without the focus on Cancel the silence checked below would prove nothing.
    ASSERT_EQ(form->ActiveControl(), form->btnCancel);
    form->ShowCodedMessage("E;000005");
    form->RecordError("gone");
    if (KrEdition70) {
        // Both calls are logged, but there is one dialog, because RecordError does not show its
        // text.
        EXPECT_EQ(form->MessageCodes(), "E;000005; E;-1; ");
        EXPECT_EQ(Dialogs().size(), 1u);
    } else {
        EXPECT_EQ(form->MessageCodes(), "");
        EXPECT_EQ(form->MessageTexts(), "");
        EXPECT_TRUE(Dialogs().empty());
    }
}

// After a dialog the focused control gets a left-button-up, so that a capture begun before the
// dialog ends.
TEST_F(MessagesTest, AfterTheDialogTheFocusedControlGetsALeftButtonUp) {
    TfrmGeneProbe* form = NewForm();
    form->Show();
    // The page holding the print date is brought to the front first, since a control on a hidden
    // page cannot take the focus.
    form->pgOption->SetActivePage(form->tsOption2);
    form->edPrintDate->SetFocus();
    int ups = 0;
    struct TUps {
        int* Count;
        // The comparison adds 1 for the left button and 0 for another one.
        void Up(TObject*, TMouseButton button, TShiftState, int, int) { *Count += button == mbLeft; }
    } counter{&ups};
    form->edPrintDate->SetOnMouseUp(TMouseEvent::Bind<&TUps::Up>(&counter));
    form->ShowCodedMessage("I;000004;1");
    EXPECT_EQ(ups, 0) << "posted, not sent";
    // Pumping the queue delivers the posted button-up to the edit.
    Application->ProcessMessages();
    EXPECT_EQ(ups, 1);
}

// A message shown while the user leaves a control: after an error the focus is on the control that
// last had it; after a warning or a note the focus goes where the user sent it.
struct TFocusBackCase {
    const char* Code;
    bool Back;
};

class FocusBackTest : public MessagesTest, public ::testing::WithParamInterface<TFocusBackCase> {};

TEST_P(FocusBackTest, ShownWhileLeavingAControl) {
    TfrmGeneProbe* form = NewForm(false);
    auto* edChecked = NewComponent<TEdit>(form);
    edChecked->SetName("edChecked");
    // The edits join the page in this order, which makes edChecked come before edNext when Tab is
    // pressed.
    edChecked->SetParent(form->tsOption1);
    auto* edNext = NewComponent<TEdit>(form);
    edNext->SetName("edNext");
    edNext->SetParent(form->tsOption1);
    struct TCheck {
        TfrmGeneProbe* Form;
        AnsiString Code;
        // Runs as the exit handler, so the dialog opens in the middle of the focus change.
        void Exit(TObject*) { Form->ShowCodedMessage(Code); }
    } check{form, GetParam().Code};
    edChecked->SetOnExit(TNotifyEvent::Bind<&TCheck::Exit>(&check));
    // The launch follows the two edits, so the form starts with them in place.
    ASSERT_TRUE(form->InitFromLaunchParams(Launch()));
    form->Show();
    ASSERT_EQ(UserInput::FocusedControl(), edChecked);
    UserInput::PressKey(VK_TAB);
    // Exactly one dialog: putting the focus back must not set off the exit check a second time.
    EXPECT_EQ(Dialogs().size(), 1u);
    if (GetParam().Back) {
        // Compared with the form's own record of the last focused control, which is what an error
        // returns to.
        EXPECT_EQ(UserInput::FocusedControl(), form->LastFocused());
    } else {
        EXPECT_EQ(UserInput::FocusedControl(), edNext);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FocusBackTest,
                         ::testing::Values(TFocusBackCase{"E;000038", true}, TFocusBackCase{"W;000010;1", false},
                                           TFocusBackCase{"I;000004;1", false}));

TEST_F(MessagesTest, ConversionsGoThroughTheConverter) {
    // Code page 950 is Traditional Chinese, so a GB text has to change on its way to the
    // interface.
    Configure("950", "950");
    TfrmGeneProbe* form = NewForm();
    const AnsiString gb = "销售";
    const AnsiString big5 = VarToStr(form->ConvertUIText(gb));
    EXPECT_NE(big5, gb);
    // Expected values come from the form's converter, which pins the direction: server text goes
    // through DBToUI and text for the server through UIToDB.
    EXPECT_EQ(VarToStr(form->ConvertServerText(gb)), VarToStr(form->KrConverter->DBToUI(gb)));
    EXPECT_EQ(VarToStr(form->ConvertForServer(gb)), VarToStr(form->KrConverter->UIToDB(gb)));
}
} // namespace
