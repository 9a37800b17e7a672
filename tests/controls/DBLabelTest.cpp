/*
 * Checks how a TDBLabel attaches itself to a control, places itself beside it and takes its
 * caption from the control's data field. SetFocusControl is the call that sets this going: it
 * aligns the label, looks up the caption and refuses a control that already has a label. Later
 * changes to the control's data properties reach the label through RefreshLabel. A small control
 * local to these tests plays the data-aware one, and a client data set supplies the field.
 */
#include "controls/DBLabel.h"

#include "platform/db/DBClient.h"
#include "tests/FormTest.h"

namespace {

// A windowed control with the two published properties of a data-aware one.
class TFieldBox : public TWinControl {
    KR_CLASS(TFieldBox, TWinControl)
public:
    using TWinControl::TWinControl;
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value) { FDataSource = value; }
    const AnsiString& DataField() const { return FDataField; }
    void SetDataField(const AnsiString& value) { FDataField = value; }

private:
    // Not owned: the box never frees the source, which the test creates with the form as its
    // owner.
    TDataSource* FDataSource = nullptr;
    AnsiString FDataField;
};
// The label cannot know a class local to this file, so it has to find the two properties by their
// published names. Without this line the caption test would find no field.
KR_PUBLISH(TFieldBox, KR_PROP(TFieldBox, DataSource), KR_PROP(TFieldBox, DataField));

class DBLabelTest : public TControlsTest {
protected:
    TDBLabel* NewLabel() {
        auto* label = NewComponent<TDBLabel>(Form);
        label->SetParent(Form);
        // Auto-size goes off first so that the caption cannot change the 52 x 13 size on which the
        // expected positions rest.
        label->SetAutoSize(false);
        label->SetBounds(0, 0, 52, 13);
        return label;
    }
};

TEST_F(DBLabelTest, StartsAsAnAttachedLabelOnTheLeft) {
    // Created directly, as NewLabel would already have changed some of the defaults.
    TDBLabel* label = NewComponent<TDBLabel>(Form);
    EXPECT_EQ(label->Caption(), "挂靠标签");
    EXPECT_EQ(label->Pos(), psLeft);
    EXPECT_EQ(label->Gap(), 4);
    EXPECT_TRUE(label->AutoAlign());
    EXPECT_TRUE(label->AutoCaption());
    EXPECT_EQ(GetClass("TDBLabel"), TDBLabel::StaticClass());
}

TEST_F(DBLabelTest, PlacesItselfBesideItsControl) {
    struct {
        // Left: 280 - 4 - 52 = 224, and centred 5 + (21 - 13) / 2 = 9. Right: 280 + 120 + 2 = 402.
        // Top: 40 - 3 - 13 = 24. Bottom: 40 + 21 + 3 = 64. The last two rows would give -36 and
        // -12 and are held at 0.
        TPos Pos;
        int Gap;
        TRect Control;
        TPoint Place;
    } cases[] = {
        {psLeft, 4, Bounds(280, 5, 120, 21), Point(224, 9)},
        {psLeft, 4, Bounds(280, 5, 120, 13), Point(224, 5)},
        {psRight, 2, Bounds(280, 5, 120, 21), Point(402, 9)},
        {psTop, 3, Bounds(10, 40, 100, 21), Point(10, 24)},
        {psBottom, 3, Bounds(10, 40, 100, 21), Point(10, 64)},
        {psLeft, 4, Bounds(20, 5, 120, 21), Point(0, 9)},
        {psTop, 4, Bounds(20, 5, 120, 21), Point(20, 0)},
    };
    for (const auto& c : cases) {
        // Each row has its own control, and both are freed at its end, so no row meets the refusal
        // of a second label.
        auto* combo = Make<TComboBox>();
        combo->SetBoundsRect(c.Control);
        TDBLabel* label = NewLabel();
        label->SetPos(c.Pos);
        label->SetGap(static_cast<Byte>(c.Gap));
        label->SetFocusControl(combo);
        EXPECT_EQ(Point(label->Left(), label->Top()), c.Place) << c.Pos << " " << c.Control.Left;
        label->Free();
        combo->Free();
    }
}

TEST_F(DBLabelTest, StaysWhereItIsWithoutAutoAlign) {
    auto* edit = Make<TEdit>();
    edit->SetBounds(100, 100, 80, 21);
    TDBLabel* label = NewLabel();
    label->SetAutoAlign(false);
    label->SetFocusControl(edit);
    EXPECT_EQ(label->BoundsRect(), Bounds(0, 0, 52, 13));
    // Switching it on aligns the label at once, without another SetFocusControl: 100 - 4 - 52 =
    // 44.
    label->SetAutoAlign(true);
    EXPECT_EQ(label->Left(), 44);
}

TEST_F(DBLabelTest, ASecondLabelForOneControlIsRefusedWithADialog) {
    auto* edit = Make<TEdit>();
    TDBLabel* first = NewLabel();
    TDBLabel* second = NewLabel();
    first->SetFocusControl(edit);
    first->SetFocusControl(edit);
    EXPECT_TRUE(Headless().Shown().empty()) << "the same label again is no conflict";
    second->SetFocusControl(edit);
    // The refused label stays unattached and the first keeps the control; the user sees a single
    // dialog.
    EXPECT_EQ(second->FocusControl(), nullptr);
    EXPECT_EQ(first->FocusControl(), edit);
    ASSERT_EQ(Headless().Shown().size(), 1u);
    EXPECT_EQ(Headless().Shown()[0].Text, "不能同时有两个 DBLabel 指到同一个 Control.");
    EXPECT_EQ(Headless().Shown()[0].DlgType, mtError);
}

TEST_F(DBLabelTest, TakesTheDisplayLabelOfTheDataField) {
    auto* data = NewComponent<TClientDataSet>(Form);
    data->FieldDefs()->Add("NCODE", ftString, 10);
    data->CreateDataSet();
    data->FieldByName("NCODE")->SetDisplayLabel("单别代号");
    auto* source = NewComponent<TDataSource>(Form);
    auto* box = Make<TFieldBox>();
    box->SetDataField("NCODE");
    TDBLabel* label = NewLabel();

    label->SetFocusControl(box);
    EXPECT_EQ(label->Caption(), "挂靠标签") << "no data source yet";
    box->SetDataSource(source);
    // The box's setters only store their values and tell nobody, so the label has to be asked to
    // look again after each change.
    label->RefreshLabel();
    EXPECT_EQ(label->Caption(), "挂靠标签") << "a data source without data set";
    source->SetDataSet(data);
    box->SetDataField("MISSING");
    label->RefreshLabel();
    EXPECT_EQ(label->Caption(), "挂靠标签") << "a missing field";
    // The field was defined as NCODE, so this also shows that the lookup ignores case.
    box->SetDataField("ncode");
    label->RefreshLabel();
    EXPECT_EQ(label->Caption(), "单别代号");

    label->SetCaption("own");
    // Switching the automatic caption off must not bring the field's label back over the caption
    // just set.
    label->SetAutoCaption(false);
    EXPECT_EQ(label->Caption(), "own");
}

} // namespace
