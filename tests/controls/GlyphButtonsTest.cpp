/*
 * Checks two buttons that show numbered pictures: TGSpeedButton, which loads a picture by its
 * glyph index or falls back to the number as caption, and TF2Button, which also stands beside a
 * control and asks the form for a lookup on it. Some tests use the pictures as installed; others
 * write their own into a TPictureFolder, which must live while the index is set. Errors are read
 * from the dialogs the headless widget set recorded, lookups from the list the form keeps.
 */
#include "controls/GlyphButtons.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"
#include "tests/controls/PictureFolder.h"

namespace {

using GlyphButtonsTest = TControlsTest;

TEST_F(GlyphButtonsTest, TheGlyphIndexLoadsThePictureOrShowsTheNumber) {
    struct {
        int Index;
        int Width; // 0: no picture
        int NumGlyphs;
        const char* Caption;
    } steps[] = {
        {8, 16, 1, ""}, {4, 32, 2, ""}, {0, 0, 1, "0"}, {82, 0, 1, "82"}, {5, 0, 1, "5"}, {47, 16, 1, ""},
    };
    auto* button = NewComponent<TGSpeedButton>(Form);
    EXPECT_EQ(button->GlyphIndex(), 0);
    for (const auto& s : steps) {
        button->SetGlyphIndex(s.Index);
        EXPECT_EQ(button->GlyphIndex(), s.Index);
        EXPECT_EQ(button->Glyph()->Width(), s.Width) << s.Index;
        // The number of images is compared only when a picture was loaded.
        if (s.Width) {
            EXPECT_EQ(button->NumGlyphs(), s.NumGlyphs) << s.Index;
        }
        EXPECT_EQ(button->Caption(), s.Caption) << s.Index;
    }
    button->SetCaption("kept");
    // The last step already set 47. A reload would have replaced the caption with an empty one.
    button->SetGlyphIndex(47);
    EXPECT_EQ(button->Caption(), "kept") << "the same number again does nothing";
    EXPECT_TRUE(Headless().Shown().empty());
}

TEST_F(GlyphButtonsTest, AStripOfTwoSquaresGivesTwoImages) {
    TPictureFolder folder;
    folder.Picture(12, 46, 23);
    folder.Picture(13, 40, 16); // not a whole multiple: width div height
    auto* button = NewComponent<TGSpeedButton>(Form);
    button->SetGlyphIndex(12);
    EXPECT_EQ(button->NumGlyphs(), 2);
    button->SetGlyphIndex(13);
    // 40 div 16 is 2, and the 8 pixels left over do not count.
    EXPECT_EQ(button->NumGlyphs(), 2);
}

TEST_F(GlyphButtonsTest, AnUnreadablePictureIsReportedAndLeavesTheNumber) {
    TPictureFolder folder;
    folder.Picture(2, 16, 16);
    folder.Write("0003.bmp", "BM broken");
    folder.Picture(4, 4, 0); // no pixels: no number of images either
    for (int index : {3, 4}) {
        // The dialogs of both rounds pile up in one record, so each round compares with the count
        // it started from.
        size_t shown = Headless().Shown().size();
        auto* button = NewComponent<TGSpeedButton>(Form);
        // Loads a good picture first, so that the empty glyph below proves the old one was removed
        // and not merely never set.
        button->SetGlyphIndex(2);
        button->SetGlyphIndex(index);
        EXPECT_EQ(button->GlyphIndex(), index);
        EXPECT_TRUE(button->Glyph()->Empty()) << index;
        EXPECT_EQ(button->Caption(), IntToStr(index));
        ASSERT_EQ(Headless().Shown().size(), shown + 1) << index;
        EXPECT_EQ(Headless().Shown().back().Text, "读取 BMP 发生错误");
        EXPECT_EQ(Headless().Shown().back().DlgType, mtError);
        ASSERT_EQ(Headless().Shown().back().Buttons.size(), 1u);
        EXPECT_EQ(Headless().Shown().back().Buttons[0].Name, "OK");
    }
}

TEST_F(GlyphButtonsTest, ALookupButtonStartsFlatWithTheMagnifier) {
    auto* button = NewComponent<TF2Button>(Form);
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(button->GlyphIndex(), 8);
    EXPECT_EQ(button->Glyph()->Width(), 16);
    EXPECT_TRUE(button->AutoAlign());
    EXPECT_EQ(button->Gap(), 2);
    EXPECT_EQ(GetClass("TF2Button"), TF2Button::StaticClass());
    EXPECT_EQ(GetClass("TGSpeedButton"), TGSpeedButton::StaticClass());
}

TEST_F(GlyphButtonsTest, ALookupButtonStandsSquareBesideItsControl) {
    auto* edit = Make<TEdit>();
    edit->SetBounds(52, 12, 65, 21);
    auto* button = NewComponent<TF2Button>(Form);
    button->SetParent(Form);
    button->SetF2Control(edit);
    // Left is 52 + 65 + 2 = 119, and both sides take the edit's height of 21. The wider gap then
    // moves the button at once: 52 + 65 + 5 = 122.
    EXPECT_EQ(button->BoundsRect(), Bounds(119, 12, 21, 21));
    button->SetGap(5);
    EXPECT_EQ(button->Left(), 122);

    // It follows a moved control only when told again.
    edit->SetBounds(10, 40, 80, 25);
    EXPECT_EQ(button->Left(), 122);
    // Naming the same control again is not skipped; it aligns anew: 10 + 80 + 5 = 95, now with
    // sides of 25.
    button->SetF2Control(edit);
    EXPECT_EQ(button->BoundsRect(), Bounds(95, 40, 25, 25));

    button->SetAutoAlign(false);
    edit->SetLeft(0);
    button->SetF2Control(edit);
    // Aligned, it would stand at 0 + 80 + 5 = 85; 95 shows that it did not move.
    EXPECT_EQ(button->Left(), 95);

    edit->Free();
    // The button drops its pointer when the control is freed, so it never refers to a deleted
    // edit.
    EXPECT_EQ(button->F2Control(), nullptr);
}

TEST_F(GlyphButtonsTest, ASecondLookupButtonForOneControlIsRefused) {
    auto* edit = Make<TEdit>();
    auto* first = NewComponent<TF2Button>(Form);
    first->SetParent(Form);
    auto* second = NewComponent<TF2Button>(Form);
    second->SetParent(Form);
    first->SetF2Control(edit);
    second->SetF2Control(edit);
    EXPECT_EQ(first->F2Control(), edit);
    // The refused button stays without a control, and the first keeps its own.
    EXPECT_EQ(second->F2Control(), nullptr);
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Headless().Shown()[0].Text, "不能同时有两个 F2Button 指到同一个 Edit.");
}

