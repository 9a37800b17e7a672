/*
 * Writes or sets language packages, which are XML texts, applies them to a form through a
 * controller and checks what the form, its controls and the message lookup then give. The
 * interface code page selects a language folder, the package name gives a file in it, activating
 * the controller parses the package, and its reader walks the components and sets properties from
 * the attributes of the matching elements. GetLangString takes single messages from the same
 * packages without a controller. Folders, packages and configuration can be kept between reads, so
 * some tests control file times and batches to show when a change becomes visible.
 */
#include "lang/LangController.h"

#include "lang/DesignType.h"
#include "lang/PropertyPath.h"
#include "platform/db/wwDBComb.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "runtime/SchedraIni.h"
#include "tests/StampTest.h"
#include "tests/lang/LangTest.h"

namespace {

// The class names count as data here: ApplyClassChain uses them as package names, so
// TfrmLangBase.Lng is applied before TfrmLangChild.Lng.
class TfrmLangBase : public TForm {
    KR_CLASS(TfrmLangBase, TForm)
public:
    using TForm::TForm;
};

class TfrmLangChild : public TfrmLangBase {
    KR_CLASS(TfrmLangChild, TfrmLangBase)
public:
    using TfrmLangBase::TfrmLangBase;
};

// Each load event as "before|after <component> <element>".
struct TLoadRecorder {
    std::vector<std::string> Calls;
    void Before(TComponent* c, const TXMLNode& n) {
        Calls.push_back("before " + c->Name() + " " + WideToAnsi(n.NodeName()));
    }
    void After(TComponent* c, const TXMLNode& n) {
        Calls.push_back("after " + c->Name() + " " + WideToAnsi(n.NodeName()));
    }
    // Binds both events to this recorder, replacing the handlers set before. The recorder must
    // live as long as loading can still call them.
    void Listen(TLanguageController* controller) {
        controller->SetBeforeLoadComponent(TLoadComponentEvent::Bind<&TLoadRecorder::Before>(this));
        controller->SetAfterLoadComponent(TLoadComponentEvent::Bind<&TLoadRecorder::After>(this));
    }
};

class LangControllerTest : public TLangTest {
protected:
    // The code pages are set before the form and controller are created. Tests that call Configure
    // again do so before they write or apply a package.
    void SetUp() override {
        TLangTest::SetUp();
        Configure("936", "936");
        Form.reset(NewComponent<TfrmLangChild>(nullptr));
        Form->SetName("frmTest");
        Form->SetCaption("Form");
        btnOk = Add<TButton>("btnOk");
        lblName = Add<TLabel>("lblName");
        memNote = Add<TMemo>("memNote");
        memNote->Lines()->SetText("first");
        cboKind = Add<TComboBox>("cboKind");
        cboKind->Items()->SetText("one\r\ntwo\r\nthree");
        // Selects "two", neither the first item nor none, so that a selection lost or reset by a
        // package shows up.
        cboKind->SetItemIndex(1);
        Controller = NewComponent<TKrLangController>(Form.get());
        // The controller is owned by the form and has a name, so an element called LangController
        // in a package addresses it like any control.
        Controller->SetName("LangController");
    }

    // The owner can be another component while the parent is still the form. This gives a control
    // that is reached through a nested owner.
    template <class T> T* Add(const char* name, TComponent* owner = nullptr) {
        T* control = NewComponent<T>(owner ? owner : Form.get());
        control->SetName(name);
        control->SetParent(Form.get());
        return control;
    }

    // A package file under app/MultiLanguage/<code>/, its text written in codePage under a
    // declaration naming encoding.
    void WritePackage(const char* code, const char* name, const std::u16string& xml,
                      unsigned codePage = CP_UTF8, const char16_t* encoding = u"UTF-8") {
        // The declared encoding and the code page of the bytes are separate parameters. A caller
        // that changes one must change the other, for example 950 with Big5 or 936 with GB2312.
        const std::u16string text =
            u"<?xml version=\"1.0\" encoding=\"" + std::u16string(encoding) + u"\"?>" + xml;
        WriteFile(Folder / "app" / "MultiLanguage" / code / (std::string(name) + ".Lng"),
                  WideCharToMultiByte(codePage, text));
    }

    void Apply(const AnsiString& packageXml) {
        // Changing the text closes an open package, so Apply can be called repeatedly and
        // SetActive then parses the new text.
        Controller->PackageText()->SetText(packageXml);
        Controller->SetActive(true);
        Controller->Reader()->LoadComponent(Form.get());
    }

    // As the base form applies its class chain: the most basic class first, each package only
    // when its file exists.
    void ApplyClassChain() {
        std::vector<AnsiString> names;
        // The walk goes from the derived class up and inserts each name at the front. For this
        // form that gives TfrmLangBase, then TfrmLangChild; TForm ends the loop and is not
        // included.
        for (TClass c = Form->ClassType(); c != TForm::StaticClass(); c = c->Parent)
            names.insert(names.begin(), c->Name);
        for (const AnsiString& name : names) {
            // Sets the package file from the language folder and the name, so it has to come
            // before the check whether that file exists. A skipped class leaves the controller
            // closed.
            Controller->SetLangPackageName(name);
            if (!FileExists(Controller->PackageFile())) continue;
            Controller->SetActive(true);
            Controller->Reader()->LoadComponent(Form.get());
        }
    }

