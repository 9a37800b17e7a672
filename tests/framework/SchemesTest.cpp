// Condition schemes end to end: windows of MERX52 with the suite's real work-center manager and
// application server of a demo installation, the server once in process ("127.0.0.1") and once
// inside kr-appserver over loopback. A scheme saved in one window is listed, opened, renamed and
// deleted in another.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/com/ComObj.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/CodePage.h"
#include "suite/data/DemoInstall.h"
#include "tests/framework/GeneTest.h"
#include "tests/suite/appserver/AppServerProcess.h"

namespace {
namespace fs = std::filesystem;

// Converts a UTF-16 literal to the bytes of code page 936, the UI code page written to the client
// configuration below. A Chinese character takes two bytes there, so lengths count bytes: ten
// characters make 20.
AnsiString Gb(const char16_t* text) {
    return WideCharToMultiByte(936, text);
}

// A program window with one control of every kind a scheme stores.
class TfrmSchemeProbe : public TfrmGeneProbe {
    KR_CLASS(TfrmSchemeProbe, TfrmGeneProbe)
public:
    using TfrmGeneProbe::TfrmGeneProbe;
    // The base controls are built first, then the probe's own. The names given here are what the
    // entries of Props refer to, so renaming a control means changing that list as well. The combo
    // box gets three items so that index 2, saved by Fill, exists in a second window too.
    void AfterConstruction() override {
        TfrmGeneProbe::AfterConstruction();
        edName = Add<TEdit>("edName");
        ckFlag = Add<TCheckBox>("ckFlag");
        cboKind = Add<TComboBox>("cboKind");
        cboKind->Items()->Add("one");
        cboKind->Items()->Add("two");
        cboKind->Items()->Add("three");
        spDates = Add<TSelectPanel>("spDates");
        spList = Add<TSelectPanel>("spList");
        // A discrete panel holds a list of rows, which Fill adds. spDates keeps its own style and
        // is used through its begin and end edits.
        spList->SetStyle(sp_Discrete);
    }
    // The date fields are named after the base has set itself up. Both get a date rule in Fill;
    // for a panel such as spDates the rule covers the begin and the end of the range.
    void InitProgram() override {
        TfrmGeneProbe::InitProgram();
        SetDateFields("edPrintDate,spDates");
    }
    // This name selects the server object on both paths, in process as well as over the socket.
    void ConfigureConnection(TSocketConnection* connection) override {
        connection->SetServerName("ReportCounterS.dmReportCounter");
    }
    // Leaves a mark in Calls, by which a test sees that opening a scheme came as far as this hook.
    bool AfterSchemeOpened() override {
        Calls.push_back("opened");
        return true;
    }
    // The window is passed as owner and the page tsOption1 becomes the parent. The fields below
    // keep plain pointers and free nothing.
    template <class C> C* Add(const char* name) {
        auto* c = NewComponent<C>(this);
        c->SetName(name);
        c->SetParent(tsOption1);
        return c;
    }
    TEdit* edName = nullptr;
    TCheckBox* ckFlag = nullptr;
    TComboBox* cboKind = nullptr;
    TSelectPanel* spDates = nullptr;
    TSelectPanel* spList = nullptr;
};

// Entries of the form control.property, each ended by a semicolon. They mix text, check state,
// integer, item index and panel values. edGone is no control the probe adds, and the first test
// still expects the open to pass without a dialog.
const char* const Props = "edName.Text;ckFlag.Checked;edName.Tag;cboKind.ItemIndex;edGone.Text;"
                          "edPrintDate.Text;spDates.style;spList.style;";

enum class TPath { InProcess, Loopback };

class SchemesTest : public ::testing::TestWithParam<TPath> {
protected:
    // Runs once for the tests of both paths, so they share one installation and one database. The
    // registry variable has to be set before a test creates its first window.
    static void SetUpTestSuite() {
        Folder = NewTestFolder("schemes");
        // LayOutDemo answers an error text, and the empty string means success. A failure returns
        // here, before the environment points to an incomplete installation.
        ASSERT_EQ(LayOutDemo({Folder + "/installation", std::string(KR_BINARY_DIR) + "/bin", false}), "");
        setenv("KRV_REGISTRY", DemoRegistryFile(Folder + "/installation").c_str(), 1);
        GetACP();
    }
    // The folder goes after the last test and not in TearDown, because the later tests still work
    // on the same installation.
    static void TearDownTestSuite() { fs::remove_all(Folder); }
    // The widget set is reset first, so that Dialogs() counts from zero in each test. The server
    // has to run before the configuration is written, since its port is known only then, and the
    // configuration has to be there before Window() launches a form.
    void SetUp() override {
        HeadlessWidgetSet()->Reset();
        std::string address = "127.0.0.1";
        // On the in-process path no server is started here, and 211 merely goes into the
        // configuration.
        int port = 211;
        if (GetParam() == TPath::Loopback) {
            TStoreConfig db;
            db.Database = Folder + "/installation/Server/suite.db";
            // A missing database stops the test here, before a server process is started on it.
            ASSERT_TRUE(fs::exists(db.Database.c_str()));
            Server = std::make_unique<TAppServerProcess>(NewTestFolder("schemes-server"), db);
            ASSERT_TRUE(Server->Start()) << Server->Output();
            address = "localhost";
            port = Server->Port();
        }
        std::ofstream(Folder + "/installation/Client/SchedraC.ini", std::ios::trunc)
            << "[Server Information]\r\nComputerName=" << address << "\r\nServerPort=" << port
            << "\r\n\r\n[CodePage]\r\nUICodePage=936\r\nDBCodePage=936\r\n";
    }
    // The order matters: windows go first and pending messages are worked off while the server
    // still runs, and the server stops last. Server is null on the in-process path and after the
    // test that kills it.
    void TearDown() override {
        for (auto& form : Forms) form.reset();
        Application->ProcessMessages();
        HeadlessWidgetSet()->Reset();
        if (Server) Server->Stop();
    }
    // A shown window of MERX52C.dll for user, with the manager the host would hand it.
    // Each test and path has users of its own in the shared suite database.
    static AnsiString User(int n = 1) {
        // The name is built from the path's letter, six characters of the test name and n: the
        // first test gives "PASchem1" in process and "LASchem1" over loopback. Tests added later
        // must differ in their first six characters, or they will see each other's schemes.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return AnsiString(GetParam() == TPath::InProcess ? "P" : "L") + AnsiString(test->name()).substr(0, 6) +
               std::to_string(n);
    }
    // The form enters Forms before anything can fail, so TearDown frees it in any case. The
    // manager must be set before the launch, which reads from it. The launch is checked with
    // EXPECT because a function that returns a value cannot use the fatal ASSERT macros.
    TfrmSchemeProbe* Window(const AnsiString& user = User()) {
        auto* form = NewComponent<TfrmSchemeProbe>(nullptr);
        Forms.emplace_back(form);
        form->SetModulePath("/opt/krv/MERX52C.dll");
        form->SetManager(CreateOleObject("VexaWorkCenter.Manager"));
        EXPECT_TRUE(form->InitFromLaunchParams(VarArrayOf({user, "KRV", "KRV", 0, "extra"}))) << form->MessageTexts();
        form->Show();
        return form;
    }
    // Captions come in list order, so comparing with a vector checks the sorting as well as the
    // content.
    static std::vector<AnsiString> Names(TfrmBaseGene* form) {
        std::vector<AnsiString> names;
        TListItems* items = form->lstCondition->Items();
        for (int i = 0; i < items->Count(); ++i) names.push_back(items->Item(i)->Caption());
        return names;
    }
    // Answers the first item with this caption, or null when there is none. The pointer belongs to
    // the list, so look the item up again after a reload.
    static TListItem* Item(TfrmBaseGene* form, const AnsiString& caption) {
        TListItems* items = form->lstCondition->Items();
        for (int i = 0; i < items->Count(); ++i)
            if (items->Item(i)->Caption() == caption) return items->Item(i);
        return nullptr;
    }
    // Leaves out shown windows that are not message dialogs. The record grows during a test, which
    // is why the expected sizes below run 1, 2, 3 and the newest dialog has the highest index.
    static std::vector<TShownModal> Dialogs() {
        std::vector<TShownModal> dialogs;
        for (const TShownModal& shown : HeadlessWidgetSet()->Shown())
            if (shown.IsMessageDialog) dialogs.push_back(shown);
        return dialogs;
    }
    // The window's values, saved under name with a date rule for each date field.
    static void Fill(TfrmSchemeProbe* form) {
        // Two double-byte characters, so the text also has to survive the way through the database
        // in its code page.
        form->edName->SetText(Gb(u"甲乙"));
        form->edName->SetTag(42);
        form->ckFlag->SetChecked(true);
        form->cboKind->SetItemIndex(2);
        form->edPrintDate->SetText("2024/02/29");
        form->spDates->BeginEdit()->SetText("2024/01/01");
        form->spDates->EndEdit()->SetText("2024/01/31");
        form->spList->AddRow({"A01", "first"});
        form->spList->AddRow({"B02", "second"});
        TStringList* rules = form->SchemeDateRules();
        // Only the two rules below are to be saved, whatever the list held before.
        rules->Clear();
        // Character 3 separates the parts. Before a digit it is written \003, because an octal
        // escape takes up to three digits and "\30" would be a different character. This rule, N
        // with zeros, leaves the date alone: 2024/02/29 is expected back unchanged.
        rules->Add("1\3edPrintDate\3N\0030\0030\0030\0030");
        // The end of the range moves to the last day of the month after its own.
        rules->Add("0\3spDates\3N\0030\0030\0030\0030\3Y\0031\0031\0032\0030");
    }

