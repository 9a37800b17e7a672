// The MERX52 window as the user drives it: its document-type panel, the report options, the job
// description the server stores, the footer and sign-off checks and lookups.
#include <functional>

#include "controls/BitCheckBox.h"
#include "controls/GlyphButtons.h"
#include "platform/com/AutoObject.h"
#include "platform/vcl/RadioGroup.h"
#include "platform/vcl/Spin.h"
#include "runtime/Common.h"
#include "tests/reports/ReportFormTest.h"

// Drives the MERX52 window as a user would and compares its controls, messages and job with fixed
// expectations. Each test gets its window from Launched(), acts by clicks, typing or direct calls
// of the window's handlers, and then reads the result back. Jobs are checked either as BuildJob
// leaves them in JobVariant() or, after OK, as StoredJob() returns them. Modal windows go through
// the shared headless widget set, so a test that loops over cases resets it for each one. Settings
// that the window reads while it launches have to be changed in the store before Launched().
KR_PUBLISH(TfrmMerx52Probe);

namespace {
using namespace UserInput;
using TReportForm = TReportFormTest;

// Maps an empty or Null variant to an empty string, so a job element that was left unset and one
// that holds "" compare alike.
AnsiString Text(const Variant& v) { return v.IsEmpty() || v.IsNull() ? AnsiString() : VarToStr(v); }

TEST_F(TReportForm, TheDocumentTypePanelIsAsTabled) {
    TfrmMerx52* form = Launched();
    TSelectPanel* sp = form->sp01;
    EXPECT_EQ(form->Name(), "frmMerx52");
    EXPECT_EQ(form->VersionStamp(), "890922");
    EXPECT_EQ(form->ServerProgID(), "MERX52S.Class1");
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_EQ(sp->Parent(), form->tsOption1);
    // Rect takes the right and bottom edges, not a width and height: 23 + 165 puts the right edge
    // at 188, and 25 + 101 the bottom at 126.
    EXPECT_EQ(sp->BoundsRect(), Rect(23, 25, 23 + 165, 25 + 101));
    EXPECT_EQ(sp->Caption(), Gb(u8"选择单别"));
    EXPECT_EQ(sp->Style(), sp_UserChoice);
    EXPECT_TRUE(sp->UserChoice());
    EXPECT_EQ(sp->ValueType(), vt_String);
    EXPECT_EQ(sp->HintWord(), Gb(u8"区间选择"));
    // Two words, each on its own line. Text() ends every line with a line break, including the
    // last.
    EXPECT_EQ(sp->BeginWords()->Text(), Gb(u8"起\r\n起\r\n"));
    EXPECT_EQ(sp->FinalWords()->Text(), Gb(u8"止\r\n止\r\n"));
    EXPECT_EQ(sp->DateSign(), "/");
    EXPECT_EQ(sp->GlyphIndex(), 8);
    EXPECT_TRUE(sp->CanOpenWin());
    EXPECT_TRUE(sp->ColumnsAutoSize());
    EXPECT_FALSE(sp->ShowColumnHeader() || sp->HideSelection() || sp->UseDiscard() || sp->UseVertical());
    EXPECT_EQ(sp->OtherWidth(), 217);
    EXPECT_EQ(sp->OtherHeight(), 64);
    EXPECT_EQ(sp->Columns()->Count(), 0);
    // Stops the test here if hints are missing, because index 8 below needs all nine.
    ASSERT_EQ(sp->ChildHints()->Count(), 9);
    EXPECT_EQ(sp->ChildHints()->Strings(1), Gb(u8"[F2]单据性质信息查询"));
    EXPECT_EQ(sp->ChildHints()->Strings(8), Gb(u8"多选-删除己选信息"));
    // One condition of the program, then sign-off, footer, date type and print date.
    EXPECT_EQ(form->CondCount(), 5);
    // The base counts the four conditions that follow the program's own, so 5 - 4 = 1 is left for
    // sp01. A free-format report raises both numbers by three.
    EXPECT_EQ(form->CondBase(), 4);
    EXPECT_EQ(form->EnvCount(), 14);
    EXPECT_NE(std::find(form->PageEndControls().begin(), form->PageEndControls().end(), sp),
              form->PageEndControls().end());
}

// The window's own walks tell controls apart by their class chain: for every part of the window
// it must say what dynamic_cast says.
TEST_F(TReportForm, EveryPartCastsByItsClassChainAsByDynamicCast) {
    TfrmMerx52* form = Launched();
    std::vector<TComponent*> parts;
    // Follows ownership, which also reaches components that are not controls, such as data sets.
    // It is a std::function captured by reference because a lambda cannot call itself by name.
    std::function<void(TComponent*)> components = [&](TComponent* owner) {
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            parts.push_back(owner->Components(i));
            components(owner->Components(i));
        }
    };
    // Follows parentage instead. A control that is both owned and placed inside the window is
    // therefore listed twice, which only repeats its checks; the counts below are visits, not
    // distinct controls.
    std::function<void(TWinControl*)> controls = [&](TWinControl* container) {
        for (int i = 0; i < container->ControlCount(); ++i) {
            parts.push_back(container->Controls(i));
            if (auto* windowed = dynamic_cast<TWinControl*>(container->Controls(i))) controls(windowed);
        }
    };
    components(form);
    controls(form);
    // Guards against a walk that finds next to nothing, which would let the loop below pass
    // without checking much.
    ASSERT_GT(parts.size(), 200u);
    int selectPanels = 0, edits = 0;
    for (TComponent* part : parts) {
        SCOPED_TRACE(part->Name() + ": " + part->ClassName());
        // Compares pointers, not just yes or no: both casts must refuse the same parts with null
        // and give the same address for those they accept.
        EXPECT_EQ(ClassCast<TWinControl>(part), dynamic_cast<TWinControl*>(part));
        EXPECT_EQ(ClassCast<TSelectPanel>(part), dynamic_cast<TSelectPanel*>(part));
        EXPECT_EQ(ClassCast<TSpinEdit>(part), dynamic_cast<TSpinEdit*>(part));
        EXPECT_EQ(ClassCast<TF2Button>(part), dynamic_cast<TF2Button*>(part));
        EXPECT_EQ(ClassCast<TClientDataSet>(part), dynamic_cast<TClientDataSet*>(part));
        EXPECT_EQ(ClassCast<TMemo>(part), dynamic_cast<TMemo*>(part));
        EXPECT_EQ(ClassCast<TCustomEdit>(part), dynamic_cast<TCustomEdit*>(part));
        EXPECT_EQ(ClassCast<TCustomComboBox>(part), dynamic_cast<TCustomComboBox*>(part));
        EXPECT_EQ(ClassCast<TCheckBox>(part), dynamic_cast<TCheckBox*>(part));
        EXPECT_EQ(ClassCast<TBitCheckBox>(part), dynamic_cast<TBitCheckBox*>(part));
        EXPECT_EQ(ClassCast<TRadioButton>(part), dynamic_cast<TRadioButton*>(part));
        EXPECT_EQ(ClassCast<TCustomRadioGroup>(part), dynamic_cast<TCustomRadioGroup*>(part));
        selectPanels += dynamic_cast<TSelectPanel*>(part) != nullptr;
        edits += dynamic_cast<TCustomEdit*>(part) != nullptr;
    }
    // Makes sure the casts were also tried on parts they have to accept, since a window without
    // such parts would compare null with null throughout.
    EXPECT_GT(selectPanels, 0);
    EXPECT_GT(edits, 10);
}

