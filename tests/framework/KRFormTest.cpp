// The base form: fonts and input methods at creation, glyph doubling, language packages along the
// class chain, resource strings.
#include <gtest/gtest.h>

#include "controls/GlyphButtons.h"
#include "controls/KrEdits.h"
#include "controls/SelectPanel.h"
#include "framework/Glyphs.h"
#include "framework/KrBtnDBCombo.h"
#include "platform/vcl/Buttons.h"
#include "Edition.h"
#include "tests/StampTest.h"
#include "tests/controls/PictureFolder.h"
#include "tests/framework/FrameworkTest.h"

// This class and the next add nothing but their names. They give the package tests a chain of
// three classes, since a language package is found by the name of the class it belongs to.
class TfrmKrLevel1 : public TKRForm {
    KR_CLASS(TfrmKrLevel1, TKRForm)
public:
    using TKRForm::TKRForm;
};

class TfrmKrLevel2 : public TfrmKrLevel1 {
    KR_CLASS(TfrmKrLevel2, TfrmKrLevel1)
public:
    using TfrmKrLevel1::TfrmKrLevel1;
};

KR_PUBLISH(TfrmKrLevel1);
KR_PUBLISH(TfrmKrLevel2);

namespace {
class KRFormTest : public TFrameworkTest {
protected:
    template <class T = TKRForm> T* NewForm() {
        T* form = NewComponent<T>(nullptr);
        // The fixture owns the form; the pointer returned is only valid until the next NewForm,
        // which replaces the form and ends the controls it owns.
        Form.reset(form);
        return form;
    }
    template <class T> T* Add(const char* name) {
        // The form is both owner and parent, so NewForm has to come first.
        T* control = NewComponent<T>(Form.get());
        control->SetName(name);
        control->SetParent(Form.get());
        return control;
    }
    // A single-image glyph: a black square on olive.
    static void LoadGlyph(TBitmap* glyph) {
        glyph->SetSize(4, 4);
        glyph->Canvas()->Brush()->SetColor(clOlive);
        glyph->Canvas()->FillRect(Rect(0, 0, 4, 4));
        // The black pixel lies away from the corners, so the olive background still fills the
        // bottom left one, from which a bitmap takes its transparent colour by default.
        glyph->SetPixel(1, 1, clBlack);
    }
    TOwned<TKRForm> Form;
};

TEST_F(KRFormTest, DescriptionGivesTheConverterAndTheLanguageController) {
    TKRForm* form = NewForm();
    EXPECT_EQ(form->Caption(), "KRForm");
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(form->Height(), 191);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_TRUE(form->ShowHint());
    EXPECT_FALSE(form->Scaled());
    ASSERT_NE(form->KrConverter, nullptr);
    ASSERT_NE(form->LangController, nullptr);
    EXPECT_EQ(form->KrConverter->DesignType(), dtClient);
    // Creating the form neither applies a package nor converts a text; it only sets the defaults,
    // with LanguageOnShow leaving the packages to the first showing.
    EXPECT_FALSE(form->LangController->Active());
    EXPECT_FALSE(form->FormConverted);
    EXPECT_TRUE(form->LanguageOnShow);
    EXPECT_EQ(form->UICodePage(), "936");
    EXPECT_EQ(form->SystemCodePage(), "936");
    EXPECT_EQ(form->UIKind(), 0);
}

struct TFontRuleCase {
    const char* UICodePage;
    bool Tahoma;
};

class FontRuleTest : public KRFormTest, public ::testing::WithParamInterface<TFontRuleCase> {};

TEST_P(FontRuleTest, EnglishInterfaceShowsTahomaWithTheGBCharset) {
    Configure(GetParam().UICodePage);
    TKRForm* form = NewForm();
    TEdit* edit = Add<TEdit>("edName");
    edit->SetImeName("Chinese (Simplified) - US Keyboard");
    TLabel* label = Add<TLabel>("lblName");
    // The label starts with a face and a charset that differ from what the rule sets, so the test
    // can tell a font that was changed from one left alone. For 936 and 950 the Big5 charset must
    // survive.
    label->Font()->SetName("宋体");
    label->Font()->SetCharset(CHINESEBIG5_CHARSET);
    // Called by hand because the controls were added after the form was created; only controls
    // already on it get the rule.
    form->FormCreate(form);
    EXPECT_EQ(edit->ImeName(), "") << "no input method is forced on any control";
    for (TControl* control : std::initializer_list<TControl*>{edit, label}) {
        EXPECT_EQ(control->Font()->Name() == "Tahoma", GetParam().Tahoma) << control->Name();
        if (GetParam().Tahoma) {
            EXPECT_EQ(control->Font()->Charset(), GB2312_CHARSET) << control->Name();
        }
    }
    if (!GetParam().Tahoma) {
        EXPECT_EQ(label->Font()->Charset(), CHINESEBIG5_CHARSET);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FontRuleTest,
                         ::testing::Values(TFontRuleCase{"437", true}, TFontRuleCase{"936", false},
                                           TFontRuleCase{"950", false}));

TEST_F(KRFormTest, SingleImageGlyphsGetTheirDisabledImage) {
    TKRForm* form = NewForm();
    auto* lookupEdit = Add<TKrBtnDBEdit>("edLookup");
    auto* lookupCombo = Add<TKrBtnDBCombo>("cboLookup");
    std::vector<TSpeedButton*> speedButtons{Add<TSpeedButton>("btnSpeed"), lookupEdit->F2Button(),
                                            lookupCombo->Button()};
    auto* bit = Add<TBitBtn>("btnBit");
    auto* twice = Add<TBitBtn>("btnTwice");
    auto* empty = Add<TBitBtn>("btnEmpty");
    for (TSpeedButton* button : speedButtons) {
        LoadGlyph(button->Glyph());
        ASSERT_EQ(button->NumGlyphs(), 1);
    }
    LoadGlyph(bit->Glyph());
    TBitmap strip;
    // The width is twice the height, so the button counts 8 / 4 = 2 images by itself. Such a glyph
    // already has its disabled image and must not be doubled again.
    strip.SetSize(8, 4);
    twice->SetGlyph(&strip);
    ASSERT_EQ(twice->NumGlyphs(), 2);
    // A separate copy of the source image, because FormCreate widens the buttons' own glyphs and
    // they can no longer serve as the model.
    TBitmap original;
    LoadGlyph(&original);
    form->FormCreate(form);

    std::vector<std::pair<TBitmap*, int>> doubled{{bit->Glyph(), bit->NumGlyphs()}};
    for (TSpeedButton* button : speedButtons)
        doubled.emplace_back(button->Glyph(), button->NumGlyphs());
    // The doubled glyph is 8 pixels wide: columns 0 to 3 hold the source image unchanged, columns
    // 4 to 7 the disabled one, compared pixel by pixel.
    auto disabled = MakeDisabledGlyph(&original);
    for (auto [glyph, count] : doubled) {
        if constexpr (KrEdition70) {
            EXPECT_EQ(count, 1) << "the earlier build makes no disabled images";
            EXPECT_EQ(glyph->Width(), 4);
            continue;
        }
        EXPECT_EQ(count, 2);
        ASSERT_EQ(glyph->Width(), 8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(glyph->Pixel(x, y), original.Pixel(x, y));
                EXPECT_EQ(glyph->Pixel(x + 4, y), disabled->Pixel(x, y));
            }
    }
    EXPECT_EQ(twice->NumGlyphs(), 2) << "a glyph of two images stays as it is";
    EXPECT_EQ(twice->Glyph()->Width(), 8);
    EXPECT_EQ(empty->NumGlyphs(), 1);
    EXPECT_TRUE(empty->Glyph()->Empty());
}

// A numbered picture drawn again between two forms: the second form's button shows the new picture
// and its disabled image, though the first one's strip was kept.
TEST_F(KRFormTest, APictureDrawnAgainGivesTheNextFormItsNewStrip) {
    TPictureFolder folder;
    TSettledFiles files;
    const AnsiString file = folder.Path() + "/0007.bmp";
    // The third picture is the same as the first. A strip kept from the second round would show
    // its mark at 10,5, and one kept from the first round would already fail in the second.
    for (TPoint mark : {TPoint{3, 3}, TPoint{10, 5}, TPoint{3, 3}}) {
        TBitmap picture;
        LoadGlyph(&picture);
        // LoadGlyph leaves the brush olive, so filling the enlarged area also wipes out its black
        // pixel at 1,1. The mark set next is then the only difference between the rounds.
        picture.SetSize(16, 16);
        picture.Canvas()->FillRect(Rect(0, 0, 16, 16));
        picture.SetPixel(mark.X, mark.Y, clBlack);
        picture.SaveToFile(file);
        files.Touch(file.c_str());
        files.Touch(folder.Path().c_str());

        TKRForm* form = NewForm();
        auto* button = Add<TGSpeedButton>("btnPicture");
        // Index 7 stands for the file 0007.bmp, the number padded to four digits.
        button->SetGlyphIndex(7);
        form->FormCreate(form);
        TBitmap* glyph = button->Glyph();
        ASSERT_EQ(button->NumGlyphs(), KrEdition70 ? 1 : 2);
        ASSERT_EQ(glyph->Width(), KrEdition70 ? 16 : 32);
        auto disabled = MakeDisabledGlyph(&picture);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // ASSERT stops at the first wrong pixel; otherwise one stale picture could report
                // hundreds of them.
                ASSERT_EQ(glyph->Pixel(x, y), picture.Pixel(x, y)) << x << "," << y;
                if (!KrEdition70) ASSERT_EQ(glyph->Pixel(16 + x, y), disabled->Pixel(x, y)) << x << "," << y;
            }
    }
}

TEST_F(KRFormTest, SelectionPanelDoublesItsListDeleteAndClearButtons) {
    TKRForm* form = NewForm();
    auto* panel = Add<TSelectPanel>("spTypes");
    // All five buttons get the same single image, so a difference after FormCreate depends only on
    // which button it is.
    std::vector<TSpeedButton*> doubled{panel->ListButton(), panel->DeleteButton(), panel->ClearButton()};
    std::vector<TSpeedButton*> kept{panel->BeginButton(), panel->EndButton()};
    for (TSpeedButton* button : doubled)
        LoadGlyph(button->Glyph());
    for (TSpeedButton* button : kept)
        LoadGlyph(button->Glyph());
    form->FormCreate(form);
    for (TSpeedButton* button : doubled) {
        EXPECT_EQ(button->NumGlyphs(), KrEdition70 ? 1 : 2) << button->Name();
        EXPECT_EQ(button->Glyph()->Width(), KrEdition70 ? 4 : 8) << button->Name();
    }
    for (TSpeedButton* button : kept)
        EXPECT_EQ(button->NumGlyphs(), 1) << "the bound edits' buttons stay single";
}

TEST_F(KRFormTest, LookupComboButtonFollowsTheBoxAndAsksForTheDialog) {
    TKRForm* form = NewForm();
    auto* combo = Add<TKrBtnDBCombo>("cboLookup");
    combo->SetBounds(10, 20, 100, 21);
    int dialogs = 0;
    struct TCounter {
        int& Count;
        void Dialog(TObject*) { ++Count; }
    } counter{dialogs};
    combo->SetOnDialog(TNotifyEvent::Bind<&TCounter::Dialog>(&counter));
    TSpeedButton* button = combo->Button();
    EXPECT_EQ(button->Parent(), form);
    // The button sits two pixels right of the box, 10 + 100 + 2 = 112, and is a square of the
    // box's height. Its parent is the form and not the box, so the box itself has to pass on its
    // bounds and its enabled state.
    EXPECT_EQ(button->BoundsRect(), Bounds(112, 20, 21, 21));
    combo->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    combo->SetEnabled(true);
    button->Click();
    EXPECT_EQ(dialogs, 1);
}

TEST_F(KRFormTest, ConvertFormRunsOnce) {
    TKRForm* form = NewForm();
    form->ConvertForm();
    EXPECT_TRUE(form->FormConverted);
    // A new caption after the first call would be at risk if the second call ran the work again;
    // FormConverted is what marks it as done.
    form->SetCaption("changed later");
    form->ConvertForm();
    EXPECT_EQ(form->Caption(), "changed later");
}

TEST_F(KRFormTest, PackagesApplyAlongTheClassChainBaseFirst) {
    // The base package sets caption, hint and label. The middle class has no package and is passed
    // over, and the last package replaces the caption only, so hint and label keep the base's
    // texts.
    WritePackage("CHS", "TKRForm",
                 "<P Caption='from KRForm' Hint='kr hint'><lblName Caption='kr label'/></P>");
    WritePackage("CHS", "TfrmKrLevel2", "<P Caption='from level 2'/>");
    auto* form = NewForm<TfrmKrLevel2>();
    TLabel* label = Add<TLabel>("lblName");
    form->Show();
    EXPECT_EQ(form->Caption(), "from level 2") << "the form's own package comes last";
    EXPECT_EQ(form->Hint(), "kr hint");
    EXPECT_EQ(label->Caption(), "kr label");
}

TEST_F(KRFormTest, OwnPackagesLeaveTheBaseFormsPackageOut) {
    WritePackage("CHS", "TKRForm", "<P Caption='from KRForm' Hint='kr hint'/>");
    WritePackage("CHS", "TfrmKrLevel1", "<P Caption='from level 1'/>");
    auto* form = NewForm<TfrmKrLevel2>();
    form->SetCaption("designed");
    // With true the call walks up the chain but stops below TKRForm: the middle class gives the
    // caption, and the hint stays empty because only the base package has one.
    form->ApplyOwnLangPackages(form, true);
    EXPECT_EQ(form->Caption(), "from level 1");
    EXPECT_EQ(form->Hint(), "");
    // The caption is put back first, otherwise the text from the call before could not be told
    // from one set by this call.
    form->SetCaption("designed");
    form->ApplyLangPackages(form, false);
    EXPECT_EQ(form->Caption(), "designed") << "only the form's own class, which has no package";
}

TEST_F(KRFormTest, NoPackagesLeaveTheDesignedTexts) {
    auto* form = NewForm<TfrmKrLevel2>();
    TLabel* label = Add<TLabel>("lblName");
    label->SetCaption("名称");
    form->Show();
    EXPECT_EQ(form->Caption(), "KRForm");
    EXPECT_EQ(label->Caption(), "名称");
}

TEST_F(KRFormTest, LanguageOnShowFalseSkipsThePackages) {
    WritePackage("CHS", "TKRForm", "<P Caption='from KRForm'/>");
    TKRForm* form = NewForm();
    // Has to be set before the form shows, since showing is what applies the packages.
    form->LanguageOnShow = false;
    form->Show();
    EXPECT_EQ(form->Caption(), "KRForm");
}

TEST_F(KRFormTest, BrokenPackageRaisesFromShowing) {
    WritePackage("CHS", "TKRForm", "<P Caption='unclosed'");
    TKRForm* form = NewForm();
    // FormShow is called directly, so the error reaches the test without passing through Show.
    EXPECT_THROW(form->FormShow(form), LanguageControllerError);
}

TEST_F(KRFormTest, ResourceStringsComeFromThePackageOrTheDefault) {
    WritePackage("CHS", "TfrmBaseGene", "<P><sOption Msg='package text'/><sNoMsg Other='x'/></P>");
    TKRForm* form = NewForm();
    AnsiString text;
    // Three lookups write to the same variable, so each has to overwrite it: an element with Msg
    // gives the package's text, an element without Msg gives the default, and so does a class that
    // has no package file.
    form->GetResString("TfrmBaseGene", "sOption", "选择条件文字", true, text);
    EXPECT_EQ(text, "package text");
    form->GetResString("TfrmBaseGene", "sNoMsg", "默认", false, text);
    EXPECT_EQ(text, "默认");
    form->GetResString("TfrmOther", "sOption", "默认", true, text);
    EXPECT_EQ(text, "默认");
}

struct TDefaultTextCase {
    const char* UICodePage;
    bool ConvertDefault;
    unsigned CodePage; // of the text expected
    // Kept as UTF-16 and turned into bytes in the case's own code page, so the expected text does
    // not depend on the encoding of the literals in this source.
    const char16_t* Text;
    // The test framework finds this through the argument's type and prints it for a failing case,
    // where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const TDefaultTextCase& c, std::ostream* os) {
        *os << "interface " << c.UICodePage << (c.ConvertDefault ? ", converted" : ", as it is");
    }
};