    // Static, because SetUpTestSuite fills it before a fixture object exists and the tests of both
    // paths read it.
    static inline std::string Folder;
    std::unique_ptr<TAppServerProcess> Server;
    // Owns the windows that Window() hands out as plain pointers; these stay valid until TearDown.
    std::vector<TOwned<TfrmSchemeProbe>> Forms;
};

TEST_P(SchemesTest, ASchemeSavedInOneWindowIsOpenedRenamedAndDeletedInAnother) {
    TfrmSchemeProbe* first = Window();
    ASSERT_FALSE(first->AppServer().IsEmpty()) << first->MessageTexts();
    // LocalServer tells the two paths apart, so a loopback run that silently used the in-process
    // object would fail here.
    EXPECT_EQ(first->LocalServer(), GetParam() == TPath::InProcess);
    Fill(first);
    const AnsiString name = Gb(u"月报方案");
    // The last argument says whether an existing scheme may be replaced. With false a second save
    // under the same name is refused, and the reason is kept in SchemeSaveError instead of being
    // raised.
    ASSERT_TRUE(first->SaveScheme(Props, name, false));
    EXPECT_EQ(first->SchemeSaveError(), "");
    EXPECT_FALSE(first->SaveScheme(Props, name, false)) << "an existing scheme is not replaced unasked";
    EXPECT_EQ(first->SchemeSaveError(), "The scheme \"" + name + "\" exists already");
    ASSERT_TRUE(first->LoadSchemeList());
    EXPECT_EQ(Names(first), std::vector<AnsiString>{name});
    EXPECT_EQ(first->lstCondition->ViewStyle(), vsIcon) << "the view style comes back after listing";

    // Same user and same program, but opened after the save, so its list must come from the server
    // and not from the first window.
    TfrmSchemeProbe* second = Window();
    ASSERT_EQ(Names(second), std::vector<AnsiString>{name}) << "listed when the window is shown";
    ASSERT_EQ(Item(second, name)->SubItems()->Count(), 1);
    // The single sub-item is the day of saving, which is today, in the short date format.
    EXPECT_EQ((*Item(second, name)->SubItems())[0], FormatDateTime(ShortDateFormat, Date()));
    EXPECT_TRUE(Names(Window(User(2))).empty()) << "schemes are kept per user";

    // The open button works on the selected item, so the selection has to come before the click.
    second->lstCondition->SetSelected(Item(second, name));
    second->btnOpen->Click();
    EXPECT_TRUE(Dialogs().empty()) << (Dialogs().empty() ? "" : Dialogs()[0].Text);
    EXPECT_EQ(second->edName->Text(), Gb(u"甲乙"));
    EXPECT_EQ(second->edName->Tag(), 42);
    EXPECT_TRUE(second->ckFlag->Checked());
    EXPECT_EQ(second->cboKind->ItemIndex(), 2) << "a combo box without the property keeps its item index";
    EXPECT_EQ(second->edPrintDate->Text(), "2024/02/29");
    EXPECT_EQ(second->spDates->BeginEdit()->Text(), "2024/01/01");
    EXPECT_EQ(second->spDates->EndEdit()->Text(), "2024/02/29") << "the end moved by its date rule";
    // The rows are compared through the panel's saved form, against the window they were entered
    // in.
    EXPECT_EQ(second->spList->SavedValue(), first->spList->SavedValue());
    EXPECT_EQ(second->Calls.back(), "opened");

    // Renaming: the 20-byte rule, an empty name, and a name the server takes.
    const AnsiString ten = Gb(u"一二三四五六七八九十");
    // Confirms that the name lies exactly on the limit. The next line adds one byte, and 21 bytes
    // is the shortest length to be refused.
    ASSERT_EQ(ten.size(), 20u);
    second->lstCondition->EndEditCaption(Item(second, name), ten + "x");
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Trim(Dialogs()[0].Text), Gb(u"方案名长度不可大于20!"));
    EXPECT_EQ(Dialogs()[0].DlgType, mtError);
    EXPECT_EQ(Names(second), std::vector<AnsiString>{name}) << "a refused name reverts";
    // Two blanks count as an empty name and lead to a second dialog.
    second->lstCondition->EndEditCaption(Item(second, name), "  ");
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Trim(Dialogs()[1].Text), Gb(u"方案名不可空白!"));
    // Exactly 20 bytes are accepted, so the number of dialogs stays at two.
    second->lstCondition->EndEditCaption(Item(second, name), ten);
    EXPECT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Names(second), std::vector<AnsiString>{ten});
    // The first window still shows the old name until it loads its list again.
    ASSERT_TRUE(first->LoadSchemeList());
    EXPECT_EQ(Names(first), std::vector<AnsiString>{ten}) << "the server has the new name";
    second->lstCondition->SetSelected(Item(second, ten));
    second->btnOpen->Click();
    EXPECT_EQ(second->Calls.back(), "opened") << "the renamed row is found again";

    // Deleting asks first: No keeps the scheme, Yes deletes it.
    first->lstCondition->SetSelected(Item(first, ten));
    // The answer has to be queued before the click, as the confirmation is shown and answered
    // inside Click().
    HeadlessWidgetSet()->PushAnswer(mrNo);
    first->btnDelete->Click();
    // Two dialogs came from the refused names, so this question is the third.
    ASSERT_EQ(Dialogs().size(), 3u);
    EXPECT_EQ(Trim(Dialogs()[2].Text), Gb(u"确实要删除此方案吗？") + ten);
    EXPECT_EQ(Dialogs()[2].DlgType, mtConfirmation);
    EXPECT_EQ(Names(first), std::vector<AnsiString>{ten});
    HeadlessWidgetSet()->PushAnswer(mrYes);
    first->btnDelete->Click();
    // The window that deletes drops the item at once; the other one has to reload.
    EXPECT_TRUE(Names(first).empty());
    ASSERT_TRUE(second->LoadSchemeList());
    EXPECT_TRUE(Names(second).empty());
}