// Many of these values come from the demo installation's tables and not from the window, so a
// change to that data can fail this test without any change to the form.
TEST_F(TReportForm, TheReportOptionsStartAsTheInstallationSays) {
    TfrmMerx52* form = Launched();
    EXPECT_EQ(form->btnOk->Caption(), Gb(u8"后台处理"));
    EXPECT_EQ(form->ProgramKind(), "R");
    EXPECT_EQ(form->GenKinds, gkReportFile);
    EXPECT_TRUE(form->chkView->Checked());
    EXPECT_FALSE(form->chkDirectPrint->Enabled());
    EXPECT_EQ(form->ReportFont, Gb(u8"宋体"));
    EXPECT_EQ(form->cboDateType->Items()->Count(), 5);
    EXPECT_EQ(form->cboDateType->ItemIndex(), 0); // the company's date order 1
    EXPECT_TRUE(form->LocalServer());
    EXPECT_TRUE(form->btnQuery->Enabled()); // ADMMB's element 3 of MERX52 is "N"
    EXPECT_TRUE(form->btnDesign->Enabled());
    // The program's defaults of CMSMT: footer 01 and sign-off 01, both changeable.
    EXPECT_EQ(form->edNoteID->Text(), "01");
    EXPECT_EQ(form->edNote1->Text(), Gb(u8"本报表仅供内部参考"));
    EXPECT_EQ(form->edNote3->Text(), Gb(u8"分机 2301"));
    EXPECT_EQ(form->edSignInID->Text(), "01");
    EXPECT_EQ(form->edSignIn2->Text(), Gb(u8"审核:"));
    EXPECT_TRUE(form->btnNote->Enabled() && form->btnSignIn->Enabled());
    EXPECT_FALSE(form->edNote1->ReadOnly() || form->edSignIn1->ReadOnly());
    EXPECT_EQ(form->edNoteID->MaxLength(), 6);
    EXPECT_EQ(form->edNote2->MaxLength(), 255);
    EXPECT_EQ(form->edSignIn3->MaxLength(), 255);
    EXPECT_EQ(form->sp01->BeginEdit()->MaxLength(), 4);
    EXPECT_EQ(form->sp01->EndEdit()->MaxLength(), 4);
    // Outside a template both branches of if constexpr are still compiled, so btnWebDesign has to
    // be a member in both editions. In the edition without web reports it exists but stays null.
    if constexpr (KrEdition90) {
        ASSERT_NE(form->btnWebDesign, nullptr);
        EXPECT_TRUE(form->btnWebDesign->Visible()); // SYS181 is "Y"
        EXPECT_EQ(form->btnWebDesign->Left(), form->btnPeriod->Left() + form->btnPeriod->Width() + 15);
    } else {
        EXPECT_EQ(form->btnWebDesign, nullptr);
        // The null pointer alone would not rule out a button that was created under this name but
        // never assigned to the member.
        EXPECT_EQ(form->FindComponent("btnWebDesign"), nullptr);
    }
}