class DefaultTextTest : public KRFormTest, public ::testing::WithParamInterface<TDefaultTextCase> {};

TEST_P(DefaultTextTest, IsConvertedForDisplayOnlyWhenAsked) {
    Configure(GetParam().UICodePage);
    TKRForm* form = NewForm();
    AnsiString text;
    // No package was written, so the default is always the text used. On a 950 interface it turns
    // into traditional characters only if conversion is asked for; without it the 936 bytes come
    // back untouched.
    form->GetResString("TfrmBaseGene", "sNoPackage", "默认文字", GetParam().ConvertDefault, text);
    EXPECT_EQ(text, WideCharToMultiByte(GetParam().CodePage, GetParam().Text));
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultTextTest,
                         ::testing::Values(TDefaultTextCase{"950", true, 950, u"默認文字"},
                                           TDefaultTextCase{"950", false, 936, u"默认文字"},
                                           TDefaultTextCase{"936", true, 936, u"默认文字"}));

TEST_F(KRFormTest, MessageDialogIsCaptionedLikeTheForm) {
    TKRForm* form = NewForm();
    form->SetCaption("报表");
    // A minimized form has to be restored before its message appears, which the window state at
    // the end confirms.
    form->SetWindowState(wsMinimized);
    // The answer must be waiting before the dialog opens, because the call returns only once the
    // dialog has been answered.
    Headless().PushAnswer(mrYes);
    EXPECT_EQ(form->ShowMessageDlg("确认吗?", mtConfirmation, {mbYes, mbNo}), mrYes);
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Headless().Shown()[0].Caption, "报表");
    // The text is shown with blanks added at its end, so a comparison with the plain question
    // would fail.
    EXPECT_EQ(Headless().Shown()[0].Text, "确认吗?      ");
    EXPECT_EQ(Headless().Shown()[0].FontName, "SimSun");
    EXPECT_EQ(form->WindowState(), wsNormal);
}
} // namespace