// Opening a scheme whose list part is damaged fails the whole open with R 200235; a scheme
// saved over by the user's choice replaces the earlier one.
TEST_P(SchemesTest, DamagedValueListsFailTheOpenAndReplacingIsAskedFor) {
    TfrmSchemeProbe* form = Window();
    Fill(form);
    const AnsiString name = Gb(u"坏方案");
    // Saved twice under one name, the second time with replacing allowed. The list must then hold
    // one entry, and opening it must give the second text.
    ASSERT_TRUE(form->SaveScheme("edName.Text;", name, false));
    form->edName->SetText("second text");
    ASSERT_TRUE(form->SaveScheme("edName.Text;", name, true));
    ASSERT_TRUE(form->LoadSchemeList());
    ASSERT_EQ(Names(form), std::vector<AnsiString>{name});
    // Emptied so that the text found after the open can only come from the scheme.
    form->edName->SetText("");
    form->lstCondition->SetSelected(Item(form, name));
    form->btnOpen->Click();
    EXPECT_EQ(form->edName->Text(), "second text");

    // A value list damaged on the server fails the open with the catalogue's R 200235, and the
    // values read before the damaged line stay.
    Variant record = VarArrayOf({Gb(u"坏整数"), User(), "20240101", form->ProgramCode(), "edName.Text;edName.Tag;",
                                 "kept\r\nforty-two\r\n", false});
    // The record goes straight to the server because SaveScheme would write a proper integer for
    // the tag. Value lines belong to properties in order: "kept" to edName.Text and "forty-two",
    // which is no integer, to edName.Tag. An empty answer means the row was stored.
    ASSERT_EQ(VarToStr(OleCall(form->AppServer(), "InsertConTable", {Variant::ByRef(record)})), "");
    ASSERT_TRUE(form->LoadSchemeList());
    form->lstCondition->SetSelected(Item(form, Gb(u"坏整数")));
    form->btnOpen->Click();
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Trim(Dialogs()[0].Text), Gb(u"条件方案读取失败, 资料已损坏!"));
    EXPECT_EQ(form->edName->Text(), "kept");
    // Called directly with one property and no value line. Unlike a line that cannot be read, a
    // missing one is no damage.
    EXPECT_TRUE(form->LoadScheme("edName.Text;", "")) << "a short value list leaves empty values";
    EXPECT_EQ(form->edName->Text(), "");
}

