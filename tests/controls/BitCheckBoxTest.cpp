/*
 * Drives a TBitCheckBox on a shown form with simulated clicks and keys, then checks its state, its
 * events and the display list it paints. The fixture binds OnClick to a handler that appends the
 * box's state to a shared list, so a test can compare a whole run of events at once. An edit holds
 * the focus at the start, which makes it visible when the box takes it. The last test needs no
 * form: it loads the named check pictures directly.
 */
#include "controls/BitCheckBox.h"

#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

class BitCheckBoxTest : public TControlsTest {
protected:
    void SetUp() override {
        TControlsTest::SetUp();
        Box = Make<TBitCheckBox>();
        Box->SetCaption("&Print");
        Box->SetOnClick(TNotifyEvent::Bind<&BitCheckBoxTest::BoxClick>(this));
        Other = Make<TEdit>();
        Other->SetTop(40);
        Form->Show();
        Other->SetFocus();
    }
    // Reads the state during the event, so an OnClick fired before the state changed would record
    // the old value and break the expected cycle.
    void BoxClick(TObject*) { States.push_back(Box->State()); }

    TBitCheckBox* Box = nullptr;
    TEdit* Other = nullptr;
    std::vector<TCheckBoxState> States; // the state each OnClick saw
};

TEST_F(BitCheckBoxTest, ClicksCycleThroughTheStatesAndTakeTheFocus) {
    struct {
        bool AllowGrayed;
        std::vector<TCheckBoxState> Cycle;
    } cases[] = {
        {true, {cbGrayed, cbChecked, cbUnchecked}},
        {false, {cbChecked, cbUnchecked, cbChecked}},
    };
    for (const auto& c : cases) {
        Box->SetState(cbUnchecked);
        Box->SetAllowGrayed(c.AllowGrayed);
        // Drops what the previous row recorded; without this the second row would compare six
        // states with its three.
        States.clear();
        for (int i = 0; i < 3; ++i)
            UserInput::Click(Box);
        EXPECT_EQ(States, c.Cycle) << c.AllowGrayed;
        // The first row ends unchecked and the second checked, so Checked() is tested with both
        // results.
        EXPECT_EQ(Box->Checked(), Box->State() == cbChecked);
    }
    EXPECT_TRUE(Box->Focused());
}

TEST_F(BitCheckBoxTest, TheSpaceBarClicksAndTheAcceleratorTogglesSilently) {
    // The result tells whether the key was taken. The focus moves to the box here, and the space
    // bar below depends on that.
    EXPECT_TRUE(UserInput::PressKey('P', {ssAlt}));
    EXPECT_TRUE(Box->Checked());
    EXPECT_TRUE(Box->Focused());
    EXPECT_TRUE(States.empty()) << "the accelerator fires no OnClick";
    UserInput::PressKey(VK_SPACE);
    // The accelerator had left the box checked, so the space bar unchecks it, and this one event
    // is all the list holds.
    EXPECT_EQ(States, std::vector<TCheckBoxState>{cbUnchecked});
}

TEST_F(BitCheckBoxTest, ADisabledBoxIgnoresClicksAndItsAccelerator) {
    Box->SetEnabled(false);
    UserInput::Click(Box);
    // False means that nothing on the form took the key, as the box was the control with that
    // accelerator.
    EXPECT_FALSE(UserInput::PressKey('P', {ssAlt}));
    EXPECT_EQ(Box->State(), cbUnchecked);
    EXPECT_TRUE(States.empty());
}