TEST_F(TReportForm, TheSystemPageIsLaidOut) {
    TfrmMerx52* form = Launched();
    // Pages count from 0, so this opens the second one; the window starts on tsOption1.
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    // Only lower limits for the window's size, while the positions below are exact.
    EXPECT_GE(form->Width(), 585);
    EXPECT_GE(form->Height(), 460);
    // Left and Top count from each control's parent, so controls in different group boxes can have
    // nearly equal numbers without overlapping.
    const struct {
        TControl* Control;
        int Left, Top;
    } places[] = {{form->lblToday, 8, 9},      {form->edPrintDate, 70, 5},  {form->lblDateType, 224, 9},
                  {form->cboDateType, 280, 5}, {form->grpGenType, 242, 31}, {form->chkView, 8, 13},
                  {form->chkHTML, 8, 28},      {form->chkDirectPrint, 8, 43}, {form->chkNotify, 241, 120},
                  {form->btnNotify, 350, 116}, {form->grpNote, 8, 152},     {form->grpSignIn, 8, 256},
                  {form->edNoteID, 53, 12},    {form->edNote1, 53, 34},     {form->edNote3, 53, 74},
                  {form->chkNoteEPPrint, 148, 15}, {form->edSignIn2, 53, 54}, {form->chkSignInEPPrint, 148, 16}};
    for (const auto& p : places) {
        EXPECT_EQ(p.Control->Left(), p.Left) << p.Control->Name();
        EXPECT_EQ(p.Control->Top(), p.Top) << p.Control->Name();
    }
    EXPECT_EQ(form->grpGenTime->Top(), 31);
    EXPECT_EQ(form->grpGenTime->Width(), 225);
    EXPECT_EQ(form->grpNote->Width(), 420);
    EXPECT_EQ(form->grpSignIn->Height(), 99);
    EXPECT_EQ(form->edNote2->Width(), 365);
    // The lookup button's place is derived from the code edit, 2 pixels beyond its right edge, so
    // the two have to move together.
    EXPECT_EQ(form->btnNote->Left(), form->edNoteID->Left() + form->edNoteID->Width() + 2);
    EXPECT_EQ(form->btnSignIn->Left(), form->edSignInID->Left() + form->edSignInID->Width() + 2);
}