// The server refuses a name another window took in the meantime: the item keeps its old name and
// the server's text reaches the standard error display; a delete of a scheme gone meanwhile too.
TEST_P(SchemesTest, TheServersRefusalLeavesTheOldName) {
    TfrmSchemeProbe* first = Window();
    TfrmSchemeProbe* second = Window();
    ASSERT_TRUE(first->SaveScheme("edName.Text;", "mine", false));
    // The second window loads its list between the two saves. It knows "mine" but not "taken", so
    // the clash can be found only by the server.
    ASSERT_TRUE(second->LoadSchemeList());
    ASSERT_TRUE(first->SaveScheme("edName.Text;", "taken", false));
    // Caught by hand, since the message is checked too and has to name the scheme in the way.
    try {
        second->lstCondition->EndEditCaption(Item(second, "mine"), "taken");
        ADD_FAILURE() << "the refusal was not raised";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("taken"), std::string::npos) << e.Message();
    }
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Trim(Dialogs()[0].Text), Gb(u"更改方案名失败!"));
    EXPECT_EQ(Names(second), std::vector<AnsiString>{"mine"});
    ASSERT_TRUE(first->LoadSchemeList());
    EXPECT_EQ(Names(first), (std::vector<AnsiString>{"mine", "taken"})) << "sorted by caption; nothing replaced";

    ASSERT_TRUE(first->LoadSchemeList());
    first->lstCondition->SetSelected(Item(first, "mine"));
    HeadlessWidgetSet()->PushAnswer(mrYes);
    // The first window deletes the scheme while the second still lists it, so the second delete
    // meets a row that no longer exists.
    first->btnDelete->Click();
    second->lstCondition->SetSelected(Item(second, "mine"));
    HeadlessWidgetSet()->PushAnswer(mrYes);
    // The question comes before the server is called, so an answer is needed here as well. The
    // item stays in the list because the delete failed.
    EXPECT_THROW(second->btnDelete->Click(), Exception) << "the scheme had gone";
    EXPECT_EQ(Names(second), std::vector<AnsiString>{"mine"});
}

