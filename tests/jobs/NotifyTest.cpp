// The recipient dialog headless: its layout, the list it reads and writes, editing, the lookup
// window, the Portal (the real kr-portal over loopback) and its failures.
#include <gtest/gtest.h>

#include <functional>

#include "jobs/Notify.h"
#include "jobs/PortalUser.h"
#include "jobs/WebService.h"
#include "platform/com/ComObj.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/UserInput.h"
#include "suite/data/DemoInstall.h"
#include "tests/framework/FrameworkTest.h"
#include "tests/jobs/PortalProcess.h"
#include "tests/jobs/RecipientOwner.h"
#include "tests/platform/net/TinyHttpServer.h"

KR_PUBLISH(TfrmRecipientOwner);

namespace {
// Begins the lists that OK writes when there is a recipient; without one the list is just "N".
const AnsiString kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
// The digit before the dot is what the list stores as Type: "1" here, "5" for the Portal entry.
const AnsiString kSystemType = "1.系统用户";
const AnsiString kPortalType = "5.Portal用户";

// Run is the full path through ShowRecipientDialog, answering each window that opens; NewDialog
// makes a form for checks that need no modal loop. Owner supplies the user, the organization and
// the suite's lookup window.
class NotifyTest : public TFrameworkTest {
protected:
    void SetUp() override {
        TFrameworkTest::SetUp();
        Owner.reset(NewComponent<TfrmRecipientOwner>(nullptr));
        // The Portal request carries these two as its user and its organization name.
        Owner->Launch("U01", "C01");
        Fake = new TFakeF2Window;
        // Owner's variant refers to the fake from here on, and nothing in the fixture deletes it.
        // The raw pointer is for tests that keep this Owner; one that replaces Owner must not use
        // Fake afterwards.
        Owner->F2Window = Variant(static_cast<IDispatch*>(Fake));
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the short time-out of the failure test
        // is taken back here even when an assertion ends that test early.
        unsetenv("WSCALL_TIMEOUT_MS");
        Dialog.reset();
        Owner.reset();
        TFrameworkTest::TearDown();
    }

    // A dialog of its own (not shown), for the parts that need no modal loop.
    TfrmNotify* NewDialog(const AnsiString& enabled = "", const AnsiString& address = "") {
        auto* form = new TfrmNotify(Owner.get(), enabled, address);
        // The form is made with plain new to pass its extra arguments, so this step has to be
        // called by hand.
        form->AfterConstruction();
        Dialog.reset(form);
        return form;
    }

    // Opens the recipient dialog on list, lets action work in it, then OK (or Cancel); a Portal
    // picker is answered by picker, a message by OK (its text kept in Messages).
    AnsiString Run(const AnsiString& list, const std::function<void(TfrmNotify&)>& action, bool ok = true,
                   const AnsiString& enabled = "", const AnsiString& address = "") {
        // One responder serves all windows opened during the call and tells them apart by type.
        // The picker and the lookup open while action is still running, so it is entered again
        // from within itself.
        Headless().SetResponder([&, this](TCustomForm& form) -> TModalResult {
            if (auto* notify = dynamic_cast<TfrmNotify*>(&form)) {
                Rows.clear();
                action(*notify);
                // Read after action and before the button, so Rows shows the grid as OK or Cancel
                // finds it. Row 0, the headers, is left out.
                for (int row = 1; row < notify->grReceive->RowCount(); ++row)
                    Rows.push_back(notify->grReceive->Rows(row)->CommaText());
                if (ok) UserInput::ClickButton(form, "BitBtn1");
                // After a click on OK the tests expect the written list, so this value matters
                // only where no button was clicked.
                return mrCancel;
            }
            if (auto* users = dynamic_cast<TfrmPortalUser*>(&form)) {
                PickerRows.clear();
                for (int row = 0; row < users->grUser->RowCount(); ++row)
                    PickerRows.push_back(users->grUser->Rows(row)->CommaText());
                // A negative PickRow stands for a user who cancels the picker.
                if (PickRow < 0) return mrCancel;
                users->grUser->SetRow(PickRow);
                UserInput::ClickButton(form, "BitBtn1");
                return mrCancel;
            }
            // While this handler is set it gets the message windows too, and nothing is added to
            // Messages.
            if (OnOtherWindow) return OnOtherWindow(form);
            Messages.push_back(THeadlessWidgetSet::Describe(form).Text);
            return mrOk;
        });
        return ShowRecipientDialog(Owner.get(), list, enabled, address);
    }

