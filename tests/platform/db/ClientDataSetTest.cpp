/*
 * Checks a client data set against an application server kept in memory: opening, index order, key
 * search, navigation, editing and sending changes back. The fixture links the data set to the
 * server and picks an index but does not open it, so a test can still change the setup before
 * Open. Open fetches a packet by provider name through GetRecords; posted edits, inserts and
 * deletes gather in a change log that ApplyUpdates sends back as a delta. Tests set the server's
 * flags to make a call raise, or its Refused list to turn down single changes. Expected rows are
 * written as NCONDITION/CREATOR.
 */
#include <map>

#include <gtest/gtest.h>

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"

namespace {

// An application server held in memory: providers by name, and a record of what it was sent.
class TMemoryServer : public TCustomRemoteServer {
public:
    using TCustomRemoteServer::TCustomRemoteServer;
    std::map<AnsiString, TDataPacket> Providers;
    bool RaiseOnGet = false;
    bool RaiseOnApply = false;
    std::vector<int> Refused; // delta indexes answered as not applied
    std::vector<TDeltaPacket> Sent;

    TDataPacket GetRecords(const AnsiString& providerName) override {
        if (RaiseOnGet) throw Exception("Connection lost");
        auto it = Providers.find(providerName);
        if (it == Providers.end()) throw EDatabaseError("Provider " + providerName + " not found");
        return it->second;
    }
    // Raises before recording, so a failed call leaves Sent as it was. The provider name and the
    // error limit are ignored: the answer is Refused, whatever the delta holds.
    std::vector<int> ApplyUpdates(const AnsiString& providerName, const TDeltaPacket& delta, int) override {
        if (RaiseOnApply) throw Exception("Connection lost");
        Sent.push_back(delta);
        return Refused;
    }
};

// The rows are not in index order, so a test can tell sorting from plain packet order. The two
// "abc" rows differ in CREATOR and COUNT, and the COUNT values 3, 1, 2, 5, 4 are all different, so
// a row can be picked out by that column.
TDataPacket SchemePacket() {
    TDataPacket p;
    p.Fields = {{"NCONDITION", ftString, 20}, {"CREATOR", ftString, 10}, {"PROGRAMME", ftString, 10},
                {"CREATE_DATE", ftString, 8}, {"SCONDITION", ftMemo, 0}, {"COUNT", ftInteger, 0}};
    auto row = [](const char* name, const char* user, const char* prog, int count) {
        return std::vector<Variant>{name, user, prog, "20040101", "sp01.style;", count};
    };
    p.Rows = {row("月报", "U01", "MERX52", 3), row("abc", "U01", "MERX52", 1), row("ABD", "U02", "MERX52", 2),
              row("abc", "U02", "MERX52", 5), row("Zed", "U01", "MERX50", 4)};
    return p;
}

struct ClientDataSetTest : ::testing::Test {
    TComponent Owner{nullptr};
    TMemoryServer* Server = new TMemoryServer(&Owner);
    TClientDataSet* Cds = new TClientDataSet(&Owner);
    // Also called by hand in the provider failure test, to put the packet, the names and the
    // server back before each case. It does not reset the server's flags, Refused or Sent.
    void SetUp() override {
        Server->Providers["pvdConSave"] = SchemePacket();
        Cds->SetName("ClientDataSet1");
        Cds->SetProviderName("pvdConSave");
        Cds->SetRemoteServer(Server);
        Cds->IndexDefs()->Add("Index1", "NCONDITION;CREATOR;PROGRAMME", {});
        Cds->SetIndexName("Index1");
    }
    AnsiString Current() const {
        return Cds->FieldByName("NCONDITION")->AsString() + "/" + Cds->FieldByName("CREATOR")->AsString();
    }
    // Walks the cursor over all records and leaves it at the end, so a test that needs a position
    // must set it again afterwards.
    AnsiString AllRows() const {
        AnsiString s;
        for (Cds->First(); !Cds->Eof(); Cds->Next())
            s += (s.empty() ? "" : ",") + Current();
        return s;
    }
};

TEST_F(ClientDataSetTest, OpensFromTheProviderInIndexOrder) {
    Cds->Open();
    EXPECT_TRUE(Cds->Active());
    EXPECT_EQ(Cds->RecordCount(), 5);
    EXPECT_EQ(Cds->FieldCount(), 6);
    EXPECT_EQ(Cds->FieldDefs()->Count(), 6);
    EXPECT_EQ(Cds->FieldByName("ncondition")->Size(), 20);
    EXPECT_EQ(Cds->FieldByName("COUNT")->DataType(), ftInteger);
    // Byte order: upper-case letters before lower-case ones, GB2312 texts after ASCII.
    EXPECT_EQ(AllRows(), "ABD/U02,Zed/U01,abc/U01,abc/U02,月报/U01");
}

TEST_F(ClientDataSetTest, FindKeyOnTheIndex) {
    Cds->Open();
    struct Case {
        std::vector<Variant> Keys;
        bool Found;
        const char* At;
    } cases[] = {
        {{"abc", "U02", "MERX52"}, true, "abc/U02"},
        {{"abc"}, true, "abc/U01"}, // fewer keys than index fields: the first match
        {{"月报", "U01"}, true, "月报/U01"},
        {{"ABC"}, false, nullptr}, // the index tells case apart
        {{"abc", "U03"}, false, nullptr},
        {{"ab"}, false, nullptr},
    };
    for (const Case& c : cases) {
        // Starting from the last record shows that a failed search leaves the cursor alone: a miss
        // must still read 月报/U01.
        Cds->Last();
        EXPECT_EQ(Cds->FindKey(c.Keys), c.Found) << c.Keys[0].AsString();
        EXPECT_EQ(Current(), c.Found ? AnsiString(c.At) : AnsiString("月报/U01")) << c.Keys[0].AsString();
    }
    EXPECT_THROW(Cds->FindKey({"a", "b", "c", "d"}), EDatabaseError);
    // FindNearest stops at the first record not below the key. "abd" lies after both "abc" rows,
    // so the next one up is 月报; "B" lies between "ABD" and "Zed" and gives "Zed".
    Cds->FindNearest({"abd"});
    EXPECT_EQ(Current(), "月报/U01");
    Cds->FindNearest({"B"});
    EXPECT_EQ(Current(), "Zed/U01");
    Cds->FindNearest({"\xFF"});
    EXPECT_EQ(Current(), "月报/U01"); // past every key: the last record
}

TEST_F(ClientDataSetTest, FindKeyNeedsAnIndex) {
    Cds->SetIndexName("");
    Cds->Open();
    EXPECT_THROW(Cds->FindKey({"abc"}), EDatabaseError);
}

TEST_F(ClientDataSetTest, Locate) {
    Cds->Open();
    // Matches are taken in index order, not packet order. With "ab" as a partial key, ignoring
    // case lets "ABD" match, and it comes before "abc"; with case kept, "abc" is the first to fit.
    struct Case {
        const char* Fields;
        Variant Values;
        TLocateOptions Options;
        const char* At; // nullptr: not found
    } cases[] = {
        {"NCONDITION", "abc", {}, "abc/U01"},
        {"NCONDITION;CREATOR", VarArrayOf({"abc", "U02"}), {}, "abc/U02"},
        {"NCONDITION", "ABC", {}, nullptr},
        {"NCONDITION", "ABC", {loCaseInsensitive}, "abc/U01"},
        {"NCONDITION", "ab", {loPartialKey}, "abc/U01"},
        {"NCONDITION", "AB", {loPartialKey}, "ABD/U02"},
        {"NCONDITION", "ab", {loPartialKey, loCaseInsensitive}, "ABD/U02"},
        {"NCONDITION", "月", {loPartialKey}, "月报/U01"},
        {"CREATOR", "U02", {}, "ABD/U02"}, // not the index's leading field: first in index order
        {"CREATOR;PROGRAMME", VarArrayOf({"U01", "MERX50"}), {}, "Zed/U01"},
        {"COUNT", "5", {}, "abc/U02"}, // the key is converted to the field's type
        {"COUNT", 9, {}, nullptr},
    };
    for (const Case& c : cases) {
        // The cursor starts on ABD/U02, and a miss must leave it there. Some hits also end on that
        // row, so the returned flag is checked separately.
        Cds->First();
        bool found = Cds->Locate(c.Fields, c.Values, c.Options);
        EXPECT_EQ(found, c.At != nullptr)
            << c.Fields << " " << VarToStr(c.Values.IsArray() ? c.Values[0] : c.Values);
        EXPECT_EQ(Current(), c.At ? AnsiString(c.At) : AnsiString("ABD/U02"));
    }
    EXPECT_THROW(Cds->Locate("NOSUCH", "x", {}), EDatabaseError);
    // Two field names need an array of two values; a single value is refused, not matched against
    // the first field.
    EXPECT_THROW(Cds->Locate("NCONDITION;CREATOR", "abc", {}), EDatabaseError);
}

TEST_F(ClientDataSetTest, NavigationAndRecNo) {
    Cds->Open();
    EXPECT_TRUE(Cds->Bof());
    EXPECT_FALSE(Cds->Eof());
    EXPECT_EQ(Cds->RecNo(), 1);
    Cds->Prior();
    EXPECT_TRUE(Cds->Bof());
    // MoveBy returns the steps really taken. From record 1, three steps reach record 4; of the
    // next ten only one is possible, to record 5, and hitting the end sets Eof.
    EXPECT_EQ(Cds->MoveBy(3), 3);
    EXPECT_EQ(Cds->RecNo(), 4);
    EXPECT_EQ(Cds->MoveBy(10), 1);
    EXPECT_TRUE(Cds->Eof());
    EXPECT_EQ(Cds->MoveBy(1), 0);
    // Jumping to a record clears the Eof left by the moves past the end.
    Cds->SetRecNo(2);
    EXPECT_EQ(Current(), "Zed/U01");
    EXPECT_FALSE(Cds->Bof() || Cds->Eof());
    Cds->SetRecNo(99); // ignored
    EXPECT_EQ(Cds->RecNo(), 2);
    Cds->Close();
    EXPECT_EQ(Cds->FieldCount(), 0); // default fields go with the data
    EXPECT_EQ(Cds->RecNo(), 0);
    EXPECT_THROW(Cds->First(), EDatabaseError);
}

TEST_F(ClientDataSetTest, EditPostAndCancelKeepTheIndexOrder) {
    Cds->Open();
    ASSERT_TRUE(Cds->FindKey({"ABD"}));
    Cds->Edit();
    EXPECT_EQ(Cds->State(), dsEdit);
    Cds->FieldByName("NCONDITION")->SetAsString("zz");
    EXPECT_EQ(Current(), "zz/U02"); // the edited value is visible before the post
    Cds->Cancel();
    EXPECT_EQ(Current(), "ABD/U02");
    EXPECT_EQ(Cds->ChangeCount(), 0);

    Cds->Edit();
    Cds->FieldByName("NCONDITION")->SetAsString("zz");
    Cds->Post();
    EXPECT_EQ(Cds->State(), dsBrowse);
    EXPECT_EQ(Current(), "zz/U02"); // the cursor follows the record to its new place
    // "zz" sorts after both "abc" rows and before 月报: Zed, abc, abc, zz puts it at 4.
    EXPECT_EQ(Cds->RecNo(), 4);
    EXPECT_EQ(Cds->UpdateStatus(), usModified);

    Cds->Append();
    Cds->FieldByName("NCONDITION")->SetAsString("B");
    Cds->FieldByName("COUNT")->SetAsInteger(7);
    Cds->Post();
    // CREATOR was never set on the new record, so nothing follows the slash. Appending does not
    // keep it at the end: "B" sorts before "Zed", which makes it record 1.
    EXPECT_EQ(Current(), "B/");
    EXPECT_EQ(Cds->RecNo(), 1);
    EXPECT_EQ(Cds->RecordCount(), 6);
    EXPECT_EQ(AllRows(), "B/,Zed/U01,abc/U01,abc/U02,zz/U02,月报/U01");
    // One modification and one insert; the cancelled edit does not count.
    EXPECT_EQ(Cds->ChangeCount(), 2);

    EXPECT_TRUE(Cds->FindKey({"abc", "U01"}));
    Cds->Delete();
    // After a delete the cursor stands on the record that followed the deleted one.
    EXPECT_EQ(Current(), "abc/U02");
    EXPECT_EQ(Cds->ChangeCount(), 3);
    EXPECT_FALSE(Cds->FindKey({"abc", "U01"}));
}

TEST_F(ClientDataSetTest, ChangingTheIndexKeepsTheCurrentRecord) {
    Cds->Open();
    ASSERT_TRUE(Cds->FindKey({"Zed"}));
    Cds->SetIndexFieldNames("COUNT");
    EXPECT_EQ(Current(), "Zed/U01");
    // Sorted by COUNT the rows run 1 abc/U01, 2 ABD/U02, 3 月报, 4 Zed, 5 abc/U02, so the same
    // record now has number 4 instead of 2.
    EXPECT_EQ(Cds->RecNo(), 4);
    EXPECT_TRUE(Cds->FindKey({2}));
    EXPECT_EQ(Current(), "ABD/U02");
    // Naming index fields drops the named index, so the two ways of choosing an order exclude each
    // other.
    EXPECT_EQ(Cds->IndexName(), "");
    EXPECT_THROW(Cds->SetIndexFieldNames("NOSUCH"), EDatabaseError);
}

TEST_F(ClientDataSetTest, ACaseInsensitiveIndex) {
    Cds->IndexDefs()->Add("ByName", "NCONDITION", {ixCaseInsensitive});
    Cds->SetIndexName("ByName");
    Cds->Open();
    ASSERT_TRUE(Cds->FindKey({"ABC"}));
    // With case ignored both "abc" rows tie on this one-field index; the search ends on the U01
    // row, which is also the earlier one in the packet.
    EXPECT_EQ(Current(), "abc/U01");
    ASSERT_TRUE(Cds->Locate("NCONDITION", "abd", {loCaseInsensitive}));
    EXPECT_EQ(Current(), "ABD/U02");
}

TEST_F(ClientDataSetTest, UnknownIndexNameLeavesTheDataSetClosed) {
    // The setter takes an unknown name without complaint; the error comes when the data set opens.
    Cds->SetIndexName("NoSuchIndex");
    EXPECT_THROW(Cds->Open(), EDatabaseError);
    EXPECT_FALSE(Cds->Active());
}

TEST_F(ClientDataSetTest, PostChecksRequiredFieldsAndBeforePost) {
    struct Guard {
        bool Refuse = true;
        void BeforePost(TDataSet* ds) {
            if (Refuse) throw EAbort("refused");
        }
    } guard;
    Cds->Open();
    // Default fields exist only while the data set is open, so the flag has to be set after Open.
    Cds->FieldByName("CREATOR")->SetRequired(true);
    Cds->Append();
    Cds->FieldByName("NCONDITION")->SetAsString("new");
    // A try block is used here so that the message can be checked; it starts with the component
    // name given in SetUp.
    try {
        Cds->Post();
        FAIL() << "an empty required field was posted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ClientDataSet1: Field 'CREATOR' must have a value");
    }
    // A refused post keeps the insert pending, so the missing value can be filled in and the post
    // tried again.
    EXPECT_EQ(Cds->State(), dsInsert);
    Cds->FieldByName("CREATOR")->SetAsString("U09");
    Cds->SetBeforePost(TDataSetNotifyEvent::Bind<&Guard::BeforePost>(&guard));
    EXPECT_THROW(Cds->Post(), EAbort);
    EXPECT_EQ(Cds->State(), dsInsert);
    EXPECT_EQ(Cds->RecordCount(), 5);
    guard.Refuse = false;
    Cds->Post();
    EXPECT_EQ(Cds->RecordCount(), 6);
}

