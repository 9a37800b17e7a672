/*
 * Checks how fields of a data set convert, store and show values, and how a data source passes
 * changes on to controls. The field tests work on a single appended record in insert state, so
 * fields can be written without calling Edit. The last part puts a watcher in the place of a
 * control: a data link reports to it through one callback when the data changes and through
 * another when a pending value is wanted. A third callback hangs on the data source itself and
 * counts its notices.
 */
#include <gtest/gtest.h>

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A one-record data set with a field of every type.
struct FieldTest : ::testing::Test {
    TClientDataSet Cds{nullptr};
    void SetUp() override {
        Cds.FieldDefs()->Add("S", ftString, 6);
        Cds.FieldDefs()->Add("I", ftInteger);
        Cds.FieldDefs()->Add("B", ftBoolean);
        Cds.FieldDefs()->Add("F", ftFloat);
        Cds.FieldDefs()->Add("D", ftDateTime);
        Cds.FieldDefs()->Add("M", ftMemo);
        Cds.CreateDataSet();
        Cds.Append();
    }
    TField* F(const char* name) { return Cds.FieldByName(name); }
};

TEST_F(FieldTest, TextsAndValuesByType) {
    // Size counts bytes, and each of these Chinese characters takes two. "ab测试" is 2 + 4 = 6 and
    // fits; "abc测试" is 7, and a cut at 6 would split the last character, so it ends after 5.
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Shown;
        TVarType StoredAs;
    } cases[] = {
        {"S", "abc", "abc", varString},
        {"S", "abcdefgh", "abcdef", varString}, // cut to Size
        {"S", "ab测试", "ab测试", varString},   // exactly six bytes
        {"S", "abc测试", "abc测", varString},   // never half a character
        {"I", "42", "42", varInteger},
        {"I", " -7", "-7", varInteger},
        {"B", "True", "True", varBoolean},
        {"B", "f", "False", varBoolean},
        {"F", "2.5", "2.5", varDouble},
        {"D", "2004/12/31", "2004/12/31", varDate},
        {"D", "2004/12/31 13:45", "2004/12/31 13:45:00", varDate},
        {"M", "line1\r\nline2 is long", "line1\r\nline2 is long", varString},
    };
    for (const Case& c : cases) {
        F(c.Field)->SetAsString(c.Typed);
        EXPECT_EQ(F(c.Field)->AsString(), c.Shown) << c.Field << " " << c.Typed;
        EXPECT_EQ(VarType(F(c.Field)->Value()), c.StoredAs) << c.Field << " " << c.Typed;
        EXPECT_FALSE(F(c.Field)->IsNull());
    }
}

TEST_F(FieldTest, BadTextsRaiseAndKeepTheValue) {
    F("I")->SetAsInteger(5);
    F("B")->SetAsBoolean(true);
    F("D")->SetAsDateTime(EncodeDate(2004, 1, 1));
    const char* bad[][2] = {{"I", "12x"}, {"I", "1.5"}, {"B", "maybe"}, {"F", "one"}, {"D", "2004/13/45"}};
    for (auto& b : bad)
        EXPECT_THROW(F(b[0])->SetAsString(b[1]), Exception) << b[0] << " " << b[1];
    EXPECT_EQ(F("I")->AsInteger(), 5);
    EXPECT_TRUE(F("B")->AsBoolean());
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2004, 1, 1));
}

TEST_F(FieldTest, NullFields) {
    for (const char* name : {"S", "I", "B", "F", "D", "M"}) {
        EXPECT_TRUE(F(name)->IsNull()) << name;
        EXPECT_TRUE(F(name)->Value().IsNull()) << name;
        EXPECT_EQ(F(name)->AsString(), "") << name;
    }
    // Typed reads of a null field give the zero of their type.
    EXPECT_EQ(F("I")->AsInteger(), 0);
    EXPECT_EQ(F("F")->AsFloat(), 0.0);
    EXPECT_FALSE(F("B")->AsBoolean());
    F("I")->SetAsInteger(3);
    F("I")->SetAsString("  "); // an empty text empties a number field
    EXPECT_TRUE(F("I")->IsNull());
    F("S")->SetAsString("");
    EXPECT_FALSE(F("S")->IsNull()); // but is a value of a text field
    F("S")->Clear();
    EXPECT_TRUE(F("S")->IsNull());
}

TEST_F(FieldTest, ConversionsBetweenTypes) {
    F("I")->SetAsString("12");
    EXPECT_EQ(F("I")->AsFloat(), 12.0);
    F("S")->SetAsInteger(77);
    EXPECT_EQ(F("S")->AsString(), "77");
    EXPECT_EQ(F("S")->AsInteger(), 77);
    F("F")->SetValue("0.25");
    EXPECT_EQ(F("F")->AsFloat(), 0.25);
    F("B")->SetAsVariant(Variant(1));
    EXPECT_TRUE(F("B")->AsBoolean());
}

// Text handlers: the date field shows "yyyymmdd" texts as the user's date.
struct DateTexts {
    int Gets = 0;
    bool LastDisplay = false;
    // Called with displayText true for DisplayText and false for Text; the last flag and the
    // number of calls are kept for the test.
    void GetText(TField* sender, AnsiString& text, bool displayText) {
        ++Gets;
        LastDisplay = displayText;
        text = sender->IsNull() ? "(none)" : FormatDateTime("yyyymmdd", sender->AsDateTime());
    }
    // Takes the digits by position: "20040229" gives 2004, 02 and 29.
    void SetText(TField* sender, const AnsiString& text) {
        sender->SetAsDateTime(EncodeDate(StrToInt(text.substr(0, 4)), StrToInt(text.substr(4, 2)),
                                         StrToInt(text.substr(6, 2))));
    }
};