// The job the server stored, element by element.
TEST_F(TReportForm, TheStoredJobCarriesEveryReportOption) {
    struct TCase {
        const char* Name;
        bool Html, SignInEveryPage;
        int DateType;
        int Kinds;
    };
    // The second case turns every option on at once. Kinds adds up the outputs: the report file
    // alone gives 1, and the web page adds 2 to make 3.
    for (const TCase c : {TCase{"report only", false, false, 0, 1}, TCase{"report and web page", true, true, 2, 3}}) {
        SCOPED_TRACE(c.Name);
        HeadlessWidgetSet()->Reset();
        TfrmMerx52* form = Launched();
        form->sp01->BeginEdit()->SetText("A110");
        form->sp01->EndEdit()->SetText("B260");
        ASSERT_TRUE(form->pgOption->UserSelect(1));
        // Both boxes start unchecked, so one click turns them on. The click, unlike a plain
        // assignment, is what the user does, and GenKinds must have followed it by the check
        // below.
        if (c.Html) Click(form->chkHTML);
        if (c.SignInEveryPage) Click(form->chkSignInEPPrint);
        form->cboDateType->SetItemIndex(c.DateType);
        EXPECT_EQ(form->GenKinds, c.Kinds);
        form->btnOk->Click();
        // The result value names a stored job only after a successful submit, so the test ends
        // here with the window's messages otherwise.
        ASSERT_EQ(form->JobResultCode(), jrSubmitted) << form->MessageTexts();
        const Variant job = StoredJob(Text(form->JobResultValue()));
        ASSERT_TRUE(job.IsArray());
        // Texts and infos run in parallel from index 1: texts[n] holds the caption and control
        // name of a condition, infos[n] its value. For example texts[1] names sp01 and infos[1]
        // carries its bounds A110 and B260.
        const Variant env = job[0], texts = job[1], infos = job[2];
        ASSERT_EQ(env.HighBound(), 14);
        EXPECT_EQ(env[13].AsInteger(), c.Kinds);
        EXPECT_EQ(Text(env[14]), "");
        EXPECT_EQ(Text(env[9]), "R");
        ASSERT_EQ(texts.HighBound(), 5);
        const struct {
            int Index;
            AnsiString Caption, Name;
        } captions[] = {{1, Gb(u8"选择单别"), "sp01"},
                        {2, Gb(u8"签核"), "grpSignIn"},
                        {3, Gb(u8"页脚"), "grpNote"},
                        {4, Gb(u8"日期类型"), "cboDateType"},
                        {5, Gb(u8"制表日期"), "edPrintDate"}};
        for (const auto& t : captions) {
            EXPECT_EQ(Text(texts[t.Index][0]), t.Caption) << t.Index;
            EXPECT_EQ(Text(texts[t.Index][1]), t.Name) << t.Index;
        }
        ASSERT_EQ(infos.HighBound(), 5);
        // The first element tells how the user chose. Character 4 stands before a range's begin
        // and end; character 5, in the lookup test below, stands before the entries of a list.
        EXPECT_EQ(Text(infos[1][0]), AnsiString(1, '\x04'));
        EXPECT_EQ(Text(infos[1][1]), "A110");
        EXPECT_EQ(Text(infos[1][2]), "B260");
        const Variant signIn = infos[2], note = infos[3];
        // A difference of 5 means six elements: the caption of the every-page box, its state, the
        // code and the three lines. The footer has the same layout.
        ASSERT_EQ(signIn.HighBound() - signIn.LowBound(), 5);
        EXPECT_EQ(Text(signIn[0]), Gb(u8"每页打印签核"));
        EXPECT_EQ(signIn[1].AsBoolean(), c.SignInEveryPage);
        EXPECT_EQ(Text(signIn[2]), "01");
        EXPECT_EQ(Text(signIn[3]), Gb(u8"制表:"));
        EXPECT_EQ(Text(signIn[5]), Gb(u8"核准:"));
        EXPECT_EQ(Text(note[0]), Gb(u8"每页打印页脚"));
        EXPECT_FALSE(note[1].AsBoolean());
        EXPECT_EQ(Text(note[2]), "01");
        EXPECT_EQ(Text(note[4]), Gb(u8"如有疑问请洽资讯部"));
        // The job counts date types from 1 and the combo box from 0, so the cases with index 0 and
        // 2 store 1 and 3.
        EXPECT_EQ(infos[4][0].AsInteger(), c.DateType + 1);
        EXPECT_EQ(Text(infos[4][1]), form->cboDateType->Items()->Strings(c.DateType));
        // The print date is stored as eight digits, without the separators.
        EXPECT_EQ(Text(infos[5]), "20240506");
        // Lets go of this case's window before the next one is launched; form must not be used
        // after this.
        Form.reset();
    }
}

