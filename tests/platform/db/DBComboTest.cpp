/*
 * Drives a data-aware combo box on a form that is built from a textual description. The reader
 * creates the data set, the data source, the combo and a plain edit; SetUp then fills the data set
 * with two records. From there the record's KIND value reaches the combo through the data source
 * and appears as a list caption, while a user's choice goes back the other way once the combo
 * loses focus. The headless widget set is reset before and after each test, so no state carries
 * over.
 */
#include <gtest/gtest.h>

#include "platform/db/DBClient.h"
#include "platform/db/wwDBComb.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/HeadlessWidgetSet.h"

namespace {

class TComboForm : public TForm {
    KR_CLASS(TComboForm, TForm)
public:
    using TForm::TForm;
    // The reader fills these from the objects of the same name in the description, so a name has
    // to agree in three places: here, in KR_PUBLISH and in the text.
    TClientDataSet* ClientDataSet1 = nullptr;
    TDataSource* DataSource1 = nullptr;
    TwwDBComboBox* cboKind = nullptr;
    TEdit* edOther = nullptr;
};
KR_PUBLISH(TComboForm, KR_FIELD(TComboForm, ClientDataSet1), KR_FIELD(TComboForm, DataSource1),
           KR_FIELD(TComboForm, cboKind), KR_FIELD(TComboForm, edOther));

// The data set, its persistent field and its definitions come from the description.
const char* Description = reinterpret_cast<const char*>(u8R"(object frmCombo: TComboForm
  Left = 0
  Top = 0
  Width = 300
  Height = 200
  object ClientDataSet1: TClientDataSet
    FieldDefs = <
      item
        Name = 'KIND'
        DataType = ftString
        Size = 10
      end>
    IndexFieldNames = 'KIND'
    object ClientDataSet1KIND: TStringField
      FieldName = 'KIND'
      DisplayLabel = '类型'
      Size = 10
    end
  end
  object DataSource1: TDataSource
    DataSet = ClientDataSet1
  end
  object cboKind: TwwDBComboBox
    Left = 8
    Top = 8
    DataSource = DataSource1
    DataField = 'KIND'
    MapList = True
    Items.Strings = (
      '1.系统用户'#9'1'
      '5.Portal用户'#9'5')
  end
  object edOther: TEdit
    Left = 8
    Top = 40
  end
end
)");

struct DBComboTest : ::testing::Test {
    TComboForm* Form = nullptr;
    void SetUp() override {
        HeadlessWidgetSet()->Reset();
        Form = new TComboForm(Application);
        ReadComponentText(Form, Description, "combo.dfm");
        Form->Show();
        TClientDataSet* cds = Form->ClientDataSet1;
        cds->CreateDataSet();
        // Posted as 5 then 1, so that index order differs from entry order; First then lands on 1.
        for (const char* kind : {"5", "1"}) {
            cds->Append();
            cds->FieldByName("KIND")->SetAsString(kind);
            cds->Post();
        }
        cds->First();
    }
    void TearDown() override {
        Form->Free();
        HeadlessWidgetSet()->Reset();
    }
};

TEST_F(DBComboTest, TheDescriptionBuildsTheDataSetAndItsField) {
    TClientDataSet* cds = Form->ClientDataSet1;
    ASSERT_EQ(cds->FieldCount(), 1);
    EXPECT_EQ(cds->Fields(0)->Name(), "ClientDataSet1KIND");
    EXPECT_EQ(cds->Fields(0)->DisplayLabel(), "类型");
    EXPECT_EQ(cds->FieldDefs()->Count(), 1);
    EXPECT_EQ(cds->RecordCount(), 2);
    EXPECT_EQ(cds->FieldByName("KIND")->AsString(), "1"); // ordered by the index
}

TEST_F(DBComboTest, ShowsTheFieldThroughTheMapList) {
    TwwDBComboBox* combo = Form->cboKind;
    EXPECT_EQ(combo->ItemIndex(), 0);
    // The record holds 1. Each item is a caption, a tab and a value, so 1 matches the part after
    // the tab in the first item, and the part before it is shown.
    EXPECT_EQ(combo->Text(), "1.系统用户");
    Form->ClientDataSet1->Next();
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "5.Portal用户");
    EXPECT_EQ(combo->Value(), "5");
    EXPECT_EQ(TwwDBCustomComboBox::DisplayPart("a\tb\tc"), "a");
    // Only the first tab splits; later ones stay in the value. Without a tab the whole text is the
    // value.
    EXPECT_EQ(TwwDBCustomComboBox::ValuePart("a\tb\tc"), "b\tc");
    EXPECT_EQ(TwwDBCustomComboBox::ValuePart("plain"), "plain");
}

TEST_F(DBComboTest, TheUsersChoiceGoesIntoTheRecord) {
    TwwDBComboBox* combo = Form->cboKind;
    TClientDataSet* cds = Form->ClientDataSet1;
    combo->SetFocus();
    // Choosing an item puts the data set into edit mode at once, but the field is read only after
    // the focus has moved, since that is when the value is written.
    ASSERT_TRUE(TWidgetInput::ItemSelected(combo, 1));
    EXPECT_EQ(cds->State(), dsEdit);
    Form->edOther->SetFocus(); // leaving writes the choice
    EXPECT_EQ(cds->FieldByName("KIND")->AsString(), "5");
    cds->Post();
    EXPECT_EQ(cds->RecordCount(), 2);

    combo->SetReadOnly(true);
    EXPECT_FALSE(combo->UserSelect(0));
    EXPECT_EQ(cds->State(), dsBrowse);
}

TEST_F(DBComboTest, WithoutMapListTheTextIsTheValue) {
    TwwDBComboBox* combo = Form->cboKind;
    TClientDataSet* cds = Form->ClientDataSet1;
    combo->SetMapList(false);
    // The items are plain now, so the record's 1 is compared with the whole item.
    combo->Items()->SetCommaText("1,5");
    combo->SetMapList(false);
    EXPECT_EQ(combo->ItemIndex(), 0);
    cds->Edit();
    cds->FieldByName("KIND")->SetAsString("9"); // not in the list: shown as typed text
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "9");
    cds->Cancel();
    EXPECT_EQ(combo->Text(), "1");
}

TEST_F(DBComboTest, ClassChainAndPublishedProperties) {
    TwwDBComboBox* combo = Form->cboKind;
    EXPECT_TRUE(combo->Is<TwwDBCustomComboBox>());
    EXPECT_TRUE(combo->Is<TCustomComboBox>());
    EXPECT_EQ(GetPropInfo(combo, "DataSource")->PropType->Name, "TDataSource");
    EXPECT_EQ(GetStrProp(combo, "DataField"), "KIND");
    EXPECT_EQ(GetObjectProp(combo, "DataSource"), Form->DataSource1);
    EXPECT_EQ(GetClass("TwwDBComboBox"), TwwDBComboBox::StaticClass());
    Form->DataSource1->Free(); // the combo lets go of a data source that goes
    EXPECT_EQ(combo->DataSource(), nullptr);
    EXPECT_EQ(combo->Field(), nullptr);
}

} // namespace