    // Owns the controller and the controls, directly or through another owner; the raw pointers
    // below end with it.
    TOwned<TfrmLangChild> Form;
    TButton* btnOk = nullptr;
    TLabel* lblName = nullptr;
    TMemo* memNote = nullptr;
    TComboBox* cboKind = nullptr;
    TKrLangController* Controller = nullptr;
};

// ---- Folders and codes ------------------------------------------------------------------------

TEST(LangCodeTest, CodePageToLangCode) {
    // The code page must match exactly: a leading blank in " 936" is enough to get no language
    // code, just like an unlisted code page such as 1252.
    const struct {
        const char* CodePage;
        const char* Code;
    } cases[] = {{"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}, {"1252", ""}, {"", ""}, {" 936", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CodePageToLangCode(c.CodePage), c.Code) << c.CodePage;
}

TEST_F(TLangTest, GetLangFolderByInterfaceCodePage) {
    // Only the folder named in Existing is created. The null results come either from a code page
    // with no language code, such as 1252, or from a folder of another language: interface 936
    // needs CHS, and CHT does not serve instead.
    const struct {
        const char* Acp;
        const char* UI;
        const char* Existing;
        const char* Expected; // below app/
    } cases[] = {
        {"936", "936", "CHS", "MultiLanguage/CHS/"},
        {"936", "950", "CHT", "MultiLanguage/CHT/"},
        {"1252", "437", "ENG", "MultiLanguage/ENG/"},
        {"936", "936", "CHT", nullptr},
        {"936", "1252", "ENG", nullptr},
        {"936", "65001", "CHS", nullptr},
    };
    for (const auto& c : cases) {
        // Removes the language folder of the case before, which could otherwise be found in this
        // one.
        std::filesystem::remove_all(Folder / "app");
        Configure(c.Acp, c.UI);
        std::filesystem::create_directories(Folder / "app" / "MultiLanguage" / c.Existing);
        EXPECT_EQ(GetLangFolder(dtClient), c.Expected ? Base + c.Expected : AnsiString())
            << c.UI << " " << c.Existing;
    }
}

TEST_F(TLangTest, GetLangFolderOfTheServerReadsTheServerFile) {
    Configure("936", "936");
    // Only the server's file names code page 950. The client still has 936 and would need a CHS
    // folder, which is not there, so its result is empty.
    WriteFile(Folder / "app" / "SchedraS.ini", "[CodePage]\nUICodePage=950\n");
    std::filesystem::create_directories(Folder / "app" / "MultiLanguage" / "CHT");
    EXPECT_EQ(GetLangFolder(dtServer), Base + "MultiLanguage/CHT/");
    EXPECT_EQ(GetLangFolder(dtClient), "");
}

// A configuration written just now is read again on every call outside a batch, once within one.
TEST_F(TLangTest, WithinABatchAFreshConfigurationIsReadOnce) {
    Configure("936", "936");
    {
        // The batch lasts as long as this object, so the braces around it are part of the test:
        // leaving them ends the batch.
        const TStampBatch batch;
        const auto first = ReadSchedraIni(dtClient);
        EXPECT_EQ(first->UICodePage(), "936");
        WriteFile(Folder / "app" / "SchedraC.ini", "[CodePage]\nDBCodePage=936\nUICodePage=950\n");
        // The file now says 950, yet the batch must hand back the very object read first. The next
        // batch is the first to see the new value.
        EXPECT_EQ(ReadSchedraIni(dtClient), first);
    }
    {
        const TStampBatch next;
        const auto second = ReadSchedraIni(dtClient);
        EXPECT_EQ(second->UICodePage(), "950");
        EXPECT_EQ(ReadSchedraIni(dtClient), second);
    }
    const auto outside = ReadSchedraIni(dtClient);
    EXPECT_NE(ReadSchedraIni(dtClient), outside);
}

TEST_F(LangControllerTest, LangPackageNameNamesTheFileInTheLanguageFolder) {
    std::filesystem::create_directories(Folder / "app" / "MultiLanguage" / "CHS");
    // No such package is written. The path is put together from the existing language folder even
    // so.
    Controller->SetLangPackageName("TfrmBaseGene");
    EXPECT_EQ(Controller->PackageFile(), Base + "MultiLanguage/CHS/TfrmBaseGene.Lng");
    std::filesystem::remove_all(Folder / "app" / "MultiLanguage");
    // The name is set again after the folder is gone, so that the path is worked out anew.
    Controller->SetLangPackageName("TKRForm");
    EXPECT_EQ(Controller->PackageFile(), "TKRForm.Lng") << "no folder: the bare file name";
}

// ---- Applying packages ------------------------------------------------------------------------

TEST_F(LangControllerTest, RootAppliesToTheFormAndElementsToComponentsByName) {
    Apply("<Root Caption='X'><Group><btnOk Caption='Y' Hint='Z'/></Group><btnOk Caption='second'/>"
          "<lblName Font.Name='Arial'/><memNote Lines_3='abc'/></Root>");
    EXPECT_EQ(Form->Caption(), "X");
    EXPECT_EQ(btnOk->Caption(), "Y") << "the first element of that name, wherever it stands";
    EXPECT_EQ(btnOk->Hint(), "Z");
    EXPECT_EQ(lblName->Font()->Name(), "Arial");
    // Neither the form nor the button may change along with the label, which shows that the
    // label's font is set on its own.
    EXPECT_NE(Form->Font()->Name(), "Arial");
    EXPECT_NE(btnOk->Font()->Name(), "Arial");
    ASSERT_EQ(memNote->Lines()->Count(), 4);
    EXPECT_EQ(memNote->Lines()->Text(), "first\r\n\r\n\r\nabc\r\n");
}

TEST_F(LangControllerTest, AFarLineIsOneChangeOfTheMemo) {
    struct TCounter {
        int Changes = 0;
        void Change(TObject*) { ++Changes; }
    } counter;
    memNote->SetOnChange(TNotifyEvent::Bind<&TCounter::Change>(&counter));
    // Index 5000 makes 5001 lines: the existing first line, 4999 empty ones and the new one.
    // Announcing each added line would call the handler thousands of times.
    Apply("<Root><memNote Lines_5000='far'/></Root>");
    // The counter is local to this test while the memo lives on until the fixture is torn down, so
    // the handler is taken off here.
    memNote->SetOnChange(TNotifyEvent());
    ASSERT_EQ(memNote->Lines()->Count(), 5001);
    EXPECT_EQ(memNote->Lines()->Strings(5000), "far");
    EXPECT_EQ(memNote->Lines()->Strings(0), "first");
    EXPECT_EQ(counter.Changes, 1) << "the padding lines are announced with the line, once";
}

TEST_F(LangControllerTest, TheFormsOwnElementAppliesAfterTheRoot) {
    // The form gets both elements in turn. The caption of its own element replaces the root's, and
    // the hint, which only the root sets, stays.
    Apply("<Root Caption='root' Hint='h'><frmTest Caption='own'/></Root>");
    EXPECT_EQ(Form->Caption(), "own");
    EXPECT_EQ(Form->Hint(), "h");
}

TEST_F(LangControllerTest, ReadersByClass) {
    // An empty element is enough, because the reader class is chosen by the component and not by
    // the attributes.
    const TXMLNode node;
    const struct {
        TComponent* Component;
        TClass Reader;
    } cases[] = {
        {cboKind, TCustomComboBoxRead::StaticClass()},
        {Add<TwwDBComboBox>("cboScheme"), TwwDBCustomComboBoxRead::StaticClass()},
        {btnOk, TComponentRead::StaticClass()},
        {Form.get(), TComponentRead::StaticClass()},
    };
    for (const auto& c : cases) {
        // The interface does not give the class, so the reader is cast to TObject to read it. The
        // cast to a reference throws if the reader is not a TObject.
        const std::unique_ptr<ILangRead> reader = TReaderFactory::CreateReader(c.Component, node);
        EXPECT_STREQ(dynamic_cast<TObject&>(*reader).ClassType()->Name, c.Reader->Name)
            << c.Component->Name();
        EXPECT_EQ(reader->GetComponent(), c.Component);
    }
}

TEST_F(LangControllerTest, ComboBoxesKeepTheirSelectionWhenTheirItemsAreReplaced) {
    auto* cboScheme = Add<TwwDBComboBox>("cboScheme");
    cboScheme->Items()->SetText("one\r\ntwo\r\nthree");
    cboScheme->SetItemIndex(1);
    // Both packages name an ItemIndex other than 1, and it must not win. The selection stays at
    // position 1, so the text changes from "two" to "Zwei" with the item.
    Apply("<Root><cboKind Items_0='Eins' Items_1='Zwei' Items_2='Drei' ItemIndex='2'/>"
          "<cboScheme Items_1='Zwei' ItemIndex='0'/></Root>");
    EXPECT_EQ(cboKind->Items()->Text(), "Eins\r\nZwei\r\nDrei\r\n");
    EXPECT_EQ(cboKind->ItemIndex(), 1);
    EXPECT_EQ(cboKind->Text(), "Zwei");
    EXPECT_EQ(cboScheme->Items()->Text(), "one\r\nZwei\r\nthree\r\n");
    EXPECT_EQ(cboScheme->ItemIndex(), 1);
    // Only numbered entries such as Items_0 reach a combo box list. Items.Text would replace the
    // three items by one and must have no effect.
    Apply("<Root><cboKind Items.Text='replaced'/></Root>");
    EXPECT_EQ(cboKind->Items()->Count(), 3) << "a list without a line number is not set";
}

TEST_F(LangControllerTest, ReadPropertyByPositionOrName) {
    TXMLDocument document;
    document.LoadXML(AnsiString("<btnOk Caption='Y' Hint='Z' Tag='3'/>"));
    TComponentRead reader(btnOk, document.DocumentElement());
    // Positions count from 0: 0 is Caption, 1 is Hint and 2 is Tag. Reading one attribute leaves
    // the others unapplied.
    reader.ReadProperty(1);
    EXPECT_EQ(btnOk->Hint(), "Z");
    EXPECT_EQ(btnOk->Caption(), "");
    reader.ReadProperty("Caption");
    EXPECT_EQ(btnOk->Caption(), "Y");
    // The element has three attributes, so position 7 lies beyond them. The fraction and the null
    // value are neither a position nor a name. None of them may throw or reach the Tag attribute.
    for (const Variant& other : {Variant(7), Variant("Nope"), Variant(1.5), Variant::Null()})
        reader.ReadProperty(other);
    EXPECT_EQ(btnOk->Tag(), 0)
        << "neither a position beyond the attributes, a missing name nor another value";
}

TEST_F(LangControllerTest, ExcludedNamesAreSkippedButWhatTheyOwnIsNot) {
    auto* holder = NewComponent<TComponent>(Form.get());
    holder->SetName("holder");
    auto* inner = Add<TButton>("btnInner", holder);
    // Excluded names are compared without surrounding blanks and without regard to case: "  HOLDER
    // " stands for holder and "lblname" for lblName.
    Controller->ExcludeControls()->SetText("  HOLDER \r\nlblname");
    Apply("<Root Caption='X'><holder Tag='5'/><btnInner Caption='inner'/><lblName Caption='L'/>"
          "<btnOk Caption='ok'/></Root>");
    EXPECT_EQ(holder->Tag(), 0);
    // The button is owned by the excluded holder. Exclusion skips the properties of the holder
    // itself, but the walk still goes into what it owns.
    EXPECT_EQ(inner->Caption(), "inner");
    EXPECT_EQ(lblName->Caption(), "");
    EXPECT_EQ(btnOk->Caption(), "ok");
    // A null list clears the exclusions. The package is not reopened, so the second load uses the
    // same reader.
    Controller->SetExcludeControls(nullptr);
    Controller->Reader()->LoadComponent(Form.get());
    EXPECT_EQ(holder->Tag(), 5) << "an open reader takes the new names";
    EXPECT_EQ(lblName->Caption(), "L");
}

TEST_F(LangControllerTest, PackagesAlongTheClassChainTheDerivedOneWins) {
    WritePackage("CHS", "TfrmLangBase", u"<P Caption='base' Hint='base hint'><btnOk Caption='base ok'/></P>");
    WritePackage("CHS", "TfrmLangChild", u"<P Caption='child'><lblName Caption='child label'/></P>");
    ApplyClassChain();
    // Both packages set the caption and the later one, of the derived class, wins. The hint and
    // the button caption come from the base package, because the child's does not mention them.
    EXPECT_EQ(Form->Caption(), "child");
    EXPECT_EQ(Form->Hint(), "base hint");
    EXPECT_EQ(btnOk->Caption(), "base ok");
    EXPECT_EQ(lblName->Caption(), "child label");
}

TEST_F(LangControllerTest, MissingPackagesLeaveTheFormAsDesigned) {
    // The language folder exists but holds no package, so each class in the chain is skipped and
    // the controller is never opened.
    std::filesystem::create_directories(Folder / "app" / "MultiLanguage" / "CHS");
    btnOk->SetCaption("OK");
    ApplyClassChain();
    EXPECT_EQ(Form->Caption(), "Form");
    EXPECT_EQ(btnOk->Caption(), "OK");
    EXPECT_FALSE(Controller->Active());
}

TEST_F(LangControllerTest, ABig5PackageRelabelsABig5Interface) {
    Configure("936", "950");
    // The element msg matches no component, so loading passes over it. It is there for
    // GetLangString, which reads its Msg attribute.
    WritePackage("CHT", "TfrmLangChild",
                 u"<P Caption='報表'><btnOk Caption='確定' Hint='條件'/><msg Msg='簡體'/></P>", 950, u"Big5");
    ApplyClassChain();
    EXPECT_EQ(Form->Caption(), Big5(u"報表"));
    EXPECT_EQ(btnOk->Caption(), Big5(u"確定"));
    EXPECT_EQ(btnOk->Hint(), Big5(u"條件"));
    EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), Big5(u"簡體"));
}

TEST_F(LangControllerTest, AGBPackageRelabelsAGBInterface) {
    // The package is stored as GB bytes under a GB2312 declaration, so the parser must go through
    // that encoding before the texts become GB again.
    WritePackage("CHS", "TfrmLangChild", u"<P Caption='报表'><btnOk Caption='确定'/></P>", 936, u"GB2312");
    ApplyClassChain();
    EXPECT_EQ(Form->Caption(), GB(u"报表"));
    EXPECT_EQ(btnOk->Caption(), GB(u"确定"));
}

// Package texts take the code page of the interface's font: Big5, GB, or for any other interface the
// ANSI code page, so an English package keeps its typographic punctuation.
TEST_F(LangControllerTest, PackageTextsTakeTheCodePageOfTheInterfaceFont) {
    // With interface 437 the result follows the ANSI code page, so the same ENG package gives 936,
    // 1252 or 950 bytes. With interface 950 or 936 the interface decides, even when the ANSI code
    // page is the other one.
    const struct {
        const char* Acp;
        const char* UI;
        const char* Code;
        unsigned Expected;
    } cases[] = {
        {"936", "437", "ENG", 936}, {"1252", "437", "ENG", 1252}, {"950", "437", "ENG", 950},
        {"936", "950", "CHT", 950}, {"950", "936", "CHS", 936},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Acp) + " " + c.UI);
        std::filesystem::remove_all(Folder / "app");
        Configure(c.Acp, c.UI);
        WritePackage(c.Code, "TfrmLangChild",
                     u"<P Caption='Don’t'><btnOk Caption='Café °C'/><msg Msg='“ok”'/></P>");
        ApplyClassChain();
        EXPECT_EQ(Form->Caption(), WideCharToMultiByte(c.Expected, u"Don’t"));
        EXPECT_EQ(btnOk->Caption(), WideCharToMultiByte(c.Expected, u"Café °C"));
        EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), WideCharToMultiByte(c.Expected, u"“ok”"));
        // A question mark is the usual replacement for a character that a code page lacks, so
        // finding one would mean that the apostrophe was lost.
        EXPECT_EQ(Form->Caption().find('?'), AnsiString::npos) << Form->Caption();
        // Closes the package so that the next case starts from a closed controller, with its own
        // files and code pages.
        Controller->SetActive(false);
    }
}