TEST_F(BitCheckBoxTest, PaintsTheCaptionBesideThePictureOfItsState) {
    // Headless metrics: the form's 11-pixel font, 6 pixels per single-byte character.
    struct {
        // The caption is 5 characters of 6 pixels, 30 wide, as the ampersand takes no room: 23 to
        // 53 right of the picture, 1 to 31 left of it. The picture is 19 wide, so on the right it
        // starts at 97 - 19 = 78.
        TAlignment Alignment;
        bool Enabled;
        TRect Caption;
        int ImageLeft;
    } cases[] = {
        {taRightJustify, true, Rect(23, 1, 53, 15), 0},
        {taLeftJustify, true, Rect(1, 1, 31, 15), 97 - 19},
        {taRightJustify, false, Rect(23, 1, 53, 15), 0},
    };
    // Checked for all rows, so that the pixel test at the end of the loop finds the mark in the
    // picture.
    Box->SetChecked(true);
    for (const auto& c : cases) {
        Box->SetAlignment(c.Alignment);
        Box->SetEnabled(c.Enabled);
        EXPECT_EQ(Box->CaptionRect(), c.Caption);
        TDisplayList list = Box->PaintWindow();
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].Kind, dkFill);
        EXPECT_EQ(list[0].Rect, Rect(0, 0, 97, 17));
        EXPECT_EQ(list[0].Color, clBtnFace);
        std::vector<TDrawOp> texts = TextsOf(list, "Print");
        // A disabled caption is drawn twice: first in the highlight colour one pixel right and
        // down, then in grey over it. With the caption at 23 that is from (24, 3), then from (23,
        // 2). The last entry is therefore the main text in both cases.
        ASSERT_EQ(texts.size(), c.Enabled ? 1u : 2u);
        EXPECT_EQ(texts.back().From, Point(c.Caption.Left, 2));
        EXPECT_EQ(texts.back().Rect, c.Caption);
        EXPECT_EQ(texts.back().Color, c.Enabled ? clWindowText : clGrayText);
        if (!c.Enabled) {
            EXPECT_EQ(texts[0].Color, clBtnHighlight);
            EXPECT_EQ(texts[0].From, Point(c.Caption.Left + 1, 3));
        }
        std::vector<TDrawOp> images = OpsOf(list, dkBitmap);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Rect, Bounds(c.ImageLeft, 1, 19, 14));
        EXPECT_TRUE(images[0].Bitmap->Transparent());
        EXPECT_EQ(images[0].Bitmap->Pixel(9, 6), clBlack) << "the check mark";
    }
}

TEST_F(BitCheckBoxTest, TheFocusRectangleGrowsAroundTheCaptionInsideTheBox) {
    Box->SetFocus();
    Box->SetCaption("A very long caption to the edge");
    std::vector<TDrawOp> focus = OpsOf(Box->PaintWindow(), dkFocusRect);
    ASSERT_EQ(focus.size(), 1u);
    // The 31 characters need 186 pixels and would run from 23 to 209. The rectangle is one pixel
    // outside the caption at the left, top and bottom, but its right side stops at the box's
    // width, 97.
    EXPECT_EQ(focus[0].Rect, Rect(22, 0, 97, 16));
    Other->SetFocus();
    EXPECT_TRUE(OpsOf(Box->PaintWindow(), dkFocusRect).empty());
}

TEST_F(BitCheckBoxTest, PicturesAreCopiedAndTheirStripSetsTheImageCount) {
    TBitmap strip;
    strip.SetSize(46, 23);
    strip.Canvas()->Brush()->SetColor(clRed);
    // Only the right half is painted red, so a red pixel later proves that the second image was
    // taken.
    strip.Canvas()->FillRect(Rect(23, 0, 46, 23));
    Box->SetUncheckedGlyph(&strip);
    // Shrinking the source after the call shows that the box kept a copy. The count of 2 comes
    // from 46 / 23, the width over the height.
    strip.SetSize(1, 1);
    EXPECT_EQ(Box->UncheckedGlyph()->Width(), 46);
    EXPECT_EQ(Box->UncheckedNumGlyphs(), 2);

    // Disabled, the second image is drawn.
    Box->SetEnabled(false);
    std::vector<TDrawOp> images = OpsOf(Box->PaintWindow(), dkBitmap);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Rect.Width(), 23);
    EXPECT_EQ(images[0].Bitmap->Pixel(5, 5), clRed);

    // An empty picture brings the built-in one back; its 19 x 14 leaves the count alone.
    TBitmap empty;
    Box->SetUncheckedGlyph(&empty);
    EXPECT_EQ(Box->UncheckedGlyph()->Width(), 19);
    EXPECT_EQ(Box->UncheckedGlyph()->Height(), 14);
    EXPECT_EQ(Box->UncheckedNumGlyphs(), 2);
    // A count of 5 is not taken over and 2 stands, while 0 becomes 1, so the count does not reach
    // zero.
    Box->SetUncheckedNumGlyphs(5);
    EXPECT_EQ(Box->UncheckedNumGlyphs(), 2);
    Box->SetUncheckedNumGlyphs(0);
    EXPECT_EQ(Box->UncheckedNumGlyphs(), 1);
}

TEST(CheckGlyphResourceTest, ThreeNamedPictures) {
    for (const char* name : {"CHECKED", "UNCHECKED", "GRAYED"}) {
        TBitmap bitmap;
        ASSERT_TRUE(LoadCheckGlyphResource(&bitmap, name)) << name;
        EXPECT_EQ(bitmap.Width(), 19);
        EXPECT_EQ(bitmap.Height(), 14);
        EXPECT_EQ(bitmap.TransparentColor(), clFuchsia);
    }
    TBitmap bitmap;
    // Names are matched by case, and a null bitmap gives false instead of a crash.
    EXPECT_FALSE(LoadCheckGlyphResource(&bitmap, "checked"));
    EXPECT_FALSE(LoadCheckGlyphResource(nullptr, "CHECKED"));
}

} // namespace