TEST_F(TReportForm, UncheckingTheLastOutputKeepsThePreviousKinds) {
    TfrmMerx52* form = Launched();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    Click(form->chkView);
    EXPECT_FALSE(form->chkView->Checked());
    // The box stays unchecked and a message appears, but GenKinds keeps its last value instead of
    // becoming empty.
    EXPECT_EQ(form->GenKinds, gkReportFile);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].DlgType, mtInformation);
    Click(form->chkHTML);
    // The kinds are worked out from the boxes again: chkView is still off, so the kept report file
    // is dropped and not combined with the web page.
    EXPECT_EQ(form->GenKinds, gkHtml);
}

TEST_F(TReportForm, FooterAndSignOffCodesAreCheckedWhenLeft) {
    TfrmMerx52* form = Launched();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    struct TCase {
        const char* Name;
        TEdit* Code;
        TEdit* Line1;
        AnsiString Typed;
        AnsiString Kept, FirstLine;
        bool Warned;
    };
    // An unknown code such as "99" is cleared together with its line, with a warning and the focus
    // back on the code. Emptying the code clears the line too, but silently.
    const TCase cases[] = {
        {"another footer", form->edNoteID, form->edNote1, "02", "02", Gb(u8"机密文件 请勿外流"), false},
        {"another sign-off", form->edSignInID, form->edSignIn1, "03", "03", Gb(u8"会计:"), false},
        {"a footer that does not exist", form->edNoteID, form->edNote1, "99", "", "", true},
        {"a sign-off that does not exist", form->edSignInID, form->edSignIn1, "X1", "", "", true},
        {"emptied", form->edNoteID, form->edNote1, "", "", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HeadlessWidgetSet()->Reset();
        c.Code->SetText("01");
        // No case expects this text afterwards, so a line that was not rewritten is noticed.
        c.Line1->SetText("before");
        // This one enter handler serves both codes, while each has its own exit handler. It has to
        // run before the new code is set, because leaving an unchanged code looks nothing up.
        form->edNoteIDEnter(c.Code);
        c.Code->SetText(c.Typed);
        if (c.Code == form->edNoteID)
            form->edNoteIDExit(c.Code);
        else
            form->edSignInIDExit(c.Code);
        EXPECT_EQ(c.Code->Text(), c.Kept);
        EXPECT_EQ(c.Line1->Text(), c.FirstLine);
        ASSERT_EQ(Dialogs().size(), c.Warned ? 1u : 0u);
        if (c.Warned) {
            EXPECT_EQ(Dialogs()[0].DlgType, mtWarning);
            EXPECT_EQ(Screen->ActiveControl(), c.Code);
        }
    }
    // Unchanged: nothing is looked up, the lines stay.
    HeadlessWidgetSet()->Reset();
    // The last case left the code empty. The line is deliberately not the text of footer 01, so a
    // lookup would overwrite it and be seen.
    form->edNoteID->SetText("01");
    form->edNote1->SetText("kept as typed");
    form->edNoteIDEnter(form->edNoteID);
    form->edNoteIDExit(form->edNoteID);
    EXPECT_EQ(form->edNote1->Text(), "kept as typed");
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(TReportForm, F2OnACodeLooksUpItsKind) {
    TfrmMerx52* form = Launched();
    AnsiString listed;
    // Answers each modal window in the user's place; the returned value is its modal result. A
    // window without a lookup list is cancelled, and listed then stays empty and fails the check
    // below. Row 1 is the second entry, hence code "02".
    HeadlessWidgetSet()->SetResponder([&](TCustomForm& window) {
        auto* list = dynamic_cast<TListView*>(window.FindComponent("lvData"));
        if (!list) return mrCancel;
        listed = IntToStr(list->Items()->Count());
        list->UserSelect(1);
        UserInput::ClickButton(window, "btnOk");
        return mrOk;
    });
    form->F2Key(VK_F2, form->edSignInID);
    EXPECT_EQ(listed, "3"); // the three sign-offs
    EXPECT_EQ(form->edSignInID->Text(), "02");
    EXPECT_EQ(form->edSignIn1->Text(), Gb(u8"经办:"));
    // Sign-off 02 has no third line, so the one shown for 01 must be cleared and not left
    // standing.
    EXPECT_EQ(form->edSignIn3->Text(), "");
    EXPECT_EQ(form->LastCode, "02");
    // Cancelled: nothing changes.
    HeadlessWidgetSet()->SetResponder([](TCustomForm&) { return mrCancel; });
    // Without the new responder the earlier one would still pick the second row here.
    form->F2Key(VK_F2, form->edNoteID);
    EXPECT_EQ(form->edNoteID->Text(), "01");
    EXPECT_EQ(form->edNote1->Text(), Gb(u8"本报表仅供内部参考"));
}

TEST_F(TReportForm, DocumentTypesChosenFromTheLookupGoIntoTheList) {
    TfrmMerx52* form = Launched();
    // The panel starts as a range, so a single click switches it to the list.
    Click(form->sp01->UserChoiceBox()); // list entry
    ASSERT_FALSE(form->sp01->UserChoice());
    int lookups = 0;
    // The expected row count is read from the store, so document types can be added to the demo
    // data. The first and third rows must still be 9010 and 9030.
    const int KindNine = Store->Run(
        [](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM CMSMQ WHERE MQ003 = '9'")[0][0].AsInteger(); });
    HeadlessWidgetSet()->SetResponder([&](TCustomForm& window) {
        auto* list = dynamic_cast<TListView*>(window.FindComponent("lvData"));
        if (!list) return mrCancel;
        ++lookups;
        EXPECT_TRUE(list->MultiSelect());
        EXPECT_EQ(list->Items()->Count(), KindNine); // the document types of kind 9
        // Leaving out the row between them shows that the selected rows are taken, not simply the
        // first two.
        list->Items()->Item(0)->SetSelected(true);
        list->Items()->Item(2)->SetSelected(true);
        UserInput::ClickButton(window, "btnOk");
        return mrOk;
    });
    form->F2Key(VK_F2, form->sp01->ListView());
    EXPECT_EQ(lookups, 1);
    // F2 in the print date is not a document-type lookup.
    form->F2Key(VK_F2, form->edPrintDate);
    EXPECT_EQ(lookups, 1);
    ASSERT_TRUE(form->BuildJob());
    // Part 2 of the job holds the values, and index 1 is the program's own condition, sp01.
    const Variant value = form->JobVariant()[2][1];
    EXPECT_EQ(Text(value[0]), AnsiString(1, '\x05'));
    // Three elements: the list marker and one entry for each chosen row. Each entry is itself an
    // array with the document type first.
    ASSERT_EQ(value.HighBound() - value.LowBound(), 2);
    EXPECT_EQ(Text(value[1][0]), "9010");
    EXPECT_EQ(Text(value[2][0]), "9030");
}

TEST_F(TReportForm, AFifthCharacterIsRefusedInTheBounds) {
    TfrmMerx52* form = Launched();
    for (TLyxMaskEdit* edit : {form->sp01->BeginEdit(), form->sp01->EndEdit()}) {
        // Starts empty, so that all four allowed characters come from the typing. Keys are needed
        // because MaxLength limits what a user types, not what code assigns.
        edit->SetText("");
        Click(edit);
        Type("A1105");
        EXPECT_EQ(edit->Text(), "A110");
    }
}

TEST_F(TReportForm, SchemesStoreTheFooterAndSignOffControls) {
    TfrmMerx52* form = Launched();
    form->CollectSchemeFields();
    const AnsiString fields = form->SchemeFields();
    for (const char* part : {"sp01.style;", "edNoteID.text;", "edNote3.text;", "chkNoteEPPrint.checked;",
                             "edSignInID.text;", "chkSignInEPPrint.checked;"})
        EXPECT_NE(fields.find(part), AnsiString::npos) << part << " in " << fields;
    // Schemes keep the footer before the sign-off, the reverse of their order in the job. The
    // comparison relies on the loop above having found both: a missing sign-off would give npos,
    // which is larger than any position.
    EXPECT_LT(fields.find("edNoteID.text;"), fields.find("edSignInID.text;"));
}

TEST_F(TReportForm, RepublicOfChinaYearsAreLeftOutWhenTheCompanyUsesWesternYearsOnly) {
    Exec("UPDATE ADMMA SET MA003 = '2' WHERE MA002 = 'SYS026'");
    TfrmMerx52* form = Launched();
    // The window has read the setting during its launch, so it is put back at once, before a
    // failing ASSERT could leave the test and keep the changed value in the store.
    Exec("UPDATE ADMMA SET MA003 = '1' WHERE MA002 = 'SYS026'");
    ASSERT_EQ(form->cboDateType->Items()->Count(), 3);
    form->cboDateType->SetItemIndex(2);
    ASSERT_TRUE(form->BuildJob());
    // The number stored is the position in the shortened list plus one, so index 2 gives 3 here
    // just as it does in the full list of five.
    EXPECT_EQ(form->JobVariant()[2][4][0].AsInteger(), 3);
}

TEST_F(TReportForm, ThePeriodicButtonSwitchesTheRunModes) {
    TfrmMerx52* form = Launched();
    Click(form->btnPeriod);
    ASSERT_TRUE(form->btnPeriod->Down());
    EXPECT_FALSE(form->btnQuery->Enabled());
    EXPECT_FALSE(form->btnDesign->Enabled());
    // The button is null in the edition without web reports, so it is tested at run time here and
    // again after the second click.
    if (form->btnWebDesign) {
        EXPECT_FALSE(form->btnWebDesign->Enabled());
    }
    Click(form->btnPeriod);
    ASSERT_FALSE(form->btnPeriod->Down());
    EXPECT_TRUE(form->btnQuery->Enabled());
    EXPECT_TRUE(form->btnDesign->Enabled());
    if (form->btnWebDesign) {
        EXPECT_TRUE(form->btnWebDesign->Enabled());
    }
}

TEST_F(TReportForm, AProgramMarkedForNoDirectQueryDisablesIt) {
    Exec("UPDATE ADMMB SET MB006 = 'Y' WHERE MB001 = 'MERX52'");
    TfrmMerx52* form = Launched();
    Exec("UPDATE ADMMB SET MB006 = 'N' WHERE MB001 = 'MERX52'");
    // Only the edition with web reports obeys this mark; in the other one the query button stays
    // enabled.
    EXPECT_EQ(form->btnQuery->Enabled(), !KrEdition90);
    EXPECT_TRUE(form->btnDesign->Enabled());
}

TEST_F(TReportForm, TheWebReportButtonHidesWhenTheCompanyTurnsWebReportsOff) {
    // The skip also leaves the test, which matters because btnWebDesign is null in that edition
    // and is dereferenced below.
    if constexpr (!KrEdition90) GTEST_SKIP() << "the 7.0 edition has no web report";
    Exec("UPDATE ADMMA SET MA003 = 'N' WHERE MA002 = 'SYS181'");
    TfrmMerx52* form = Launched();
    Exec("UPDATE ADMMA SET MA003 = 'Y' WHERE MA002 = 'SYS181'");
    EXPECT_FALSE(form->btnWebDesign->Visible());
    EXPECT_TRUE(form->btnDesign->Visible());
}

TEST_F(TReportForm, AFreeFormatReportHasThreeMoreConditionsAndNoDirectQuery) {
    TfrmMerx52Probe* form = Launched(Variant(), true);
    EXPECT_EQ(form->ProgramKind(), "F");
    // Font, font size and printable width go between the program's own condition and the four
    // common ones. The base grows from 4 to 7 and the count from 5 to 8, and the sign-off moves
    // from index 2 to 5.
    EXPECT_EQ(form->CondBase(), 7);
    EXPECT_EQ(form->CondCount(), 8);
    EXPECT_FALSE(form->btnQuery->Visible());
    // Distinct values, so that size and width can be told apart at indexes 3 and 4 of the job. The
    // font is left as the launch set it.
    form->ReportFontSize = 10;
    form->ReportWidth = 132;
    ASSERT_TRUE(form->BuildJob()) << form->MessageTexts();
    const Variant texts = form->JobVariant()[1], infos = form->JobVariant()[2];
    ASSERT_EQ(texts.HighBound(), 8);
    // The three added conditions carry a caption but an empty control name, unlike the others.
    const struct {
        int Index;
        AnsiString Caption, Name;
    } captions[] = {{1, Gb(u8"选择单别"), "sp01"},   {2, Gb(u8"字型"), ""},           {3, Gb(u8"字型大小"), ""},
                    {4, Gb(u8"报表可印宽度"), ""},   {5, Gb(u8"签核"), "grpSignIn"},  {6, Gb(u8"页脚"), "grpNote"},
                    {7, Gb(u8"日期类型"), "cboDateType"}, {8, Gb(u8"制表日期"), "edPrintDate"}};
    for (const auto& t : captions) {
        EXPECT_EQ(Text(texts[t.Index][0]), t.Caption) << t.Index;
        EXPECT_EQ(Text(texts[t.Index][1]), t.Name) << t.Index;
    }
    EXPECT_EQ(Text(infos[2]), Gb(u8"宋体"));
    EXPECT_EQ(infos[3].AsInteger(), 10);
    EXPECT_EQ(infos[4].AsInteger(), 132);
    EXPECT_EQ(Text(infos[5][2]), "01"); // the sign-off after them
    EXPECT_EQ(Text(infos[8]), "20240506");
}

} // namespace