// A package is an outside file: bounds of any size are clamped, never overflow the geometry.
TEST_F(LangControllerTest, HugeBoundsFromAPackageAreClamped) {
    // The values are the limits of a 32-bit int. Unclamped, the right edge would be 10 +
    // 2147483647, which overflows. Left is in range and must stay 10.
    Apply("<P><btnOk Left='10' Top='-2147483648' Width='2147483647' Height='2147483647'/></P>");
    EXPECT_EQ(btnOk->BoundsRect(), Bounds(10, -MaxControlCoord, MaxControlCoord, MaxControlCoord));
}

// As on Windows, the folders and files of packages are found whatever the case of their names.
TEST_F(LangControllerTest, PackagesAreFoundWithoutRegardToCase) {
    Configure("936", "437");
    WriteFile(Folder / "app" / "multilanguage" / "Eng" / "TFRMLANGCHILD.LNG", "<P Caption='English'/>");
    // The path is returned with the names as they are on disk and not as the code spells them.
    EXPECT_EQ(GetLangFolder(dtClient), Base + "multilanguage/Eng/");
    ApplyClassChain();
    EXPECT_EQ(Form->Caption(), "English");
    // This file is added after the folder has been read once, and the next lookup must still find
    // it.
    WriteFile(Folder / "app" / "multilanguage" / "Eng" / "tfrmlangbase.lng", "<P><msg Msg='base'/></P>");
    EXPECT_EQ(GetLangString(dtClient, "TfrmLangBase", "msg", "x"), "base");
}

