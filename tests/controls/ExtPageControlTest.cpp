/*
 * Checks the tabs a TExtPageControl paints, by reading the fills and texts of its display list for
 * three pages. The tests cover the colours and offsets of active and inactive tabs, the closing up
 * after a hidden tab, and an OnDrawTab handler that replaces the built-in drawing. That handler
 * records its calls in a list which the test compares afterwards.
 */
#include "controls/ExtPageControl.h"

#include "tests/FormTest.h"

namespace {

class ExtPageControlTest : public TControlsTest {
public:
    // Public because a test body is a class derived from this one, and C++ does not let it form a
    // pointer to a protected member through the base class name.
    void DrawTab(TPageControl* control, int index, const TRect& rect, bool active) {
        Drawn.push_back({index, rect, active});
    }

protected:
    void SetUp() override {
        TControlsTest::SetUp();
        Pages = Make<TExtPageControl>();
        Pages->SetBounds(0, 0, 300, 200);
        for (const char* caption : {"&One", "Two", "Three"}) {
            auto* sheet = NewComponent<TTabSheet>(Form);
            sheet->SetPageControl(Pages);
            sheet->SetCaption(caption);
        }
    }
    struct TDrawn {
        int Index;
        TRect Rect;
        bool Active;
        // Lets EXPECT_EQ compare whole lists of calls, order included.
        friend bool operator==(const TDrawn&, const TDrawn&) = default;
    };
    TExtPageControl* Pages = nullptr;
    std::vector<TDrawn> Drawn;
};

TEST_F(ExtPageControlTest, TabsAreDrawnInTheCaptionColours) {
    Pages->SetActivePageIndex(0);
    TDisplayList list = Pages->PaintWindow();
    std::vector<TDrawOp> fills = OpsOf(list, dkFill);
    std::vector<TDrawOp> texts = OpsOf(list, dkText);
    ASSERT_EQ(fills.size(), 3u);
    ASSERT_EQ(texts.size(), 3u);
    // Tab row 19 high at top 2; a tab is its caption's width plus 12.
    TRect first = Pages->TabRect(0), second = Pages->TabRect(1);
    // The width counts the ampersand: 4 characters of 6 pixels plus 12 is 36, though the text
    // drawn is only "One".
    EXPECT_EQ(first, Bounds(2, 2, 6 * 4 + 12, 19));
    EXPECT_EQ(fills[0].Rect, InflateRect(first, -2, -2));
    EXPECT_EQ(fills[0].Color, clActiveCaption);
    EXPECT_EQ(texts[0].Text, "One");
    EXPECT_EQ(texts[0].Color, clCaptionText);
    EXPECT_TRUE(texts[0].FontStyle.Contains(fsBold));
    // The active tab is filled 2 pixels inside its edges, leaving 32 x 15. The 18 x 11 text is
    // centred in that: x is 2 + 2 + 7 = 11 and y is 2 + 2 + 2 = 6.
    EXPECT_EQ(texts[0].From,
              Point(first.Left + 2 + (first.Width() - 4 - 18) / 2, first.Top + 2 + (15 - 11) / 2));
    EXPECT_EQ(fills[1].Rect, second);
    EXPECT_EQ(fills[1].Color, clInactiveCaption);
    EXPECT_EQ(texts[1].Text, "Two");
    EXPECT_EQ(texts[1].Color, clInactiveCaptionText);
    EXPECT_FALSE(texts[1].FontStyle.Contains(fsBold));
    // An inactive tab centres in its full height of 19 and then adds 2: 2 + 2 + 4 = 8, against 6
    // on the active tab.
    EXPECT_EQ(texts[1].From.Y, second.Top + 2 + (19 - 11) / 2) << "two pixels lower";
}

TEST_F(ExtPageControlTest, AHiddenTabGivesItsPlaceToTheNextPage) {
    Pages->Pages(1)->SetTabVisible(false);
    std::vector<TDrawOp> texts = OpsOf(Pages->PaintWindow(), dkText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].Text, "Three");
    // TabRect counts visible tabs, so index 1 is now the place of the third page.
    EXPECT_EQ(texts[1].Rect.Left, Pages->TabRect(1).Left);
}

TEST_F(ExtPageControlTest, OnDrawTabDrawsInstead) {
    Pages->SetActivePageIndex(2);
    Pages->SetOnDrawTab(TDrawTabEvent::Bind<&ExtPageControlTest::DrawTab>(this));
    TDisplayList list = Pages->PaintWindow();
    EXPECT_TRUE(OpsOf(list, dkText).empty());
    // One call for each tab, from left to right, with the active flag set for the last page alone.
    EXPECT_EQ(Drawn, (std::vector<TDrawn>{{0, Pages->TabRect(0), false},
                                          {1, Pages->TabRect(1), false},
                                          {2, Pages->TabRect(2), true}}));
    EXPECT_EQ(GetClass("TExtPageControl"), TExtPageControl::StaticClass());
}

} // namespace