class LookupClickTest : public TControlsTest {
public:
    void ButtonClick(TObject*) { ++Clicks; }
    // Pulls the focus back to Stay. Bound to the OnExit of Stay itself, it undoes any attempt to
    // leave that edit.
    void EditExit(TObject*) { Stay->SetFocus(); }

protected:
    void SetUp() override {
        TControlsTest::SetUp();
        Stay = Make<TEdit>();
        Edit = Make<TEdit>();
        Edit->SetTop(30);
        Button = NewComponent<TF2Button>(Form);
        Button->SetParent(Form);
        Button->SetF2Control(Edit);
        Button->SetOnClick(TNotifyEvent::Bind<&LookupClickTest::ButtonClick>(this));
        Form->Show();
        // The focus starts away from Edit, so a click has to move it there.
        Stay->SetFocus();
    }
    TEdit* Stay = nullptr;
    TEdit* Edit = nullptr;
    TF2Button* Button = nullptr;
    int Clicks = 0;
};

TEST_F(LookupClickTest, AClickFocusesTheControlAndAsksTheFormForItsLookup) {
    UserInput::Click(Button);
    EXPECT_EQ(Clicks, 1);
    EXPECT_TRUE(Edit->Focused());
    // The request names the control the button belongs to, not the button, and comes once per
    // click.
    EXPECT_EQ(Form->Lookups, std::vector<TObject*>{Edit});
}

TEST_F(LookupClickTest, NoRequestWhenTheControlCannotTakeTheFocus) {
    Edit->SetEnabled(false);
    UserInput::Click(Button);
    // Each obstacle is removed before the next is set up, so every click meets exactly one:
    // disabled, hidden, focus refused.
    Edit->SetEnabled(true);
    Edit->SetVisible(false);
    UserInput::Click(Button);
    Edit->SetVisible(true);
    Stay->SetOnExit(TNotifyEvent::Bind<&LookupClickTest::EditExit>(this)); // the focus is refused
    UserInput::Click(Button);
    // OnClick still fires in all three cases; only the lookup request depends on the focus.
    EXPECT_EQ(Clicks, 3);
    EXPECT_TRUE(Form->Lookups.empty());
}

} // namespace