// Folders and the configuration are kept once read while they stay as they were: with every file long
// left alone, a package renamed, a package folder added and a configuration changed are each seen by
// the next read.
TEST_F(LangControllerTest, ChangedPackagesAndConfigurationAreSeenByTheNextRead) {
    // Touch gives a path the age of a file long left alone. Freshly written files are read again
    // anyway, so without it the test would not show that kept results are renewed.
    TSettledFiles files;
    auto touch = [&files](const std::filesystem::path& path) { files.Touch(path); };
    const auto chs = Folder / "app" / "MultiLanguage" / "CHS";
    WritePackage("CHS", "TfrmLangChild", u"<P Caption='one'><msg Msg='first'/></P>");
    // Done after the package is written, because adding a file changes the time of its folder.
    touch(chs);
    touch(Folder / "app" / "SchedraC.ini");
    ApplyClassChain();
    EXPECT_EQ(Form->Caption(), "one");
    EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), "first");

    // The name now differs in case only. The lookup ignores case, so it must find the new file and
    // not hold on to the path of the removed one.
    std::filesystem::remove(chs / "TfrmLangChild.Lng");
    WriteFile(chs / "TFRMLANGCHILD.LNG", "<P Caption='two'><msg Msg='second'/></P>");
    touch(chs);
    // Activating an open controller does nothing, so it is closed first to make the next run parse
    // the package again.
    Controller->SetActive(false);
    ApplyClassChain();
    EXPECT_EQ(Form->Caption(), "two");
    EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), "second");

    WriteFile(Folder / "app" / "SchedraC.ini", "[CodePage]\nDBCodePage=936\nUICodePage=950\n");
    touch(Folder / "app" / "SchedraC.ini");
    WritePackage("CHT", "TfrmLangChild", u"<P Caption='three'><msg Msg='third'/></P>");
    // The folder CHT was added to MultiLanguage, so it is this parent whose listing has changed
    // and whose time is set.
    touch(Folder / "app" / "MultiLanguage");
    EXPECT_EQ(GetLangFolder(dtClient), Base + "MultiLanguage/CHT/");
    Controller->SetActive(false);
    ApplyClassChain();
    EXPECT_EQ(Form->Caption(), "three");
    EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), "third");
}