// A server that goes away between calls: saving answers false, listing, renaming and deleting
// raise, and nothing in the window changes.
TEST_P(SchemesTest, AServerThatVanishesFailsEveryCall) {
    if (GetParam() == TPath::InProcess) GTEST_SKIP() << "an in-process server cannot go away";
    TfrmSchemeProbe* form = Window();
    ASSERT_TRUE(form->SaveScheme("edName.Text;", "kept", false));
    ASSERT_TRUE(form->LoadSchemeList());
    // The window is connected at this point and learns of the loss by its next call. Resetting
    // Server keeps TearDown from stopping it once more.
    Server->Kill();
    Server.reset();
    EXPECT_FALSE(form->SaveScheme("edName.Text;", "lost", false));
    EXPECT_FALSE(form->SchemeSaveError().empty()) << "the reason is kept to be shown";
    EXPECT_THROW(form->LoadSchemeList(), Exception);
    EXPECT_EQ(form->lstCondition->ViewStyle(), vsIcon) << "the view style comes back also on failure";
    EXPECT_EQ(form->lstCondition->Items()->Count(), 0) << "the list was cleared before the call";
    // The failed listing left the list empty, so an item is put in by hand to give the rename and
    // the delete something to work on.
    form->lstCondition->Items()->Add()->SetCaption("kept");
    EXPECT_NO_THROW(form->lstCondition->EndEditCaption(form->lstCondition->Items()->Item(0), "kept"))
        << "renaming to the same name asks the server nothing";
    // A changed name does need the server. The exception passes through, and the caption must be
    // back at "kept" afterwards.
    EXPECT_THROW(form->lstCondition->EndEditCaption(form->lstCondition->Items()->Item(0), "renamed"), Exception);
    EXPECT_EQ(form->lstCondition->Items()->Item(0)->Caption(), "kept");
    form->lstCondition->SetSelected(form->lstCondition->Items()->Item(0));
    HeadlessWidgetSet()->PushAnswer(mrYes);
    EXPECT_THROW(form->btnDelete->Click(), Exception);
    EXPECT_EQ(form->lstCondition->Items()->Count(), 1);
}

// The path becomes the last part of the test's name. It stands behind the six characters that
// User() takes, which is why User() adds a letter for the path itself.
INSTANTIATE_TEST_SUITE_P(Paths, SchemesTest, ::testing::Values(TPath::InProcess, TPath::Loopback),
                         [](const auto& info) {
                             return std::string(info.param == TPath::InProcess ? "InProcess" : "Loopback");
                         });

} // namespace
