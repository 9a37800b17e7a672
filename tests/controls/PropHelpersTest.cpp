/*
 * Checks helpers that reach published properties by name, and one that sends mouse messages to a
 * control. SetUp gives each test an edit holding "abc" and an unchecked box; values are written by
 * name and read through the control's own methods, or the other way round. A null component, an
 * unknown name or a property of another kind must be passed over quietly, with an empty value as
 * the result.
 */
#include "controls/PropHelpers.h"

#include "controls/BitCheckBox.h"
#include "tests/FormTest.h"

namespace {

class PropHelpersTest : public TControlsTest {
public:
    // Public so that the derived test classes may form &PropHelpersTest::Clicked.
    void Clicked(TObject*) { ++Clicks; }

protected:
    void SetUp() override {
        TControlsTest::SetUp();
        Edit = Make<TEdit>();
        Edit->SetText("abc");
        Box = Make<TBitCheckBox>();
    }
    TEdit* Edit = nullptr;
    TBitCheckBox* Box = nullptr;
    int Clicks = 0;
};

TEST_F(PropHelpersTest, PublishedPropertiesOfTheirKindAreReadAndWritten) {
    EXPECT_EQ(GetStrPropByName(Edit, "text"), "abc");
    SetOrdPropByName(Box, "State", cbGrayed);
    EXPECT_EQ(Box->State(), cbGrayed);
    // The box is grayed at this point, which counts as not checked.
    EXPECT_EQ(GetOrdPropByName(Box, "Checked"), 0);
    EXPECT_EQ(GetOrdPropByName(Edit, "MaxLength"), 0);
    SetOrdPropByName(Edit, "MaxLength", 6);
    EXPECT_EQ(Edit->MaxLength(), 6);

    TMethod handler = TNotifyEvent::Bind<&PropHelpersTest::Clicked>(this).Method();
    SetMethodPropByName(Box, "OnClick", handler);
    // Names are matched without regard to case, as with "text" above.
    EXPECT_EQ(GetMethodPropByName(Box, "onclick"), handler);
    Box->Click();
    EXPECT_EQ(Clicks, 1);
}

TEST_F(PropHelpersTest, AnythingElseDoesNothingAndGivesNothing) {
    struct {
        TComponent* Component;
        const char* Name;
    } cases[] = {{nullptr, "Text"}, {Edit, ""}, {Edit, "NoSuchProperty"}, {Edit, "Font"}, {Box, "OnClick"}};
    // Covers no component, an empty name, an unknown one, an object property and an event. None is
    // a string or an ordinal, so reads give "" and 0, and the write of 5 must simply return.
    for (const auto& c : cases) {
        EXPECT_EQ(GetStrPropByName(c.Component, c.Name), "") << c.Name;
        EXPECT_EQ(GetOrdPropByName(c.Component, c.Name), 0) << c.Name;
        SetOrdPropByName(c.Component, c.Name, 5);
    }
    EXPECT_FALSE(GetMethodPropByName(Edit, "Text").Assigned());
    EXPECT_FALSE(GetMethodPropByName(nullptr, "OnClick").Assigned());
    SetMethodPropByName(Edit, "MaxLength", TNotifyEvent::Bind<&PropHelpersTest::Clicked>(this).Method());
    EXPECT_EQ(Edit->MaxLength(), 0);
    EXPECT_EQ(GetStrPropByName(Box, "State"), "") << "an enumeration is not a string";
}

TEST_F(PropHelpersTest, SimulateClickSendsButtonDownAndUpToTheWindowProcedure) {
    std::vector<std::pair<TMouseButton, int>> downs;
    struct TProbe {
        std::vector<std::pair<TMouseButton, int>>* Downs;
        void Down(TObject*, TMouseButton b, TShiftState, int x, int y) {
            // Packs the point into one number so that a pair can hold the press: (5, 7) becomes
            // 5007.
            Downs->push_back({b, x * 1000 + y});
        }
    } probe{&downs};
    Box->SetOnMouseDown(TMouseEvent::Bind<&TProbe::Down>(&probe));
    SimulateClick(Box, MK_LBUTTON, MakeLParam(5, 7));
    EXPECT_EQ(Box->State(), cbChecked);
    EXPECT_EQ(downs, (std::vector<std::pair<TMouseButton, int>>{{mbLeft, 5007}}));
    SimulateClick(Box, 0, MakeLParam(500, 7)); // released outside the box: no click
    // A click here would have moved the box on from cbChecked, so the unchanged state shows that
    // the release at x = 500 did not count.
    EXPECT_EQ(Box->State(), cbChecked);
    SimulateClick(nullptr, 0, 0);
}

} // namespace