    // Writes cells from column 0 on and adds the row if the grid lacks it. Columns beyond the
    // given cells keep their contents: two cells written over a loaded row leave its flags
    // standing.
    static void Fill(TfrmNotify& form, int row, std::initializer_list<AnsiString> cells) {
        if (form.grReceive->RowCount() <= row) form.grReceive->SetRowCount(row + 1);
        int col = 0;
        for (const AnsiString& cell : cells)
            form.grReceive->SetCells(col++, row, cell);
    }
    static void Press(Word key, TShiftState shift = {}) { UserInput::PressKey(key, shift); }

    std::string PortalUsers() {
        // One user per line: organization, number and name, parted by tabs, the name in UTF-8. C01
        // is the organization Owner is launched with, so both users are offered to it.
        WriteFile(Folder / "users.tsv", "C01\tP0001\t" + AnsiToUtf8("王小明") + "\nC01\tP0002\tLinda\n");
        return (Folder / "users.tsv").string();
    }

    TOwned<TfrmRecipientOwner> Owner;
    TOwned<TfrmNotify> Dialog;
    TFakeF2Window* Fake = nullptr;
    std::vector<AnsiString> Rows, PickerRows, Messages;
    // Counts the header as row 0, so 2 chooses the second user, Linda.
    int PickRow = 2;
    // Answers a window other than the two dialogs and the messages (the suite's lookup window).
    std::function<TModalResult(TCustomForm&)> OnOtherWindow;
};

TEST_F(NotifyTest, TheGridItsColumnsAndTheirEditors) {
    TfrmNotify* form = NewDialog();
    EXPECT_EQ(form->Caption(), "被通知人");
    TStringAlignGrid* grid = form->grReceive;
    EXPECT_EQ(grid->ColCount(), 8);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_EQ(grid->DefaultRowHeight(), 18);
    EXPECT_TRUE(grid->Options().Contains(goEditing));
    EXPECT_TRUE(grid->Options().Contains(goAlwaysShowEditor));
    EXPECT_TRUE(grid->Options().Contains(goColSizing));
    // The index is the column number. The comma texts in the other tests follow this order:
    // number, name, mobile, mail, type, then the three flags.
    const struct {
        const char* Header;
        int Width;
        TCellEditor Editor;
    } columns[] = {{"收件人", 47, ceEditButton}, {"姓名", 50, ceText},     {"手机号码", 80, ceText},
                   {"邮箱地址", 133, ceText},    {"类型", 68, cePickList}, {"消息", 33, ceTwoState},
                   {"短信", 32, ceTwoState},     {"邮件", 32, ceTwoState}};
    for (int col = 0; col < 8; ++col) {
        EXPECT_EQ(grid->Cells(col, 0), columns[col].Header) << col;
        EXPECT_EQ(grid->ColWidths(col), columns[col].Width) << col;
        EXPECT_EQ(grid->EditorCol(col), columns[col].Editor) << col;
    }
    EXPECT_EQ(grid->CellHint(0, 1), "[F2]系统用户开窗");
    EXPECT_EQ(grid->CellHint(1, 1), "");
    // Enter presses the first button and Esc the second.
    EXPECT_TRUE(form->BitBtn1->Default());
    EXPECT_TRUE(form->BitBtn2->Cancel());
    EXPECT_FALSE(form->lblHint->Visible());
    EXPECT_FALSE(form->cboTypes->Visible());
}

TEST_F(NotifyTest, HeaderTextsComeFromTheLanguagePackage) {
    // The two digits of the name are column and row: Cells40 is the header of column 4. Headers
    // the package does not name keep their built-in text. The package has to exist before the
    // dialog is created.
    WritePackage("CHS", "TfrmNotify", "<P><Cells40 Msg='Kind'/><Cells00 Msg='No.'/></P>");
    TfrmNotify* form = NewDialog();
    const AnsiString expected[] = {"No.", "姓名", "手机号码", "邮箱地址", "Kind"};
    for (int col = 0; col < 5; ++col)
        EXPECT_EQ(form->grReceive->Cells(col, 0), expected[col]) << col;
}

struct TModeCase {
    const char* Enabled;
    const char* Address;
    bool Portal;
};

class NotifyModeTest : public NotifyTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(NotifyModeTest, TheTypeColumnOffersTheOneEntryOfTheMode) {
    TfrmNotify* form = NewDialog(GetParam().Enabled, GetParam().Address);
    EXPECT_EQ(form->PortalMode(), GetParam().Portal);
    TStrings* list = form->grReceive->CellList(4, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Strings(0), GetParam().Portal ? kPortalType : kSystemType);
    // Picks the entry as a user would from the list; the whole text goes into the cell, not just
    // its digit.
    EXPECT_TRUE(form->grReceive->UserPickItem(4, 1, 0));
    EXPECT_EQ(form->grReceive->Cells(4, 1), list->Strings(0));
}

// Portal mode takes exactly "Y" together with an address. A lower-case "y", "N" or a missing
// address leaves the system users.
INSTANTIATE_TEST_SUITE_P(Modes, NotifyModeTest,
                         ::testing::Values(TModeCase{"Y", "http://127.0.0.1:1/PortalWS", true},
                                           TModeCase{"Y", "", false},
                                           TModeCase{"N", "http://127.0.0.1:1/", false},
                                           TModeCase{"y", "http://127.0.0.1:1/", false},
                                           TModeCase{"", "", false}));

// Rows typed into the grid and the list OK gives.
struct TListCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique
    // among the cases.
    const char* Name;
    bool Portal;
    std::vector<std::vector<AnsiString>> Rows; // from row 1; cells from column 0
    AnsiString Expected;
};