// A language folder missing from its parent's listing is not looked for further: made later, it is
// seen by the next read; within one batch of file checks the lookup stays as the batch found it.
TEST_F(LangControllerTest, ALanguageFolderMadeLaterIsSeenByTheNextRead) {
    TSettledFiles files;
    const auto app = Folder / "app";
    files.Touch(app / "SchedraC.ini");
    // With the configuration and the app folder both settled, the finding that there is no
    // language folder may be kept. The later part shows that it is dropped once the folder
    // appears.
    files.Touch(app);
    EXPECT_EQ(GetLangFolder(dtClient), "");
    EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), "x");

    WritePackage("CHS", "TfrmLangChild", u"<P><msg Msg='made'/></P>");
    // A directory with the name of a package file. The lookup must not take it for a package, so
    // the key in it gives the default.
    std::filesystem::create_directories(app / "MultiLanguage" / "CHS" / "TfrmLangBase.Lng");
    // Creating the package changed these three folders. Their times are set so that they count as
    // settled again, though not as unchanged.
    for (const auto& folder : {app / "MultiLanguage" / "CHS", app / "MultiLanguage", app}) files.Touch(folder);
    {
        const TStampBatch batch;
        EXPECT_EQ(GetLangFolder(dtClient), Base + "MultiLanguage/CHS/");
        EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), "made");
        EXPECT_EQ(GetLangString(dtClient, "TfrmLangBase", "msg", "x"), "x") << "a folder is no package";
        // Removed while the batch is still open. The folder found at the start of the batch must
        // be returned until the batch ends, and only the checks after the braces see it gone.
        std::filesystem::remove_all(app / "MultiLanguage");
        files.Touch(app);
        EXPECT_EQ(GetLangFolder(dtClient), Base + "MultiLanguage/CHS/") << "within the batch";
    }
    EXPECT_EQ(GetLangFolder(dtClient), "");
    EXPECT_EQ(GetLangString(dtClient, "TfrmLangChild", "msg", "x"), "x");
}

TEST_F(LangControllerTest, LoadEventsSeeEachComponentWithItsElement) {
    TLoadRecorder recorder, late;
    recorder.Listen(Controller);
    Controller->PackageText()->SetText("<Root><btnOk Caption='Y'/></Root>");
    Controller->SetActive(true);
    // The reader keeps the handlers it was given when the package opened.
    late.Listen(Controller);
    Controller->Reader()->LoadComponent(Form.get());
    // The form comes first, with the root element, then the button with its own. The label, the
    // memo and the combo box have no element in this package and raise no event.
    EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"before frmTest Root", "after frmTest Root",
                                                        "before btnOk btnOk", "after btnOk btnOk"}));
    EXPECT_TRUE(late.Calls.empty());
}