TEST_F(ClientDataSetTest, WritingOutsideEditModeRaises) {
    Cds->Open();
    EXPECT_THROW(Cds->FieldByName("NCONDITION")->SetAsString("x"), EDatabaseError);
    // Read-only is tested in edit mode, so that the state is no longer the reason for the error.
    Cds->FieldByName("NCONDITION")->SetReadOnly(true);
    Cds->Edit();
    EXPECT_THROW(Cds->FieldByName("NCONDITION")->SetAsString("x"), EDatabaseError);
}

TEST_F(ClientDataSetTest, ProviderFailuresLeaveTheDataSetClosed) {
    struct Case {
        const char* What;
        std::function<void()> Break;
    } cases[] = {
        {"server raises", [&] { Server->RaiseOnGet = true; }},
        {"unknown provider", [&] { Cds->SetProviderName("pvdNone"); }},
        {"short row", [&] { Server->Providers["pvdConSave"].Rows[2].pop_back(); }},
        {"long row", [&] { Server->Providers["pvdConSave"].Rows[0].push_back(1); }},
        {"value of the wrong type", [&] { Server->Providers["pvdConSave"].Rows[1][5] = "many"; }},
        {"no server", [&] { Cds->SetRemoteServer(nullptr); }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.Break();
        EXPECT_THROW(Cds->Open(), Exception) << c.What;
        // A failed open must leave nothing half built: no rows and no default fields.
        EXPECT_FALSE(Cds->Active()) << c.What;
        EXPECT_EQ(Cds->RecordCount(), 0) << c.What;
        EXPECT_EQ(Cds->FieldCount(), 0) << c.What;
        Cds->SetProviderName("pvdConSave");
        Cds->SetRemoteServer(Server);
        // SetUp does not clear this flag; left set, the Open below would raise too.
        Server->RaiseOnGet = false;
        Server->Providers["pvdConSave"] = SchemePacket();
        Cds->Open();
        EXPECT_EQ(Cds->RecordCount(), 5) << c.What;
        Cds->Close();
    }
}

TEST_F(ClientDataSetTest, DeletingTheServerForgetsIt) {
    // The data set has to drop its pointer when the server goes, or Open would call a freed
    // object.
    Server->Free();
    EXPECT_EQ(Cds->RemoteServer(), nullptr);
    EXPECT_THROW(Cds->Open(), EDatabaseError);
}

TEST_F(ClientDataSetTest, AnEmptyDataSet) {
    Cds->SetRemoteServer(nullptr);
    // Index1 also needs CREATOR and PROGRAMME, which are not defined here, so a one-field index
    // replaces it.
    Cds->SetIndexFieldNames("NCONDITION");
    Cds->FieldDefs()->Add("NCONDITION", ftString, 20);
    Cds->FieldDefs()->Add("COUNT", ftInteger);
    Cds->CreateDataSet();
    EXPECT_TRUE(Cds->Active());
    EXPECT_TRUE(Cds->IsEmpty());
    EXPECT_TRUE(Cds->Bof() && Cds->Eof());
    EXPECT_EQ(Cds->RecordCount(), 0);
    EXPECT_EQ(Cds->RecNo(), 0);
    // With no record to read from, fields answer null, and the typed readers give 0 or an empty
    // text instead of raising.
    EXPECT_TRUE(Cds->FieldByName("COUNT")->IsNull());
    EXPECT_EQ(Cds->FieldByName("COUNT")->AsInteger(), 0);
    EXPECT_EQ(Cds->FieldByName("NCONDITION")->AsString(), "");
    EXPECT_FALSE(Cds->FindKey({"x"}));
    EXPECT_FALSE(Cds->Locate("COUNT", 1, {}));
    Cds->Next();
    EXPECT_TRUE(Cds->Eof());
    EXPECT_THROW(Cds->Delete(), EDatabaseError);
    Cds->Edit(); // an empty data set inserts instead
    EXPECT_EQ(Cds->State(), dsInsert);
    Cds->FieldByName("NCONDITION")->SetAsString("first");
    Cds->Post();
    EXPECT_EQ(Cds->RecordCount(), 1);
    EXPECT_TRUE(Cds->FindKey({"first"}));
    EXPECT_THROW(Cds->ApplyUpdates(0), EDatabaseError); // a change, but no provider to take it
    EXPECT_EQ(Cds->ChangeCount(), 1);
}

TEST_F(ClientDataSetTest, ApplyUpdatesSendsTheChangeLog) {
    Cds->Open();
    ASSERT_TRUE(Cds->FindKey({"Zed"}));
    Cds->Edit();
    Cds->FieldByName("COUNT")->SetAsInteger(40);
    Cds->Post();
    ASSERT_TRUE(Cds->FindKey({"ABD"}));
    Cds->Delete();
    Cds->Append();
    Cds->FieldByName("NCONDITION")->SetAsString("new");
    Cds->Post();
    ASSERT_EQ(Cds->ChangeCount(), 3);

    // Positions count within the delta, where 0 is the delete, 1 the modification and 2 the
    // insert.
    Server->Refused = {2}; // the insert fails
    EXPECT_EQ(Cds->ApplyUpdates(0), 1);
    ASSERT_EQ(Server->Sent.size(), 1u);
    // Later sends push onto Sent and may move its entries, so this reference is used only before
    // them.
    const TDeltaPacket& delta = Server->Sent[0];
    ASSERT_EQ(delta.Fields.size(), 6u);
    EXPECT_EQ(delta.Fields[5].Name, "COUNT");
    ASSERT_EQ(delta.Records.size(), 3u);
    // The delete comes first although the modification was made first. Deletes carry only old
    // values, inserts only new ones, modifications both.
    EXPECT_EQ(delta.Records[0].Kind, ukDelete);
    EXPECT_EQ(delta.Records[0].OldValues[0].AsString(), "ABD");
    EXPECT_TRUE(delta.Records[0].NewValues.empty());
    EXPECT_EQ(delta.Records[1].Kind, ukModify);
    EXPECT_EQ(delta.Records[1].OldValues[5].AsInteger(), 4);
    EXPECT_EQ(delta.Records[1].NewValues[5].AsInteger(), 40);
    EXPECT_EQ(delta.Records[2].Kind, ukInsert);
    EXPECT_TRUE(delta.Records[2].OldValues.empty());
    EXPECT_EQ(Cds->ChangeCount(), 1); // only the refused insert stays in the log

    // The whole call fails, so nothing is taken as applied and the insert stays logged.
    Server->RaiseOnApply = true;
    EXPECT_THROW(Cds->ApplyUpdates(0), Exception);
    EXPECT_EQ(Cds->ChangeCount(), 1);
    Server->RaiseOnApply = false;
    Server->Refused = {7, -1}; // nonsense indexes from a broken peer are not counted
    EXPECT_EQ(Cds->ApplyUpdates(-1), 0);
    EXPECT_EQ(Cds->ChangeCount(), 0);
    EXPECT_EQ(Cds->ApplyUpdates(0), 0);
    // The raising call recorded nothing and the last one had an empty log, which leaves the first
    // send and the retry.
    EXPECT_EQ(Server->Sent.size(), 2u); // nothing to send the third time
}

TEST_F(ClientDataSetTest, PersistentFieldsBindByName) {
    Cds->SetIndexFieldNames("NCONDITION"); // index fields must be among the fields
    auto* name = new TStringField(&Owner);
    name->SetFieldName("NCONDITION");
    name->SetDisplayLabel("方案名称");
    name->SetDataSet(Cds);
    auto* count = new TIntegerField(&Owner);
    count->SetFieldName("COUNT");
    count->SetDataSet(Cds);
    Cds->Open();
    // Fields made before opening replace the default ones: the packet has six columns but only
    // these two are visible.
    EXPECT_EQ(Cds->FieldCount(), 2);
    EXPECT_EQ(Cds->Fields(0), name);
    EXPECT_EQ(Cds->FieldByName("ncondition")->DisplayLabel(), "方案名称");
    EXPECT_EQ(Cds->FindField("CREATOR"), nullptr);
    ASSERT_TRUE(Cds->FindKey({"Zed"}));
    EXPECT_EQ(count->AsInteger(), 4);
    EXPECT_THROW(name->SetDataSet(nullptr), EDatabaseError); // not while open
    Cds->Close();
    EXPECT_EQ(Cds->FieldCount(), 2); // persistent fields stay

    auto* missing = new TStringField(&Owner);
    missing->SetFieldName("NOSUCH");
    missing->SetDataSet(Cds);
    EXPECT_THROW(Cds->Open(), EDatabaseError);
    EXPECT_FALSE(Cds->Active());
    // Freeing the field takes it out of the data set's list, so the next open can succeed.
    missing->Free();
    EXPECT_EQ(Cds->FieldCount(), 2);
    Cds->Open();
    name->Free(); // a field may go while its data set is open
    EXPECT_EQ(Cds->FieldCount(), 1);
    // The remaining field belongs to Owner and outlives the data set, so its link has to be
    // cleared.
    Cds->Free();
    EXPECT_EQ(count->DataSet(), nullptr);
}

TEST_F(ClientDataSetTest, PublishedProperties) {
    EXPECT_EQ(GetPropInfo(Cds, "IndexDefs")->PropType->Name, "TIndexDefs");
    EXPECT_EQ(GetPropInfo(Cds, "FieldDefs")->PropType->Name, "TFieldDefs");
    EXPECT_EQ(GetPropInfo(Cds, "RemoteServer")->PropType->Name, "TCustomRemoteServer");
    EXPECT_EQ(GetStrProp(Cds, "IndexName"), "Index1");
    SetStrProp(Cds, "ProviderName", "pvdOther");
    EXPECT_EQ(Cds->ProviderName(), "pvdOther");
    EXPECT_EQ(GetObjectProp(Cds, "RemoteServer"), Server);
    EXPECT_EQ(GetClass("TClientDataSet"), TClientDataSet::StaticClass());
    EXPECT_EQ(GetClass("TStringField"), TStringField::StaticClass());
    TComponent* created = CreateComponent(FindClass("TDataSource"), &Owner);
    EXPECT_TRUE(created->Is<TDataSource>());
}

} // namespace