class NotifyListTest : public NotifyTest, public ::testing::WithParamInterface<TListCase> {};

// Opens the dialog twice: first to type rows and press OK, then on the resulting list with Cancel,
// to see that loading brings back what was written.
TEST_P(NotifyListTest, OkWritesTheListAndReopeningShowsItAgain) {
    const TListCase& c = GetParam();
    const AnsiString enabled = c.Portal ? "Y" : "", address = c.Portal ? "http://127.0.0.1:1/" : "";
    const AnsiString list = Run(
        "N",
        [&](TfrmNotify& form) {
            for (size_t i = 0; i < c.Rows.size(); ++i) {
                // Entry i belongs in grid row i + 1 below the header, so the grid needs i + 2
                // rows: the third entry, i = 2, needs four.
                if (form.grReceive->RowCount() <= static_cast<int>(i) + 1) form.grReceive->SetRowCount(i + 2);
                for (size_t col = 0; col < c.Rows[i].size(); ++col)
                    form.grReceive->SetCells(col, i + 1, c.Rows[i][col]);
            }
        },
        true, enabled, address);
    EXPECT_EQ(list, c.Expected);
    // Reopened (and cancelled): the recipients in order, nothing else.
    std::vector<AnsiString> written = Rows, reopened;
    // This second Run overwrites Rows, which is why the typed rows were copied first. Cancelling
    // must return the list unchanged.
    EXPECT_EQ(Run(
                  list, [](TfrmNotify&) {}, false, enabled, address),
              list);
    // A row whose text starts with a comma has no number in column 0. Such rows are not written,
    // so they are dropped from what reopening should show.
    std::vector<AnsiString> expected;
    for (const AnsiString& row : written)
        if (row.rfind(",", 0) != 0) expected.push_back(row);
    // A grid without recipients still shows one empty row; seven commas part its eight cells.
    if (expected.empty()) expected.push_back(",,,,,,,");
    for (AnsiString& row : expected) { // the two-state cells come back as "Y" or empty
        // Parsing by a string list keeps quoted cells whole, which a plain split at commas would
        // not, as in the case with quotes in the name.
        TStringList cells;
        cells.SetCommaText(row);
        // Columns 5 to 7 are the flags. The list writes both "N" and an empty cell as N, so the
        // two cannot be told apart on reloading: Y,N,Y comes back as Y,,Y.
        for (int col = 5; col < 8; ++col)
            if (cells.Strings(col) != "Y") cells.SetStrings(col, "");
        row = cells.CommaText();
    }
    EXPECT_EQ(Rows, expected);
}