TEST_F(FieldTest, TextHandlers) {
    DateTexts handlers;
    TField* d = F("D");
    EXPECT_EQ(d->Text(), ""); // no handler: AsString
    d->SetOnGetText(TFieldGetTextEvent::Bind<&DateTexts::GetText>(&handlers));
    d->SetOnSetText(TFieldSetTextEvent::Bind<&DateTexts::SetText>(&handlers));
    EXPECT_EQ(d->DisplayText(), "(none)");
    EXPECT_TRUE(handlers.LastDisplay);
    d->SetText("20040229");
    EXPECT_EQ(d->AsDateTime(), EncodeDate(2004, 2, 29));
    EXPECT_EQ(d->Text(), "20040229");
    EXPECT_FALSE(handlers.LastDisplay);
    // One call from DisplayText and one from Text. The first Text call came before the handler was
    // set, and SetText does not ask for the text.
    EXPECT_EQ(handlers.Gets, 2);
    EXPECT_EQ(d->AsString(), "2004/02/29"); // AsString does not go through the handlers
    EXPECT_EQ(GetPropInfo(d, "OnGetText")->PropType->Name, "TFieldGetTextEvent");
}

TEST_F(FieldTest, DisplayLabelAndIndex) {
    TField* s = F("S");
    EXPECT_EQ(s->DisplayLabel(), "S");
    s->SetDisplayLabel("名称");
    EXPECT_EQ(s->DisplayName(), "名称");
    EXPECT_EQ(s->Index(), 0);
    s->SetIndex(2);
    EXPECT_EQ(Cds.Fields(2), s);
    EXPECT_EQ(F("I")->Index(), 0);
    Cds.Post();
    EXPECT_EQ(s->FieldNo(), 1); // the column it reads is unchanged
    // There are six fields, so the last valid index is 5.
    EXPECT_THROW(Cds.Fields(6), EListError);
    EXPECT_THROW(Cds.FieldByName("X"), EDatabaseError);
}

// What a data-aware control sees of a data set through a data source.
struct Watcher {
    TFieldDataLink Link;
    std::vector<AnsiString> Seen;
    int SourceChanges = 0;
    TField* LastField = nullptr;
    AnsiString Pending;
    // The link's events are bound to this object's address, so a Watcher must stay where it was
    // built.
    Watcher() {
        Link.SetOnDataChange(TNotifyEvent::Bind<&Watcher::DataChange>(this));
        Link.SetOnUpdateData(TNotifyEvent::Bind<&Watcher::UpdateData>(this));
    }
    void DataChange(TObject*) { Seen.push_back(Link.Field() ? Link.Field()->DisplayText() : "-"); }
    // Runs when the link asks for the control's value, here while the record is being posted.
    void UpdateData(TObject*) { Link.Field()->SetAsString(Pending); }
    void SourceChange(TObject*, TField* field) {
        ++SourceChanges;
        LastField = field;
    }
};

TEST(DataSource, TellsLinksOfScrollsEditsAndClosing) {
    TComponent owner(nullptr);
    auto* cds = new TClientDataSet(&owner);
    cds->FieldDefs()->Add("NAME", ftString, 10);
    auto* ds = new TDataSource(&owner);
    // The data source calls back into w, which is destroyed before owner; the source is gone by
    // then, as it is freed at the end of the test.
    Watcher w;
    ds->SetOnDataChange(TDataChangeEvent::Bind<&Watcher::SourceChange>(&w));
    w.Link.SetFieldName("NAME");
    w.Link.SetDataSource(ds);
    ds->SetDataSet(cds);
    // A source and a field name are not enough: the link becomes active when the data set opens.
    EXPECT_FALSE(w.Link.Active());
    cds->CreateDataSet();
    EXPECT_TRUE(w.Link.Active());
    ASSERT_NE(w.Link.Field(), nullptr);
    for (const char* n : {"a", "b"}) {
        cds->Append();
        cds->FieldByName("NAME")->SetAsString(n);
        cds->Post();
    }
    cds->First();
    EXPECT_EQ(w.Seen.back(), "a");
    cds->Next();
    EXPECT_EQ(w.Seen.back(), "b");

    // The control's pending value is written when the record is posted.
    ASSERT_TRUE(w.Link.Edit());
    EXPECT_TRUE(w.Link.Editing());
    w.Pending = "typed";
    // Modified marks the link as holding a value; Post then calls UpdateData, which writes Pending
    // into the field.
    w.Link.Modified();
    cds->Post();
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "typed");
    EXPECT_FALSE(w.Link.Editing());

    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("x");
    EXPECT_EQ(w.LastField, cds->FieldByName("NAME"));
    cds->Cancel();

    // First and Next both pass unnoticed while controls are disabled; enabling them sends one
    // notice for the whole stretch.
    int before = w.SourceChanges;
    cds->DisableControls();
    cds->First();
    cds->Next();
    EXPECT_EQ(w.SourceChanges, before);
    cds->EnableControls();
    EXPECT_EQ(w.SourceChanges, before + 1);

    cds->Close();
    EXPECT_FALSE(w.Link.Active());
    EXPECT_EQ(w.Link.Field(), nullptr);
    // Freed in this order, each object has to be forgotten by the one that refers to it: the
    // source drops the data set, then the link drops the source.
    cds->Free();
    EXPECT_EQ(ds->DataSet(), nullptr);
    ds->Free();
    EXPECT_EQ(w.Link.DataSource(), nullptr);
}

} // namespace