// Makes the two load notifications public so that a test can call them directly, without loading a
// package.
class TNotifyingController : public TLanguageController {
    KR_CLASS(TNotifyingController, TLanguageController)
public:
    using TLanguageController::DoAfterLoadComponent;
    using TLanguageController::DoBeforeLoadComponent;
    using TLanguageController::TLanguageController;
};

TEST_F(LangControllerTest, TheControllersLoadNotificationsCallItsCurrentEvents) {
    auto* controller = NewComponent<TNotifyingController>(Form.get());
    TLoadRecorder opened, current;
    opened.Listen(controller);
    controller->PackageText()->SetText("<Root><btnOk Caption='Y'/></Root>");
    controller->SetActive(true);
    current.Listen(controller);
    // Loading starts at the button and not at the form, so it uses the element with the button's
    // name and the root is not applied to anything.
    controller->Reader()->LoadComponent(btnOk);
    EXPECT_EQ(opened.Calls, (std::vector<std::string>{"before btnOk btnOk", "after btnOk btnOk"}));
    EXPECT_TRUE(current.Calls.empty()) << "loading goes through the reader's copies";

    TXMLDocument document;
    document.LoadXML(AnsiString("<Root/>"));
    // Called directly, the notification passes on the component and element it is given. They need
    // not belong together: here the button is reported with the element Root.
    controller->DoBeforeLoadComponent(btnOk, document.DocumentElement());
    controller->DoAfterLoadComponent(lblName, document.DocumentElement());
    EXPECT_EQ(current.Calls, (std::vector<std::string>{"before btnOk Root", "after lblName Root"}));
    EXPECT_EQ(opened.Calls.size(), 2u);
    // Empty events take the place of the handlers. The two calls that follow must do nothing, so
    // the count stays at 2.
    controller->SetBeforeLoadComponent(TLoadComponentEvent());
    controller->SetAfterLoadComponent(TLoadComponentEvent());
    controller->DoBeforeLoadComponent(btnOk, document.DocumentElement());
    controller->DoAfterLoadComponent(btnOk, document.DocumentElement());
    EXPECT_EQ(current.Calls.size(), 2u) << "unassigned events call nothing";
}

TEST_F(LangControllerTest, OpenAndCloseNotifications) {
    struct TRecorder {
        std::vector<std::string> Calls;
        void BeforeOpen(TObject*) { Calls.push_back("BeforeOpen"); }
        void AfterOpen(TObject*) { Calls.push_back("AfterOpen"); }
        void BeforeClose(TObject*) { Calls.push_back("BeforeClose"); }
        void AfterClose(TObject*) { Calls.push_back("AfterClose"); }
    } r;
    Controller->SetBeforeOpen(TNotifyEvent::Bind<&TRecorder::BeforeOpen>(&r));
    Controller->SetAfterOpen(TNotifyEvent::Bind<&TRecorder::AfterOpen>(&r));
    Controller->SetBeforeClose(TNotifyEvent::Bind<&TRecorder::BeforeClose>(&r));
    Controller->SetAfterClose(TNotifyEvent::Bind<&TRecorder::AfterClose>(&r));
    Controller->PackageText()->SetText("<Root/>");
    Controller->SetActive(true);
    // Activating an open controller is no change and raises no events.
    Controller->SetActive(true);
    // A new package file closes the open package, which raises the close events. The
    // SetActive(false) after it finds the controller closed and adds nothing, so each event is
    // recorded once.
    Controller->SetPackageFile("other.Lng");
    Controller->SetActive(false);
    EXPECT_EQ(r.Calls, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
}

TEST_F(LangControllerTest, PackageFileAndPackageTextReplaceEachOther) {
    Controller->SetPackageFile("a.Lng");
    // Setting a text drops the file name and setting a file drops the text, so a controller
    // changed in code has one source at a time.
    Controller->PackageText()->SetText("<Root/>");
    EXPECT_EQ(Controller->PackageFile(), "");
    Controller->SetActive(true);
    ASSERT_TRUE(Controller->Active());
    Controller->SetPackageFile("b.Lng");
    EXPECT_FALSE(Controller->Active());
    EXPECT_EQ(Controller->PackageText()->Count(), 0);
    EXPECT_EQ(Controller->PackageFile(), "b.Lng");
    Controller->SetActive(false);
    Controller->PackageText()->SetText("<Root/>");
    Controller->SetActive(true);
    // Only the text changes here. The parsed package no longer matches it, so the controller
    // closes and has to be activated again.
    Controller->PackageText()->SetText("<Other/>");
    EXPECT_FALSE(Controller->Active()) << "a changed text closes the package";
}

TEST_F(LangControllerTest, ActiveReadFromAFormFileOpensAfterLoading) {
    TOwned<TForm> form(NewComponent<TForm>(nullptr));
    // While a form file is being read, the rule that file and text replace each other must not
    // apply, or the text would erase the file name read just before it.
    ReadComponentText(form.get(),
                      "object frmRead: TForm\n"
                      "  Caption = 'Read'\n"
                      "  object LangController: TLanguageController\n"
                      "    PackageFile = 'kept.Lng'\n"
                      "    PackageText.Strings = (\n"
                      "      '<Root Caption=\"Packaged\"/>')\n"
                      "    Active = True\n"
                      "  end\n"
                      "end\n",
                      "test.dfm");
    auto* controller = static_cast<TLanguageController*>(form->FindComponent("LangController"));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->Active());
    EXPECT_EQ(controller->PackageFile(), "kept.Lng") << "the text read from the form file clears nothing";
    controller->Reader()->LoadComponent(form.get());
    // No file kept.Lng is written in this test, so the caption can come only from the text: with
    // both present, the text is what gets opened.
    EXPECT_EQ(form->Caption(), "Packaged");
}