// The cases fix the written form. Elements are numbered without gaps, so rows 1 and 3 become R1
// and R2. A row without a number is dropped even if it has a name. Mob, Mail and Type are left out
// when empty, while Name and the three letters of Msg are written regardless.
INSTANTIATE_TEST_SUITE_P(
    Lists, NotifyListTest,
    ::testing::Values(
        TListCase{"Empty", false, {{}}, "N"},
        TListCase{"OnlyEmptyNumbers", false, {{"", "名字", "139"}, {}}, "N"},
        TListCase{"RowsOneAndThree",
                  false,
                  {{"U01", "王小明", "13900000000", "wang@example.com", kSystemType, "Y", "N", "Y"},
                   {},
                   {"U03", "陈美玲", "", "", "", "", "Y", ""}},
                  kDecl +
                      "<Root><R1 ID=\"U01\" Name=\"王小明\" Mob=\"13900000000\" Mail=\"wang@example.com\" "
                      "Type=\"1\" Msg=\"YNY\"/><R2 ID=\"U03\" Name=\"陈美玲\" Msg=\"NYN\"/></Root>"},
        TListCase{"EmptyMobileAndMail",
                  false,
                  {{"U02", "", "", "", "", "", "", ""}},
                  kDecl + "<Root><R1 ID=\"U02\" Name=\"\" Msg=\"NNN\"/></Root>"},
        TListCase{"PortalType",
                  true,
                  {{"P0002", "Linda", "", "l@example.com", kPortalType, "Y", "", ""}},
                  kDecl + "<Root><R1 ID=\"P0002\" Name=\"Linda\" Mail=\"l@example.com\" Type=\"5\" "
                          "Msg=\"YNN\"/></Root>"},
        TListCase{"MarkupInTexts",
                  false,
                  {{"A&B", "<\"x\">", "", "", "", "Y"}},
                  kDecl + "<Root><R1 ID=\"A&amp;B\" Name=\"&lt;&quot;x&quot;&gt;\" Msg=\"YNN\"/></Root>"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TLoadCase {
    const char* Name;
    bool Portal;
    AnsiString List;
    std::vector<AnsiString> Rows; // comma texts of the data rows after loading
    // Differs from List wherever loading drops or normalises something.
    AnsiString AfterOk;
};

class NotifyLoadTest : public NotifyTest, public ::testing::WithParamInterface<TLoadCase> {};

// The dialog is opened and confirmed without an edit, so any difference between the two lists
// comes from loading and writing alone.
TEST_P(NotifyLoadTest, LoadsWhatItCanAndWritesItBack) {
    const TLoadCase& c = GetParam();
    const AnsiString list = Run(
        c.List, [](TfrmNotify&) {}, true, c.Portal ? "Y" : "", c.Portal ? "http://x/" : "");
    EXPECT_EQ(Rows, c.Rows);
    EXPECT_EQ(list, c.AfterOk);
}

// A recipient of type 5 without a name. Outside Portal mode its type is not on offer and gets
// lost, which several tests below see as an empty type cell.
const AnsiString kJobFormList = kDecl + "<Root><R1 ID=\"U01\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
// Text that cannot be read, or that declares entities, gives one empty row and "N". Child elements
// take a row each whatever their name, even without an ID. Msg is read by position and only a
// capital Y counts: "Y" sets the first flag, while "yYYN" sets the second and third and its fourth
// letter is ignored.
INSTANTIATE_TEST_SUITE_P(
    Lists, NotifyLoadTest,
    ::testing::Values(
        TLoadCase{"N", false, "N", {",,,,,,,"}, "N"}, TLoadCase{"EmptyText", false, "", {",,,,,,,"}, "N"},
        TLoadCase{"NotXml", false, "<Root><R1 ID=", {",,,,,,,"}, "N"},
        TLoadCase{"EmptyRoot", false, kDecl + "<Root/>", {",,,,,,,"}, "N"},
        TLoadCase{"JobFormListOutsidePortalMode",
                  false,
                  kJobFormList,
                  {"U01,,,,,Y,,"},
                  kDecl + "<Root><R1 ID=\"U01\" Name=\"\" Msg=\"YNN\"/></Root>"},
        TLoadCase{"JobFormListInPortalMode", true, kJobFormList, {"U01,,,,5.Portal用户,Y,,"}, kJobFormList},
        TLoadCase{"UnknownElementsTakeARowEach",
                  false,
                  "<Root><Other ID=\"x\"/><R2 ID=\"b\" Msg=\"NNY\" Type=\"1\"/><R3/></Root>",
                  {",,,,,,,", "b,,,,1.系统用户,,,Y", ",,,,,,,"},
                  kDecl + "<Root><R1 ID=\"b\" Name=\"\" Type=\"1\" Msg=\"NNY\"/></Root>"},
        TLoadCase{
            "ShortAndOddMsg",
            false,
            "<Root><R1 ID=\"a\" Msg=\"Y\"/><R2 ID=\"b\" Msg=\"yYYN\"/></Root>",
            {"a,,,,,Y,,", "b,,,,,,Y,Y"},
            kDecl + "<Root><R1 ID=\"a\" Name=\"\" Msg=\"YNN\"/><R2 ID=\"b\" Name=\"\" Msg=\"NYY\"/></Root>"},
        TLoadCase{"ExternalEntity",
                  false,
                  "<!DOCTYPE Root [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Root><R1 ID=\"&e;\"/></Root>",
                  {",,,,,,,"},
                  "N"},
        TLoadCase{"BillionLaughs",
                  false,
                  "<!DOCTYPE Root [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                  "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                  "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                  "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                  "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                  "<Root><R1 ID=\"&f;\"/></Root>",
                  {",,,,,,,"},
                  "N"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NotifyTest, AHugeAttributeValueLoadsAndIsWrittenBack) {
    // 1,048,576 characters in one attribute. Refusing entities must not turn into a limit on plain
    // long values, so this one has to survive loading and writing.
    const AnsiString huge(1 << 20, 'x');
    const AnsiString list = kDecl + "<Root><R1 ID=\"" + huge + "\" Name=\"n\" Msg=\"NNN\"/></Root>";
    EXPECT_EQ(Run(list, [](TfrmNotify&) {}), list);
}

TEST_F(NotifyTest, CancelGivesTheListBack) {
    EXPECT_EQ(Run(
                  kJobFormList,
                  [](TfrmNotify& form) {
                      Fill(form, 1, {"X9", "changed"});
                  },
                  false),
              kJobFormList);
    // Shows that the edit did reach the grid, so the unchanged list is due to Cancel. The Y was
    // loaded from Msg and not touched by the two cells written.
    EXPECT_EQ(Rows, std::vector<AnsiString>{"X9,changed,,,,Y,,"});
}

TEST_F(NotifyTest, DownOnTheLastRowAddsOneAndCtrlDeleteRemovesTheCurrentRow) {
    const AnsiString list = Run("N", [](TfrmNotify& form) {
        TStringAlignGrid* grid = form.grReceive;
        grid->SetFocus();
        grid->SetCells(0, 1, "A");
        // Row 1 is the last row, so Down appends row 2 and moves there; with the header that makes
        // three rows.
        Press(VK_DOWN);
        EXPECT_EQ(grid->RowCount(), 3);
        EXPECT_EQ(grid->Row(), 2);
        grid->SetCells(0, 2, "B");
        Press(VK_DOWN);
        grid->SetCells(0, 3, "C");
        grid->SetRow(1);
        Press(VK_DOWN); // not the last row: it only moves
        EXPECT_EQ(grid->RowCount(), 4);
        EXPECT_EQ(grid->Row(), 2);
        Press(VK_DELETE); // without Ctrl: nothing
        EXPECT_EQ(grid->RowCount(), 4);
        // Deletes row 2, "B"; "C" moves up from row 3 into its place, and the list written by OK
        // numbers it R2.
        Press(VK_DELETE, {ssCtrl});
        EXPECT_EQ(grid->RowCount(), 3);
        EXPECT_EQ(grid->Cells(0, 2), "C");
    });
    EXPECT_EQ(list,
              kDecl +
                  "<Root><R1 ID=\"A\" Name=\"\" Msg=\"NNN\"/><R2 ID=\"C\" Name=\"\" Msg=\"NNN\"/></Root>");
    // The last row deleted leaves one empty row.
    EXPECT_EQ(Run(list,
                  [](TfrmNotify& form) {
                      form.grReceive->SetFocus();
                      Press(VK_DELETE, {ssCtrl});
                      Press(VK_DELETE, {ssCtrl});
                      EXPECT_EQ(form.grReceive->RowCount(), 2);
                      // The grid is down to the header and one empty row. Deleting that row as
                      // well must not go below two rows.
                      Press(VK_DELETE, {ssCtrl});
                      EXPECT_EQ(form.grReceive->RowCount(), 2);
                  }),
              "N");
}

TEST_F(NotifyTest, F2InColumnZeroAndTheEditButtonLookUpASystemUser) {
    // Two rows come back and the first has a cell too many. Only the first four cells of the first
    // row may end up in the grid.
    Fake->Answer = VarArrayOf({VarArrayOf({"U07", "林志强", "13811112222", "lin@example.com", "extra"}),
                               VarArrayOf({"U08", "second row", "", ""})});
    const AnsiString list = Run("N", [](TfrmNotify& form) {
        TStringAlignGrid* grid = form.grReceive;
        grid->SetFocus();
        grid->SetCol(1);
        Press(VK_F2); // not column 0
        EXPECT_EQ(grid->Cells(0, 1), "");
        grid->SetCol(0);
        // The text already in the cell is handed to the lookup as its search text, checked below
        // as request[4].
        grid->SetCells(0, 1, "U0");
        Press(VK_F2);
        // The lookup gives the first four cells; the dialog adds the type of its mode and switches
        // on the first flag.
        EXPECT_EQ(grid->Rows(1)->CommaText(), "U07,林志强,13811112222,lin@example.com,1.系统用户,Y,,");
        // F2 does not append a row, so row 2 is made here for the edit button.
        grid->SetRowCount(3);
        EXPECT_TRUE(grid->UserEditButtonClick(0, 2));
        EXPECT_EQ(grid->Cells(0, 2), "U07");
        EXPECT_FALSE(grid->UserEditButtonClick(1, 2)); // only column 0 has the button
    });
    // The presses in column 1 must not have asked the lookup window at all. The check stops the
    // test, since the next line reads the first request.
    ASSERT_EQ(Fake->Requests.size(), 2u);
    const Variant& request = Fake->Requests[0];
    EXPECT_EQ(request[0].AsString(), "KRVMA");
    EXPECT_EQ(request[1].AsString(), "04");
    EXPECT_TRUE(VarIsEmpty(request[2]));
    EXPECT_FALSE(request[3].AsBoolean());
    EXPECT_EQ(request[4].AsString(), "U0");
    EXPECT_EQ(list, kDecl +
                        "<Root><R1 ID=\"U07\" Name=\"林志强\" Mob=\"13811112222\" Mail=\"lin@example.com\" "
                        "Type=\"1\" Msg=\"YNN\"/><R2 ID=\"U07\" Name=\"林志强\" Mob=\"13811112222\" "
                        "Mail=\"lin@example.com\" Type=\"1\" Msg=\"YNN\"/></Root>");
}

TEST_F(NotifyTest, ALookupThatReturnsNothingLeavesTheRow) {
    // Four answers that hold no user: an unassigned value, a null, an empty array, and an array
    // whose first element is not itself a row.
    for (const Variant& answer : {Variant(), Variant::Null(), VarArrayOf({}), VarArrayOf({"not a row"})}) {
        Fake->Answer = answer;
        Run(
            kJobFormList,
            [](TfrmNotify& form) {
                form.grReceive->SetFocus();
                form.grReceive->SetCol(0);
                Press(VK_F2);
            },
            false);
        EXPECT_EQ(Rows, std::vector<AnsiString>{"U01,,,,,Y,,"});
    }
    // One request for each answer: the lookup was really asked, and its result was dropped without
    // a message.
    EXPECT_EQ(Fake->Requests.size(), 4u);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(NotifyTest, PortalUsersArePickedFromThePortalService) {
    // The service runs as long as this object lives, so it has to outlast both dialogs below.
    TPortalProcess portal(PortalUsers());
    const AnsiString list = Run(
        "N",
        [](TfrmNotify& form) {
            // Mobile and mail are filled beforehand because the Portal's users bring only a number
            // and a name. The choice must replace those two and keep the rest of the contact data.
            Fill(form, 1, {"", "", "13900000000", "keep@example.com"});
            form.grReceive->SetFocus();
            form.grReceive->SetCol(0);
            Press(VK_F2);
        },
        true, "Y", portal.Address());
    EXPECT_EQ(PickerRows, (std::vector<AnsiString>{"用户编号,用户名称", "P0001,王小明", "P0002,Linda"}));
    EXPECT_EQ(Rows, std::vector<AnsiString>{"P0002,Linda,13900000000,keep@example.com,5.Portal用户,Y,,"});
    EXPECT_EQ(list, kDecl +
                        "<Root><R1 ID=\"P0002\" Name=\"Linda\" Mob=\"13900000000\" Mail=\"keep@example.com\" "
                        "Type=\"5\" Msg=\"YNN\"/></Root>");
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(Fake->Requests.empty()); // the suite's lookup window is not asked
    // Cancelled in the picker: the row stays.
    PickRow = -1;
    // Confirmed with OK, so the equal list is written anew from a row that the cancelled picker
    // left as it was.
    EXPECT_EQ(Run(
                  list,
                  [](TfrmNotify& form) {
                      form.grReceive->SetFocus();
                      form.grReceive->SetCol(0);
                      Press(VK_F2);
                  },
                  true, "Y", portal.Address()),
              list);
    EXPECT_EQ(PickerRows.size(), 3u);
}

TEST_F(NotifyTest, PortalFailuresShowTheirTextAndOfferNobody) {
    TPortalProcess portal(PortalUsers());
    // Plays the failing services by path: /slow pauses for 20000 ms, far beyond the 300 ms
    // time-out set below; /html answers with a page that is no Portal answer; other paths give an
    // empty body.
    TTinyHttpServer other([](const THttpRequestSeen& seen, TTinyHttpServer::TConnection& c) {
        if (seen.Target.rfind("/slow", 0) == 0) return c.Pause(20000);
        c.Send(TTinyHttpServer::Answer(200, "OK",
                                       seen.Target.rfind("/html", 0) == 0 ? "<html>down</html>" : "",
                                       "Content-Type: text/html\r\n"));
    });
    Owner.reset(NewComponent<TfrmRecipientOwner>(nullptr));
    // The users file knows only C01, so the real service replies with an error for this
    // organization.
    Owner->Launch("U01", "NOBODY");
    // A port with nothing listening, for a connection that is refused.
    const std::string down =
        "http://127.0.0.1:" + std::to_string(TTinyHttpServer::UnusedPort()) + "/PortalWS";
    const struct {
        std::string Address;
        AnsiString Message; // empty: none shown
    } cases[] = {
        {portal.Address(), "Call portal webservice error! \n\rUnknown organization: NOBODY"},
        {down, "Call portal webservice error! Cannot open file "},
        {other.Url("/slow"), "Call portal webservice error! Cannot open file "},
        {other.Url("/html"), "Call portal webservice error! \n\r"},
        {other.Url("/empty"), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Messages grows with each window and PickerRows changes only when a picker opens, so
        // leftovers of the case before would spoil the checks.
        Messages.clear();
        PickerRows.clear();
        // A short time-out only where the service never answers.
        if (c.Address.find("/slow") != std::string::npos)
            setenv("WSCALL_TIMEOUT_MS", "300", 1);
        else
            unsetenv("WSCALL_TIMEOUT_MS");
        Run(
            kJobFormList,
            [](TfrmNotify& form) {
                form.grReceive->SetFocus();
                form.grReceive->SetCol(0);
                Press(VK_F2);
            },
            false, "Y", c.Address);
        // With no users to offer, the picker must not open at all, not even empty.
        EXPECT_TRUE(PickerRows.empty()) << c.Address;
        // Without an address the mode is the system users': their type list lacks type 5.
        EXPECT_EQ(Rows,
                  std::vector<AnsiString>{c.Address.empty() ? "U01,,,,,Y,," : "U01,,,,5.Portal用户,Y,,"})
            << c.Address;
        // An empty reply from the service and a missing address both pass in silence.
        if (c.Message.empty()) {
            EXPECT_TRUE(Messages.empty()) << c.Address;
            continue;
        }
        // Stops the test unless there is exactly one message, as the lines below read the first.
        ASSERT_EQ(Messages.size(), 1u) << c.Address;
        // The dialog appends its blanks; the reason comes first.
        EXPECT_EQ(Messages[0].rfind(c.Message, 0), 0u) << Messages[0];
        // When the call itself fails, a part headed "Result:" follows the reason on a new line.
        if (c.Message.find("Cannot open") != AnsiString::npos) {
            EXPECT_NE(Messages[0].find("\n\rResult:"), AnsiString::npos) << Messages[0];
        }
    }
}

struct TLocaleCase {
    const char* Acp;
    const char* Locale;
};

class PortalRequestTest : public NotifyTest, public ::testing::WithParamInterface<TLocaleCase> {};

TEST_P(PortalRequestTest, TheRequestTextByteForByte) {
    // The second argument alone varies: the locale in the request follows it, while the first
    // stays 936.
    Configure("936", GetParam().Acp);
    TfrmNotify* form = NewDialog("Y", "http://127.0.0.1:1/");
    // The whole text is compared, blanks between the elements included, so a change in spacing
    // fails too. User and organization are those of the launch in SetUp; the password stays empty.
    EXPECT_EQ(
        form->PortalRequest(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"U01\" "
        "password=\"\"/>     <Connection application=\"NORVA\" source=\"\"/>     <Organization name=\"C01\"/>"
        "     <Locale language=\"" +
            std::string(GetParam().Locale) +
            "\"/>   </Access>   <RequestContent/> "
            "</Request>");
}

// 936 and 950 give the two Chinese locales; 437, which is neither, gives the third text.
INSTANTIATE_TEST_SUITE_P(CodePages, PortalRequestTest,
                         ::testing::Values(TLocaleCase{"936", "zh_CN"}, TLocaleCase{"950", "zh_TW"},
                                           TLocaleCase{"437", "ch_US"}));

TEST_F(NotifyTest, ThePortalRequestKeepsMarkupOutOfItsValues) {
    Owner.reset(NewComponent<TfrmRecipientOwner>(nullptr));
    // A quote would end the attribute early and the other three characters would break the markup
    // if they were copied in as they are.
    Owner->Launch("a\"b", "<&>");
    const AnsiString request = NewDialog("Y", "http://x/")->PortalRequest();
    EXPECT_NE(request.find("user=\"a&quot;b\""), AnsiString::npos) << request;
    EXPECT_NE(request.find("name=\"&lt;&amp;&gt;\""), AnsiString::npos) << request;
    // Parsing the text again shows that it is well formed as a whole, beyond the two values
    // searched for.
    EXPECT_TRUE(kr_jobs::LoadXmlText(request).DocumentElement());
}
} // namespace

namespace {
// The suite's own lookup window, through the work-center manager of a demo installation.
class NotifyManagerTest : public NotifyTest {
protected:
    void SetUp() override {
        // The base comes first: it provides the Folder into which the demo is laid out, and an
        // owner with the fake lookup, which is replaced below.
        NotifyTest::SetUp();
        const std::string demo = (Folder / "demo").string();
        TDemoLayout layout{demo, std::string(KR_BINARY_DIR) + "/bin", false};
        // An empty text means success; otherwise the text is the reason. On failure the rest of
        // the setup is skipped.
        ASSERT_EQ(LayOutDemo(layout), "");
        setenv("KRV_REGISTRY", DemoRegistryFile(demo).c_str(), 1);
        // The manager reads the installation's registry at each call: the test runs in the demo's client.
        Manager = CreateOleObject("VexaWorkCenter.Manager");
        // Replaces the owner that held the fake, so tests of this class must not use Fake; the
        // lookup window now comes from the manager.
        Owner.reset(NewComponent<TfrmRecipientOwner>(nullptr));
        Owner->Launch("796", "KRV");
        Owner->F2Window = OleGet(Manager, "Com_F2Window");
        Owner->ManagerObject = Manager;
    }
    void TearDown() override {
        // Owner refers to the manager and its lookup window, so it lets go first. The base then
        // finds Owner already empty.
        Owner.reset();
        Manager = Variant();
        NotifyTest::TearDown();
    }
    // Chooses the row of the lookup window whose number is code.
    void ChooseInLookup(const AnsiString& code) {
        OnOtherWindow = [this, code](TCustomForm& form) -> TModalResult {
            auto* list = dynamic_cast<TListView*>(form.FindComponent("lvData"));
            // Any window without that list, a message for instance, is cancelled.
            if (!list) return mrCancel;
            // Noted before a choice is made: this is the search text the window opened with, which
            // should be the content of the cell.
            LookupSearch.push_back(dynamic_cast<TEdit*>(form.FindComponent("edSearch"))->Text());
            for (int i = 0; i < list->Items()->Count(); ++i)
                if (list->Items()->Item(i)->Caption() == code) list->UserSelect(i);
            UserInput::ClickButton(form, "btnOk");
            return mrNone;
        };
    }
    Variant Manager;
    // One entry per lookup window, in the order they opened.
    std::vector<AnsiString> LookupSearch;
};

TEST_F(NotifyManagerTest, RowsLookedUpInTheSuiteDeletedAndReopened) {
    const AnsiString list = Run("N", [this](TfrmNotify& form) {
        TStringAlignGrid* grid = form.grReceive;
        grid->SetFocus();
        grid->SetCol(0);
        ChooseInLookup("802");
        Press(VK_F2);
        EXPECT_EQ(grid->Rows(1)->CommaText(), "802,王建国,0934567890,wang@example.com,1.系统用户,Y,,");
        // Row 1 is the last row, so this appends row 2 for the next recipient.
        Press(VK_DOWN);
        grid->SetCol(0);
        // Only the start of a number; the lookup must open with it as its search text.
        grid->SetCells(0, 2, "80");
        ChooseInLookup("805");
        EXPECT_TRUE(grid->UserEditButtonClick(0, 2));
        EXPECT_EQ(grid->Cells(1, 2), "黄雅婷");
        Press(VK_DOWN);
        grid->SetCol(0);
        ChooseInLookup("801");
        Press(VK_F2);
        grid->SetRow(2);
        // The rows are 802, 805 and 801. Deleting row 2 removes 805 and moves 801 up into it, so
        // the toggle below works on 801.
        Press(VK_DELETE, {ssCtrl});
        // Column 6 is the second flag, so Msg of 801 turns from YNN into YYN.
        EXPECT_TRUE(grid->UserToggle(6, 2));
    });
    EXPECT_EQ(LookupSearch, (std::vector<AnsiString>{"", "80", ""}));
    const AnsiString expected =
        kDecl +
        "<Root><R1 ID=\"802\" Name=\"王建国\" Mob=\"0934567890\" Mail=\"wang@example.com\" Type=\"1\" "
        "Msg=\"YNN\"/><R2 ID=\"801\" Name=\"林美华\" Mob=\"0923456789\" Mail=\"lin@example.com\" Type=\"1\" "
        "Msg=\"YYN\"/></Root>";
    EXPECT_EQ(list, expected);
    // Reopened: both recipients; cancelling the lookup window leaves the row.
    OnOtherWindow = [](TCustomForm&) { return mrCancel; };
    // Here the dialog itself is confirmed with OK, so the list is written again from the rows,
    // including the one whose lookup was cancelled.
    EXPECT_EQ(Run(list,
                  [](TfrmNotify& form) {
                      form.grReceive->SetFocus();
                      form.grReceive->SetCol(0);
                      Press(VK_F2);
                  }),
              expected);
    // Just the two recipients: loading adds no empty row behind them.
    EXPECT_EQ(Rows.size(), 2u);
}
} // namespace