// A package may name the controller itself: whatever it sets there, the walk goes on with the
// package it started with and the controller ends as the attributes left it.
TEST_F(LangControllerTest, APackageThatRetargetsItsOwnController) {
    auto* btnLater = Add<TButton>("btnLater"); // owned after the controller
    // Each row changes the controller from within the package it is applying. The package is a
    // single line, so PackageText_0 replaces the whole text. In the last row the new text closes
    // the controller and Active='True' opens it again with that text.
    const struct {
        const char* Attributes;
        bool Active;
        const char* PackageFile;
        const char* PackageText; // nullptr: the package applied
    } cases[] = {
        {"Active='False'", false, "", nullptr},
        {"PackageText_0='x'", false, "", "x\r\n"},
        {"PackageFile='other.Lng'", false, "other.Lng", ""},
        {"LangPackageName='TOther'", false, "TOther.Lng", ""},
        {"PackageText_0='&lt;Root Caption=\"new\"/&gt;' Active='True'", true, "",
         "<Root Caption=\"new\"/>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Attributes);
        Form->SetCaption("Form");
        btnLater->SetCaption("");
        // A case can leave the controller open or with a file name, so both are reset before the
        // next package is applied.
        Controller->SetActive(false);
        Controller->SetPackageFile("");
        const AnsiString package = "<Root Caption='X'><LangController " + AnsiString(c.Attributes) +
                                   "/><btnLater Caption='later'/></Root>";
        Apply(package);
        EXPECT_EQ(Form->Caption(), "X");
        // The button comes after the controller in the walk. Its caption shows that loading went
        // on with the old package although the controller had been changed or closed.
        EXPECT_EQ(btnLater->Caption(), "later");
        EXPECT_EQ(Controller->Active(), c.Active);
        EXPECT_EQ(Controller->PackageFile(), c.PackageFile);
        EXPECT_EQ(Controller->PackageText()->Text(), c.PackageText ? c.PackageText : package + "\r\n");
        if (c.Active) {
            // Asking for the reader again gives the one of the new package, whose root carries the
            // caption "new".
            Controller->Reader()->LoadComponent(Form.get());
            EXPECT_EQ(Form->Caption(), "new");
        } else
            EXPECT_THROW(Controller->Reader(), LanguageControllerError);
    }
}

// ---- Failures -----------------------------------------------------------------------------------

TEST_F(LangControllerTest, OpeningFailuresRaiseLanguageControllerError) {
    // A row gives a file name, a text or neither. Only the message for having nothing to open is
    // fixed; for the others it is enough that some reason is given.
    const struct {
        const char* Name;
        const char* File;
        const char* Text;
        const char* Message; // nullptr: the parser's reason, whatever its words
    } cases[] = {
        {"nothing to open", "", "", "Cannot Find File !"},
        {"missing file", "missing.Lng", "", nullptr},
        {"broken text", "", "<Root><btnOk Caption='x'></Root>", nullptr},
        {"not XML at all", "", "Caption=X", nullptr},
    };
    for (const auto& c : cases) {
        Controller->SetActive(false);
        Controller->SetPackageFile(c.File);
        Controller->PackageText()->SetText(c.Text);
        try {
            Controller->SetActive(true);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const LanguageControllerError& e) {
            if (c.Message)
                EXPECT_EQ(e.Message(), c.Message) << c.Name;
            else
                EXPECT_FALSE(e.Message().empty()) << c.Name;
        }
        // A failed opening must leave no half-open state: the controller is closed and gives out
        // no reader.
        EXPECT_FALSE(Controller->Active()) << c.Name;
        EXPECT_THROW(Controller->Reader(), LanguageControllerError) << c.Name;
    }
}

TEST_F(LangControllerTest, ReaderWhileClosed) {
    try {
        Controller->Reader();
        FAIL();
    } catch (const LanguageControllerError& e) {
        EXPECT_EQ(e.Message(), "No active LanguageController!");
    }
}

TEST_F(LangControllerTest, ABadAttributeDoesNotStopTheRest) {
    // The faulty attributes stand before a good one on the button and on the label, so the good
    // value arrives only if each fault is passed over by itself. They are unknown names, unknown
    // parts of a path, values of the wrong type and a property that a button does not have.
    Apply("<Root><btnOk Nope='1' Font.Nope='2' Nope.Caption='3' Visible='perhaps' Caption='Y' "
          "Lines_9999999='x'/>"
          "<memNote Lines_99999999='x' Lines_-1='y'/><lblName Width='wide' Tag='7'/></Root>");
    EXPECT_EQ(btnOk->Caption(), "Y");
    EXPECT_TRUE(btnOk->Visible());
    // Neither line may be added. Index 5000 is accepted in another test, but 99999999 is refused
    // without first padding the memo up to it.
    EXPECT_EQ(memNote->Lines()->Count(), 1);
    EXPECT_EQ(lblName->Tag(), 7);
}

// ---- Messages by key ----------------------------------------------------------------------------

TEST_F(LangControllerTest, GetLangStringFallsBackToTheDefault) {
    WritePackage("CHS", "TfrmBaseGene",
                 u"<P><sProjNameEmpty Msg='方案名称不可空白!'/><sNoMsg Caption='x'/></P>", 936, u"GB2312");
    // The element sKey is not closed, so the package cannot be parsed. The lookup must then give
    // the default and not raise an error.
    WriteFile(Folder / "app" / "MultiLanguage" / "CHS" / "TBroken.Lng", "<P><sKey Msg='x'></P>");
    // One row finds its message. The others fail at different steps: no Msg attribute, no such
    // element, a key that is no valid element name, a package that does not parse and a package
    // that does not exist.
    const struct {
        const char* Package;
        const char* Key;
        AnsiString Expected;
    } cases[] = {
        {"TfrmBaseGene", "sProjNameEmpty", GB(u"方案名称不可空白!")},
        {"TfrmBaseGene", "sNoMsg", "default"},
        {"TfrmBaseGene", "sMissing", "default"},
        {"TfrmBaseGene", "bad key]", "default"},
        {"TBroken", "sKey", "default"},
        {"TNoSuchPackage", "sProjNameEmpty", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLangString(dtClient, c.Package, c.Key, "default"), c.Expected)
            << c.Package << " " << c.Key;
}

// ---- Property paths -----------------------------------------------------------------------------

TEST_F(LangControllerTest, SetPropertyPathConvertsTextByPropertyType) {
    // The rows run in order on the same label, and failing ones come after good ones for the same
    // property. Tag is set to 120 and then refused "wide", so finding 120 afterwards shows that a
    // failed call leaves the old value. Layout takes the number 1, which is tlCenter. Font is an
    // object and cannot be set from text.
    const struct {
        const char* Path;
        Variant Value;
        bool Result;
    } cases[] = {
        {"Font.Color", "clRed", true},
        {"Color", " clBtnFace ", true},
        {"Tag", "120", true},
        {"Alignment", " taCenter ", true},
        {"Font.Style", "[fsBold,fsItalic]", true},
        {"Cursor", "crHandPoint", true},
        {"Layout", 1, true},
        {"Font.Name", "Tahoma", true},
        {"Nope", "1", false},
        {"Font.Nope", "1", false},
        {"Nope.Name", "1", false},
        {"Tag", "wide", false},
        {"Alignment", "taNowhere", false},
        {"Font", "Arial", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetPropertyPath(lblName, c.Path, c.Value), c.Result) << c.Path;
    EXPECT_EQ(lblName->Font()->Color(), clRed);
    EXPECT_EQ(lblName->Color(), clBtnFace);
    EXPECT_EQ(lblName->Tag(), 120);
    EXPECT_EQ(lblName->Alignment(), taCenter);
    EXPECT_EQ(lblName->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(lblName->Cursor(), crHandPoint);
    EXPECT_EQ(lblName->Layout(), tlCenter);
    EXPECT_EQ(lblName->Font()->Name(), "Tahoma");
    // Only a property that holds an object gives a result. A text property and an unknown name
    // both give null.
    EXPECT_EQ(GetObjectProperty(lblName, "Font"), lblName->Font());
    EXPECT_EQ(GetObjectProperty(lblName, "Caption"), nullptr);
    EXPECT_EQ(GetObjectProperty(lblName, "Nope"), nullptr);
}

TEST_F(LangControllerTest, ListViewColumnsAndItemsByIndex) {
    auto* view = Add<TListView>("lvRows");
    for (const char* caption : {"c0", "c1"})
        view->Columns()->Add()->SetCaption(caption);
    for (const char* caption : {"a", "b"})
        view->Items()->Add()->SetCaption(caption);
    // Only the column paths with a valid index and Items_1.Caption take effect. Column 7 does not
    // exist, Columns_x has no number, and neither ImageIndex nor the longer path Items.Items_0
    // changes an item.
    Apply(
        "<Root><lvRows Columns_0.Caption='C0' Columns_1.Width='80' Items_1.Caption='B' Items_0.ImageIndex='3'"
        " Columns_7.Caption='far' Items.Items_0.Caption='list' Columns_x.Caption='bad'/></Root>");
    EXPECT_EQ(view->Columns()->Items(0)->Caption(), "C0");
    EXPECT_EQ(view->Columns()->Items(1)->Caption(), "c1");
    EXPECT_EQ(view->Columns()->Items(1)->Width(), 80);
    EXPECT_EQ(view->Items()->Item(0)->Caption(), "a") << "only Caption is set on an item";
    EXPECT_EQ(view->Items()->Item(0)->ImageIndex(), -1);
    EXPECT_EQ(view->Items()->Item(1)->Caption(), "B");

    auto* tree = Add<TTreeView>("tvTree");
    // The inner call creates the root and the outer one adds the child below it, so the root is
    // Items_0 and the child Items_1.
    tree->Items()->AddChild(tree->Items()->Add(nullptr, "root"), "child");
    auto* status = Add<TStatusBar>("sbStatus");
    status->Panels()->Add();
    // A tree node is reached through Items_1, but a status panel through Panels.Items_0, one step
    // deeper. There is no node 9, so that attribute is passed over.
    Apply("<Root><tvTree Items_1.Text='Child' Items_0.ImageIndex='4' Items_9.Text='none'/>"
          "<sbStatus Panels.Items_0.Text='ready' Panels_0.Width='9'/></Root>");
    EXPECT_EQ(tree->Items()->Item(0)->Text(), "root");
    EXPECT_EQ(tree->Items()->Item(0)->ImageIndex(), -1) << "only Text is set on a node";
    EXPECT_EQ(tree->Items()->Item(1)->Text(), "Child");
    EXPECT_EQ(status->Panels()->Items(0)->Text(), "ready");
    EXPECT_EQ(status->Panels()->Items(0)->Width(), 50)
        << "Panels_0 is the collection itself, which has no Width";

    // With one item, Items_1 stays at the list view, which has no Caption.
    view->Items()->Delete(1);
    Apply("<Root><lvRows Items_1.Caption='second'/></Root>");
    EXPECT_EQ(view->Items()->Item(0)->Caption(), "a");
}

} // namespace
