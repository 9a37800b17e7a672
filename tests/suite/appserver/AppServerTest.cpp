// The same table of cases against the application server object in process and through
// kr-appserver on loopback, on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <tuple>

#include "platform/com/ComObj.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataPacket.h"
#include "platform/midas/SConnect.h"
#include "platform/rtl/SysUtils.h"
#include "suite/appserver/dmReportCounter.h"
#include "suite/data/DemoInstall.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/appserver/JobSamples.h"
#include "tests/suite/store/TestDatabases.h"

using namespace samples;
using testdb::TKind;

namespace {

// Each TEST_P below runs once for every TWhere in the list near the end: SQLite and PostgreSQL,
// each with the object in this process and behind a daemon. Expectations must hold for all four.
struct TWhere {
    TKind Kind;
    bool Remote;
};

// The caller's copy of a by-reference argument after the call, compared whole.
AnsiString Tree(const Variant& v) {
    return EncodeVariantTree(v);
}

// Store and, in the remote runs, the daemon open the same database through Db. The tests drive the
// object through Connect or Object and then look at the tables through Store, so they check what
// was written and not only what the object says of itself.
class AppServerTest : public ::testing::TestWithParam<TWhere> {
protected:
    void SetUp() override {
        Db = testdb::NewConfig(GetParam().Kind, "appsrv");
        Store = TStore::Open(Db);
        if (GetParam().Remote) {
            Server = std::make_unique<TAppServerProcess>(NewTestFolder("krapp"), Db);
            ASSERT_TRUE(Server->Start()) << Server->Output();
        }
    }
    void TearDown() override {
        // The clients go before the daemon is told to stop. The exit status must be 0, so a daemon
        // that crashes on SIGTERM, which Stop would report as 128 plus the signal, fails the test
        // that used it.
        Connections.clear();
        if (Server) EXPECT_EQ(Server->Stop(), 0);
    }

    // A connection of its own, as an option window has: the in-process object set into it, or a
    // socket to the daemon ("localhost" is not "127.0.0.1", so it takes the socket path).
    TSocketConnection& Connect() {
        auto conn = std::make_unique<TSocketConnection>(nullptr);
        if (GetParam().Remote) {
            conn->SetHost("localhost");
            conn->SetPort(Server->Port());
            conn->SetServerName(ReportCounterProgID);
            conn->Open();
        } else {
            conn->SetAppServer(Variant(static_cast<IDispatch*>(new TdmReportCounter(Store, 936))));
        }
        // The vector holds pointers, so the reference handed out stays good when later calls make
        // it grow. The connection itself lives until TearDown.
        Connections.push_back(std::move(conn));
        return *Connections.back();
    }
    // Every call makes a new connection and with it a new object; two calls stand for two clients.
    Variant Object() { return Connect().AppServer(); }

    int Jobs() {
        return Store->Run([](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM jobs")[0][0].AsInteger(); });
    }
    std::vector<TStoreRow> Rows(const std::string& sql, const TStoreParams& params = {}) {
        return Store->Run([&](TStoreSession& s) { return s.Query(sql, params); });
    }

    TStoreConfig Db;
    std::shared_ptr<TStore> Store;
    std::unique_ptr<TAppServerProcess> Server;
    std::vector<std::unique_ptr<TSocketConnection>> Connections;
};

// Builds the scheme record InsertConTable takes: name, creator, date, programme, SCONDITION,
// VCONDITION and the replace flag. low shifts the bounds without changing the content, so low = 1
// gives 1..7 in place of 0..6 and shows whether the callee counts from the array's own lower
// bound.
Variant Record(const char* name, const char* values, bool replace, int low = 0) {
    Variant r = VarArrayCreate({low, low + 6}, varVariant);
    const Variant items[] = {name, "u01", "20240506", "MERX52", "sp01.style;", values, replace};
    for (int i = 0; i < 7; ++i) r[low + i] = items[i];
    return r;
}

// The name, creator and programme that pick out one scheme, matching the values Record puts in its
// places 0, 1 and 3.
Variant Key(const char* name, int low = 0) {
    Variant k = VarArrayCreate({low, low + 2}, varVariant);
    k[low] = name;
    k[low + 1] = "u01";
    k[low + 2] = "MERX52";
    return k;
}

// The steps run in order on one table, each on what the earlier ones left, so moving or removing
// one changes what the next should answer. 甲 is saved with v1, keeps v1 when v2 comes without the
// flag, takes v3 with it and becomes 方案二; B comes and goes. One row with v3 is left.
TEST_P(AppServerTest, SchemeMembersAnswerAnErrorTextAndChangeNothingWhenTheyCannotDoTheirWork) {
    Variant app = Object();
    struct TStep {
        const char* What;
        std::function<void(Variant&, Variant&)> Args; // builds the arguments, passed by reference
        const char* Member;
        const char* Error; // nullptr: success (empty text)
    };
    auto insert = [](const char* name, const char* values, bool replace, int low) {
        return [=](Variant& a, Variant&) { a = Record(name, values, replace, low); };
    };
    auto key = [](const char* name, int low) { return [=](Variant& a, Variant&) { a = Key(name, low); }; };
    auto rename = [](const char* from, const char* to) {
        return [=](Variant& a, Variant& b) {
            a = Key(from);
            b = Key(to, 1);
        };
    };
    const std::vector<TStep> steps = {
        {"new scheme", insert("甲", "v1\r\n", false, 0),
         "InsertConTable", nullptr},
        {"same name without replace", insert("甲", "v2\r\n", false, 1),
         "InsertConTable", "exists"},
        {"same name with replace", insert("甲", "v3\r\n", true, 1),
         "InsertConTable", nullptr},
        {"second scheme", insert("B", "b\r\n", false, 0),
         "InsertConTable", nullptr},
        {"delete a missing one", key("C", 2), "DeleteConTable",
         "no scheme"},
        {"rename a missing one", rename("C", "D"),
         "ChangeConName", "no scheme"},
        {"rename onto another", rename("甲", "B"),
         "ChangeConName", "exists"},
        {"rename to itself", rename("甲", "甲"),
         "ChangeConName", nullptr},
        {"rename", rename("甲", "方案二"), "ChangeConName",
         nullptr},
        {"delete", key("B", 1), "DeleteConTable", nullptr},
        {"not an array", [](Variant& a, Variant&) { a = "x"; }, "DeleteConTable", "array"},
        {"a record that is too short", [](Variant& a, Variant&) { a = VarArrayOf({"n", "u01"}); },
         "InsertConTable", "array of 7"},
        {"an empty name", insert("  ", "", false, 0),
         "InsertConTable", "empty"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.What);
        Variant a, b;
        step.Args(a, b);
        const AnsiString before = Tree(a) + Tree(b);
        const bool two = SameText(step.Member, "ChangeConName");
        // ByRef points at a and b themselves, which is what lets the comparison below see a callee
        // that writes to its arguments.
        std::vector<Variant> args{Variant::ByRef(a)};
        if (two) args.push_back(Variant::ByRef(b));
        const AnsiString answer = OleCall(app, step.Member, args).AsString();
        if (step.Error) {
            EXPECT_NE(answer.find(step.Error), std::string::npos) << answer;
            EXPECT_EQ(OleGet(app, "ErrorDescript").AsString(), answer);
        } else {
            EXPECT_EQ(answer, "");
        }
        // By-reference arguments come back as they went, bounds and all.
        EXPECT_EQ(Tree(a) + Tree(b), before);
    }
    auto rows = Rows("SELECT ncondition, vcondition FROM condition_schemes ORDER BY ncondition");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].AsString(), "方案二");
    EXPECT_EQ(rows[0][1].AsString(), "v3\r\n");
}

// LoadTable leaves its key with the object, and the data set fetches through the same connection,
// so it sees that key. Before the first LoadTable the provider is expected to answer with no rows
// rather than an error.
TEST_P(AppServerTest, TheProviderServesTheSchemesOfTheLastListingKey) {
    TSocketConnection& conn = Connect();
    Variant app = conn.AppServer();
    for (const char* name : {"乙", "甲", "A"}) {
        Variant r = Record(name, "line\r\n", false);
        ASSERT_EQ(OleCall(app, "InsertConTable", {Variant::ByRef(r)}).AsString(), "");
    }
    Variant other = Record("other", "", false);
    // Place 3 is the programme; this row differs from the key there and must stay out of the
    // counts of 3 and later 2.
    other[3] = "MERX99";
    ASSERT_EQ(OleCall(app, "InsertConTable", {Variant::ByRef(other)}).AsString(), "");

    TClientDataSet data(nullptr);
    data.SetRemoteServer(&conn);
    data.SetProviderName("pvdConSave");
    data.Open();
    EXPECT_EQ(data.RecordCount(), 0) << "rows before any LoadTable";
    data.Close();

    Variant key = VarArrayCreate({3, 4}, varVariant); // bounds other than 0
    key[3] = "u01";
    key[4] = "MERX52";
    OleCall(app, "LoadTable", {Variant::ByRef(key)});
    data.Open();
    ASSERT_EQ(data.RecordCount(), 3);
    for (const char* column : {"NCONDITION", "CREATOR", "PROGRAMME", "SCONDITION", "VCONDITION", "CREATE_DATE"})
        EXPECT_NO_THROW(data.FieldByName(column)) << column;
    data.SetIndexFieldNames("NCONDITION;CREATOR;PROGRAMME");
    ASSERT_TRUE(data.FindKey({"甲", "u01", "MERX52"}));
    EXPECT_EQ(data.FieldByName("VCONDITION")->AsString(), "line\r\n");
    EXPECT_EQ(data.FieldByName("CREATE_DATE")->AsString(), "20240506");
    EXPECT_EQ(data.FieldByName("SCONDITION")->AsString(), "sp01.style;");

    // Changes go back through the provider.
    data.Edit();
    data.FieldByName("VCONDITION")->SetAsString("changed\r\n");
    data.Post();
    // 0 allows no failed row, and the result is the number of errors. The next line reads the
    // table itself, since the data set would show the new text even if nothing had been sent.
    EXPECT_EQ(data.ApplyUpdates(0), 0);
    EXPECT_EQ(Rows("SELECT vcondition FROM condition_schemes WHERE ncondition = :n", {"甲"})[0][0].AsString(),
              "changed\r\n");

    // Reopening fetches again.
    Variant d = Key("A");
    ASSERT_EQ(OleCall(app, "DeleteConTable", {Variant::ByRef(d)}).AsString(), "");
    data.Close();
    data.Open();
    EXPECT_EQ(data.RecordCount(), 2);
}

// Over the socket the provider writes its packet straight from the statement; what arrives must be
// the packet the object answers in process, byte for byte, failures included.
TEST_P(AppServerTest, TheProviderAnswersOverTheSocketWhatItAnswersInProcess) {
    // The names make 300 distinct keys from a stem, a digit and a character: i = 123 takes the
    // empty stem, 3 and A + 12, which gives #3M. The rows mix texts that are hard on an encoder: a
    // character outside the 16-bit range, plain ASCII, an empty SCONDITION where i is a multiple
    // of 7, and one value of 70000 bytes in row 5.
    Store->Transaction([](TStoreSession& s) {
        const Variant names[] = {WideString(u"方案"), WideString(u"\U00020000外"), WideString(u"plain"), WideString(u"")};
        for (int i = 0; i < 300; ++i)
            s.Exec("INSERT INTO condition_schemes (ncondition, creator, programme, scondition, vcondition, create_date) "
                   "VALUES (:n, 'u01', 'MERX52', :s, :v, :d)",
                   {WideString(names[i % 4].AsWideString() + u"#" + char16_t(u'0' + i % 10) + char16_t(u'A' + i / 10)),
                    i % 7 ? Variant(AnsiString("sp01.style;")) : Variant(AnsiString()),
                    i == 5 ? Variant(AnsiString(70000, 'v')) : Variant(WideString(u"值\r\n")), "20240506"});
    });
    // holder keeps the object alive; local is only a second way to it, for calling InvokeEncoded
    // directly.
    auto* local = new TdmReportCounter(Store, 936);
    const Variant holder(static_cast<IDispatch*>(local));
    local->LoadTable(VarArrayOf({"u01", "MERX52"}));
    const Variant expected = OleCall(holder, "AS_GetRecords", {"pvdConSave"});
    ASSERT_EQ(VariantToDataPacket(expected).Rows.size(), 300u);

    // Both names are given in another case than above and must still be found. A true result means
    // the finished encoding is in bytes, and it has to equal encoding the Variant that the
    // ordinary call returns.
    std::vector<Variant> args = {"PVDCONSAVE"};
    std::string bytes;
    ASSERT_TRUE(local->InvokeEncoded("as_getrecords", TInvokeKind::Method, args, bytes));
    EXPECT_EQ(bytes, EncodeVariant(expected));
    bytes.clear();
    // Only the method with its one argument takes the direct path. A property read, a second
    // argument or another member gets false with bytes left empty, so that the caller can go on to
    // Invoke without output to take back.
    for (auto [name, kind, count] : {std::tuple{"AS_GetRecords", TInvokeKind::PropertyGet, 1},
                                     std::tuple{"AS_GetRecords", TInvokeKind::Method, 2},
                                     std::tuple{"LoadTable", TInvokeKind::Method, 1}}) {
        std::vector<Variant> other(count, Variant("pvdConSave"));
        EXPECT_FALSE(local->InvokeEncoded(name, kind, other, bytes)) << name << " is left to Invoke";
        EXPECT_EQ(bytes, "") << name;
    }
    // The same unknown provider is asked for on both paths, and message and source must match, so
    // a client cannot tell which path served it.
    AnsiString invokeError, invokeSource;
    try {
        OleCall(holder, "AS_GetRecords", {"pvdOther"});
    } catch (const EOleException& e) {
        invokeError = e.Message();
        invokeSource = e.Source();
    }
    ASSERT_NE(invokeError, "");
    args = {"pvdOther"};
    try {
        local->InvokeEncoded("AS_GetRecords", TInvokeKind::Method, args, bytes);
        ADD_FAILURE() << "an unknown provider must raise";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), invokeError);
        EXPECT_EQ(e.Source(), invokeSource);
    }
    EXPECT_EQ(local->ErrorDescript(), invokeError);

    const Variant app = Object();
    Variant key = VarArrayOf({"u01", "MERX52"});
    OleCall(app, "LoadTable", {Variant::ByRef(key)});
    EXPECT_EQ(EncodeVariant(OleCall(app, "AS_GetRecords", {"pvdConSave"})), EncodeVariant(expected));
    EXPECT_THROW(OleCall(app, "AS_GetRecords", {"pvdOther"}), EOleException);
    EXPECT_EQ(OleGet(app, "ErrorDescript").AsString(), invokeError);
}

TEST_P(AppServerTest, RightsComeFromTheUsersRightsAndDefaultToFullLookupRights) {
    // u02 has a row for MERX52 and one with an empty program code, which counts for every program;
    // u03 has only the latter. The two rows of u02 differ in places 7 and 8 of the rights, so the
    // answer tells which was used.
    Store->Transaction([](TStoreSession& s) {
        s.Exec("INSERT INTO user_rights (user_id, program_code, rights, limit_header, limits) "
               "VALUES ('u02', 'MERX52', 'YYYYYYNY', '限制', :l)", {"A01\nB02"});
        s.Exec("INSERT INTO user_rights (user_id, program_code, rights, limits) VALUES ('u02', '', 'YYYYYYYN', 'X')");
        s.Exec("INSERT INTO user_rights (user_id, program_code, rights) VALUES ('u03', '', 'YYYYYYYN')");
    });
    Variant app = Object();
    struct TCase {
        const char* User;
        char Right1, Right2;
        const char* Header;
        std::vector<const char*> Limits;
    };
    const std::vector<TCase> cases = {
        {"u01", 'Y', 'Y', "", {}},               // no row
        {"u02", 'N', 'Y', "限制", {"A01", "B02"}}, // the program's own row wins over the general one
        {"u03", 'Y', 'N', "", {}},               // the row for every program
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User);
        // Element 1 of the answer is a list of six fields with commas between them, such as
        // 801,Y,Y,YYYYYYNN,MERX52,DB01, and the rights are field 3 counted from 0. For u02 they
        // read YYYYYYNY, so indexes 6 and 7 give N and Y.
        const Variant answer = OleCall(app, "GetPower", {VarArrayOf({"DB01", c.User, "MERX52", ""})});
        ASSERT_TRUE(answer.IsArray());
        ASSERT_GE(answer.HighBound(), 5);
        const AnsiString first = answer[1].AsString();
        std::vector<AnsiString> fields;
        size_t start = 0;
        for (size_t at; (at = first.find(',', start)) != std::string::npos; start = at + 1)
            fields.push_back(first.substr(start, at - start));
        fields.push_back(first.substr(start));
        ASSERT_EQ(fields.size(), 6u) << first;
        ASSERT_GE(fields[3].size(), 8u);
        EXPECT_EQ(fields[3][6], c.Right1);
        EXPECT_EQ(fields[3][7], c.Right2);
        EXPECT_EQ(answer[4].AsString(), c.Header);
        const Variant& list = answer[5];
        ASSERT_EQ(list[0].AsInteger(), static_cast<int>(c.Limits.size()));
        for (size_t i = 0; i < c.Limits.size(); ++i) EXPECT_EQ(list[static_cast<int>(i) + 1].AsString(), c.Limits[i]);
    }
    EXPECT_THROW(OleCall(app, "GetPower", {"DB01"}), EOleException);
    EXPECT_EQ(OleGet(app, "SQLType").AsInteger(), GetParam().Kind == TKind::SQLite ? 1 : 2);
}

TEST_P(AppServerTest, ASoundJobIsStoredWholeAndAnsweredWithANewNumber) {
    Variant app = Object();
    for (const Variant& job : {ReportJob(u"plain"), PeriodicJob(u"periodic")}) {
        // The day is read before the call and again after it, because midnight may pass in between
        // and the number may carry either day.
        const AnsiString today = FormatDateTime("yyyymmdd", Now());
        const AnsiString number = OleCall(app, "Request", {job}).AsString();
        SCOPED_TRACE(number);
        // A refused job answers ERROR, which is five characters, so the test stops here with the
        // reason before the digits are cut out.
        ASSERT_GE(number.size(), 12u) << OleGet(app, "ErrorDescript").AsString();
        EXPECT_TRUE(number.substr(0, 8) == today || number.substr(0, 8) == FormatDateTime("yyyymmdd", Now()));
        auto rows = Rows("SELECT description, program_code, mode, periodic, cycle_kind, cycle_params, range_kind, "
                         "range_end, date_rules, client_run, status, ext_name, gen_kinds FROM jobs WHERE job_no = :j",
                         {number});
        ASSERT_EQ(rows.size(), 1u);
        // The Variant tree reads back exactly as it was sent.
        EXPECT_EQ(rows[0][0].AsString(), EncodeVariantTree(job));
        EXPECT_EQ(rows[0][1].AsString(), "MERX52");
        EXPECT_EQ(rows[0][9].AsInteger(), 0);
        EXPECT_EQ(rows[0][10].AsString(), "waiting");
        EXPECT_EQ(rows[0][12].AsInteger(), 3);
        // An upper bound of 4 marks the periodic job, whose elements 3 and 4 hold the schedule and
        // the date rules. Its row gets the schedule split into columns, while a plain job leaves
        // cycle_kind null, not 0.
        if (job.HighBound() == 4) {
            EXPECT_EQ(rows[0][2].AsInteger(), 2);
            EXPECT_EQ(rows[0][3].AsInteger(), 1);
            EXPECT_EQ(rows[0][4].AsInteger(), 1);
            EXPECT_EQ(rows[0][5].AsString(), "2,3");
            EXPECT_EQ(rows[0][6].AsInteger(), 2);
            EXPECT_EQ(rows[0][7].AsString(), "20241231");
            EXPECT_EQ(rows[0][8].AsWideString(), RangeRule(u"sp01", u"1"));
            EXPECT_EQ(rows[0][11].AsString(), "periodic");
        } else {
            EXPECT_EQ(rows[0][3].AsInteger(), 0);
            EXPECT_TRUE(rows[0][4].IsNull());
        }
    }
}

// Each case breaks one thing in a job that is otherwise sound, so the fragment found in
// ErrorDescript shows that the intended check refused it and not an earlier one. The single count
// after the loop covers all cases, as none of them may have stored a job.
TEST_P(AppServerTest, ABadJobAnswersErrorNamesTheFaultAndStoresNothing) {
    Variant app = Object();
    using TMutate = std::function<void(Variant&)>;
    // The indexes show the job's layout: j[0] is the environment, counted from 1, with the counts
    // at 2 and 3, the user at 5, the mode at 10 and the run time at 11; j[1] holds the captions
    // and j[2] the condition values. A periodic job adds j[3], with time of day, cycle and range
    // at 1, 2 and 3, and j[4], a rule count followed by the rules.
    const std::vector<std::tuple<const char*, TMutate, const char*>> cases = {
        {"not an array", [](Variant& j) { j = W(u"job"); }, "not an array"},
        {"outer bounds 0..3", [](Variant& j) { j.Redim(3); }, "0..3"},
        {"environment from 0", [](Variant& j) { j[0] = VarArrayCreate({0, 13}, varVariant); }, "environment"},
        {"short environment", [](Variant& j) { j[0].Redim(9); }, "1..12"},
        {"EnvCount differs", [](Variant& j) { j[0][2] = 13; }, "EnvCount"},
        {"CondCount differs", [](Variant& j) { j[0][3] = 4; }, "CondCount"},
        {"no user", [](Variant& j) { j[0][5] = W(u" "); }, "user"},
        {"mode 5", [](Variant& j) { j[0][10] = 5; }, "generation mode"},
        {"run time as text", [](Variant& j) { j[0][11] = W(u"tomorrow"); }, "run time"},
        {"captions from 0", [](Variant& j) { j[1] = VarArrayOf({1, 2, 3, 4, 5}); }, "captions"},
        {"fewer values", [](Variant& j) { j[2].Redim(4); }, "condition values"},
        {"an empty value", [](Variant& j) { j[2][2] = Variant(); }, "condition value 2"},
        {"a caption that is no pair", [](Variant& j) { j[1][3] = W(u"x"); }, "caption 3"},
        {"a text not valid in the code page", [](Variant& j) { j[0][4] = AnsiString("\xB7\x20"); }, "code page"},
        {"a caption not valid in the code page",
         [](Variant& j) { j[1][1] = VarArrayOf({AnsiString("\xB7\x20"), W(u"sp01")}); }, "code page"},
        {"periodic in queue mode", [](Variant& j) { j = PeriodicJob(); j[0][10] = 0; }, "mode 2"},
        {"periodic kind in upper case", [](Variant& j) { j = PeriodicJob(); j[0][9] = W(u"R"); }, "lower case"},
        {"time of day 25:00", [](Variant& j) { j = PeriodicJob(); j[3][1] = W(u"25:00"); }, "hh:nn"},
        {"cycle kind 7", [](Variant& j) { j = PeriodicJob(); j[3][2][0] = 7; }, "cycle kind"},
        {"weekday 9", [](Variant& j) { j = PeriodicJob(); j[3][2] = VarArrayOf({1, VarArrayOf({W(u"2"), 9})}); }, "weekday"},
        {"zero weeks", [](Variant& j) { j = PeriodicJob(); j[3][2] = VarArrayOf({1, VarArrayOf({W(u"0"), 3})}); }, "weeks"},
        {"end before start", [](Variant& j) { j = PeriodicJob(); j[3][3][2] = W(u"20240101"); }, "ends before"},
        {"a start that is no date", [](Variant& j) { j = PeriodicJob(); j[3][3][0] = W(u"20240231"); }, "start"},
        {"rule count", [](Variant& j) { j = PeriodicJob(); j[4][0] = 2; }, "number of lines"},
        {"rule position", [](Variant& j) { j = PeriodicJob(); j[4][1] = RangeRule(u"sp01", u"9"); }, "position"},
        {"rule of another control", [](Variant& j) { j = PeriodicJob(); j[4][1] = RangeRule(u"sp02", u"1"); },
         "another control"},
        {"rule without its position", [](Variant& j) {
             j = PeriodicJob();
             WideString line = RangeRule(u"sp01", u"1");
             j[4][1] = line.substr(0, line.rfind(u'\x03'));
         }, "fields"},
        {"a range rule on a single value", [](Variant& j) {
             j = PeriodicJob();
             j[4][1] = RangeRule(u"edPrintDate", u"5");
         }, "not a range"},
    };
    const int before = Jobs();
    for (const auto& [what, mutate, fragment] : cases) {
        SCOPED_TRACE(what);
        Variant job = ReportJob();
        mutate(job);
        EXPECT_EQ(OleCall(app, "Request", {job}).AsString(), "ERROR");
        const AnsiString why = OleGet(app, "ErrorDescript").AsString();
        EXPECT_NE(why.find(fragment), std::string::npos) << why;
    }
    EXPECT_EQ(Jobs(), before);
    // A wrong number of arguments is a failed call and raises, unlike a wrong job, which answers
    // ERROR. Request1 needs the computer name as its second argument.
    EXPECT_THROW(OleCall(app, "Request", {}), EOleException);
    EXPECT_THROW(OleCall(app, "Request1", {ReportJob()}), EOleException);
    EXPECT_EQ(Jobs(), before);
}

TEST_P(AppServerTest, AClientRunRecordsItsComputerAndItsStatus) {
    Variant app = Object();
    const AnsiString number = OleCall(app, "Request1", {ReportJob(), W(u"PC-01")}).AsString();
    ASSERT_NE(number, "ERROR") << OleGet(app, "ErrorDescript").AsString();
    auto job = Rows("SELECT computer_name, client_run, status FROM jobs WHERE job_no = :j", {number});
    ASSERT_EQ(job.size(), 1u);
    EXPECT_EQ(job[0][0].AsString(), "PC-01");
    EXPECT_EQ(job[0][1].AsInteger(), 1);
    // The run number is the job number's day and a four-digit count, so job 20250101000007 has
    // 202501010001 as its first run. The day comes from the job and not from the time reported
    // below, which lies in 2024.
    const AnsiString run = number.substr(0, 8) + "0001";
    Variant log = W(u"I;000004;完成");
    // A date is a count of days with the time as the fraction, 0.375 for 09:00; the table is
    // expected to hold it as text down to the millisecond.
    const Variant when = Variant::FromDate(EncodeDate(2024, 5, 6) + EncodeTime(9, 0, 0, 0));
    OleCall(app, "UpdateStatus1", {Variant(number), Variant::ByRef(log), when});
    auto runs = Rows("SELECT log, log_time, status FROM runs WHERE job_no = :j AND run_no = :r", {number, run});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][0].AsWideString(), u"I;000004;完成");
    EXPECT_EQ(runs[0][1].AsString(), "2024-05-06 09:00:00.000");
    EXPECT_EQ(runs[0][2].AsString(), "client");
    // An unknown job is an error at the caller, and ErrorDescript says why.
    EXPECT_THROW(OleCall(app, "UpdateStatus1", {"20240101999999", "x", when}), EOleException);
    EXPECT_NE(OleGet(app, "ErrorDescript").AsString().find("no job"), std::string::npos);
    EXPECT_THROW(OleCall(app, "UpdateStatus1", {Variant(number), "x", W(u"not a time")}), EOleException);
    // A queued job's runs are the runner's: the status of a run it has not made is refused.
    const AnsiString queued = OleCall(app, "Request", {ReportJob()}).AsString();
    EXPECT_THROW(OleCall(app, "UpdateStatus1", {Variant(queued), "x", when}), EOleException);
    EXPECT_TRUE(Rows("SELECT 1 FROM runs WHERE job_no = :j", {queued}).empty());
}

// The second client succeeds after the first has failed. Its own text must be empty and the first
// one's still there, so the error must neither be shared nor cleared by another client's success.
TEST_P(AppServerTest, ErrorDescriptIsTheLastFailureOfThisClientOnly) {
    Variant first = Object();
    Variant second = Object();
    EXPECT_EQ(OleCall(first, "Request", {W(u"bad")}).AsString(), "ERROR");
    EXPECT_NE(OleCall(second, "Request", {ReportJob()}).AsString(), "ERROR");
    EXPECT_EQ(OleGet(second, "ErrorDescript").AsString(), "");
    EXPECT_NE(OleGet(first, "ErrorDescript").AsString(), "");
}

TEST_P(AppServerTest, JobNumbersOfManyClientsAtOnceAreAllDifferent) {
    constexpr int clients = 4, each = 8;
    std::vector<Variant> objects;
    // The objects are made here and not in the threads because Connect appends to a vector without
    // a lock. The outer vector of numbers has its full size from the start, so each thread appends
    // only to a list of its own.
    for (int c = 0; c < clients; ++c) objects.push_back(Object());
    std::vector<std::vector<AnsiString>> numbers(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (int i = 0; i < each; ++i) numbers[c].push_back(OleCall(objects[c], "Request", {ReportJob()}).AsString());
        });
    for (auto& t : threads) t.join();
    std::set<AnsiString> all;
    for (const auto& list : numbers)
        for (const auto& n : list) {
            EXPECT_NE(n, "ERROR");
            all.insert(n);
        }
    EXPECT_EQ(all.size(), static_cast<size_t>(clients * each));
    EXPECT_EQ(Jobs(), clients * each);
}

// Clients saving the same new scheme names at once, each through a database connection of its
// own (as several servers on one database): with the replace flag every save succeeds and one row
// is kept; without it exactly one save of each name succeeds.
TEST_P(AppServerTest, SavesOfTheSameNewNameAtOnceNeitherFailOnTheKeyNorDuplicate) {
    constexpr int clients = 4, names = 12;
    std::vector<Variant> objects;
    // Object would give all in-process clients the fixture's one Store, so here each opens a store
    // of its own on the same database.
    for (int c = 0; c < clients; ++c)
        objects.push_back(GetParam().Remote ? Object()
                                            : Variant(static_cast<IDispatch*>(new TdmReportCounter(TStore::Open(Db), 936))));
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        std::vector<std::vector<AnsiString>> answers(clients);
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                for (int i = 0; i < names; ++i) {
                    // The letter keeps the two rounds apart: the names of the second must be new
                    // as well, or the saves without the flag would all be refused.
                    const std::string name = (replace ? "r" : "k") + std::to_string(i);
                    const std::string values = "c" + std::to_string(c) + "\r\n";
                    answers[c].push_back(
                        OleCall(objects[c], "InsertConTable", {Record(name.c_str(), values.c_str(), replace)}).AsString());
                }
            });
        for (auto& t : threads) t.join();
        for (int i = 0; i < names; ++i) {
            int saved = 0;
            for (int c = 0; c < clients; ++c) {
                const AnsiString& a = answers[c][i];
                // An empty answer is a save that succeeded. The others must carry the text about
                // an existing name, so an error from the database about its key would be noticed
                // here.
                if (a.empty()) ++saved;
                else EXPECT_NE(a.find("exists already"), AnsiString::npos) << a;
            }
            EXPECT_EQ(saved, replace ? clients : 1) << i;
        }
        const auto rows = Rows("SELECT COUNT(*) FROM condition_schemes WHERE ncondition LIKE :p", {Variant(replace ? "r%" : "k%")});
        EXPECT_EQ(rows[0][0].AsInteger(), names);
    }
}

INSTANTIATE_TEST_SUITE_P(Everywhere, AppServerTest,
                         ::testing::Values(TWhere{TKind::SQLite, false}, TWhere{TKind::SQLite, true},
                                           TWhere{TKind::PostgreSQL, false}, TWhere{TKind::PostgreSQL, true}),
                         [](const auto& info) {
                             return testdb::KindName(info.param.Kind) + (info.param.Remote ? "OverLoopback" : "InProcess");
                         });

// Job numbers: the day and its count, from the database, so a restart goes on where it stopped.
TEST(JobNumberTest, NumbersGoOnAfterARestartAndStartAgainEachDay) {
    const TStoreConfig config = testdb::SQLiteConfig("numbers");
    TDateTime now = EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 0, 0);
    // The clock is captured by reference, so changing now moves the time the objects see.
    auto clock = [&] { return now; };
    std::vector<AnsiString> got;
    {
        std::shared_ptr<TStore> store = TStore::Open(config);
        Variant app(static_cast<IDispatch*>(new TdmReportCounter(store, 936, clock)));
        got.push_back(OleCall(app, "Request", {ReportJob()}).AsString());
        got.push_back(OleCall(app, "Request", {ReportJob()}).AsString());
    }
    {
        // Store and object of the first block are gone; only the database carries the count over.
        // Request1 draws from the same count as Request, hence 3 for the next number.
        std::shared_ptr<TStore> store = TStore::Open(config);
        Variant app(static_cast<IDispatch*>(new TdmReportCounter(store, 936, clock)));
        got.push_back(OleCall(app, "Request1", {ReportJob(), W(u"PC")}).AsString());
        // One hour on from 23:59 on 31 December is 00:59 on 1 January 2025, so the count starts at
        // 1 again.
        now += 1.0 / 24;
        got.push_back(OleCall(app, "Request", {ReportJob()}).AsString());
    }
    EXPECT_EQ(got, (std::vector<AnsiString>{"20241231000001", "20241231000002", "20241231000003", "20250101000001"}));
}

// Any process that reads the registry creates the object by its ProgID.
class ProgIdTest : public ::testing::Test {
protected:
    // Each call lays out a new folder with its own SchedraS.ini and registry file and points
    // KRV_REGISTRY there. The variable holds for the whole process, so Install must run before the
    // object is created, and a second call replaces the first installation.
    void Install(const std::string& dbe) {
        Folder = NewTestFolder("progid");
        std::filesystem::create_directories(Folder + "/srv");
        std::ofstream(Folder + "/srv/SchedraS.ini") << "[DBE Setting]\r\n" << dbe;
        const std::string registry = Folder + "/registry.reg";
        std::ofstream(registry) << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KRV\\Schedra]\r\n\"ServerPath\"=\""
                                << Folder << "/srv/\"\r\n\r\n[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter\\"
                                << "InprocServer32]\r\n@=\"" << KR_BINARY_DIR << "/bin/ReportCounterS.dll\"\r\n";
        setenv("KRV_REGISTRY", registry.c_str(), 1);
    }
    std::string Folder;
};

TEST_F(ProgIdTest, CreateOleObjectLoadsTheLibraryTheRegistryNames) {
    // The first installation names a database type the object is expected to refuse, and the error
    // must name the key at fault. The second then has to work in the same process, so a failed
    // creation may not spoil the next.
    Install("MainDBType=MSSQL\r\n");
    try {
        CreateOleObject("ReportCounterS.dmReportCounter");
        ADD_FAILURE() << "created without a usable database";
    } catch (const EOleSysError& e) {
        EXPECT_NE(e.Message().find("MainDBType"), std::string::npos) << e.Message();
    }
    Install("MainDBType=SQLITE\r\nMainDBName=suite.db\r\n");
    Variant app = CreateOleObject("reportcounters.DMREPORTCOUNTER");
    EXPECT_EQ(OleGet(app, "SQLType").AsInteger(), 1);
    const AnsiString number = OleCall(app, "Request", {ReportJob()}).AsString();
    EXPECT_EQ(number.size(), 14u) << OleGet(app, "ErrorDescript").AsString();
    // The relative MainDBName is expected below the registered ServerPath, not in the current
    // directory.
    EXPECT_TRUE(std::filesystem::exists(Folder + "/srv/suite.db"));
}

} // namespace

namespace {

// The demo installation registers the ProgID; the object then works on the demo's suite database.
TEST(DemoInstallationTest, TheDemoRegistersTheObjectAndItsDatabaseAnswers) {
    const std::string folder = NewTestFolder("demo");
    bool created = false;
    ASSERT_EQ(LayOutDemo({folder, std::string(KR_BINARY_DIR) + "/bin", false}, &created), "");
    ASSERT_TRUE(created);
    setenv("KRV_REGISTRY", DemoRegistryFile(folder).c_str(), 1);
    Variant app = CreateOleObject("ReportCounterS.dmReportCounter");
    // The values expected below belong to the demo's own data, so a change there must be carried
    // over here. Element 5 starts with its own length, 4.
    const Variant rights = OleCall(app, "GetPower", {VarArrayOf({"DB01", "801", "MERX52", ""})});
    EXPECT_EQ(rights[1].AsString(), "801,Y,Y,YYYYYYNN,MERX52,DB01");
    EXPECT_EQ(rights[4].AsString(), "CMSMQ");
    EXPECT_EQ(rights[5][0].AsInteger(), 4);
    EXPECT_EQ(rights[5][1].AsString(), "9010");
    EXPECT_EQ(OleCall(app, "Request", {ReportJob()}).AsString().size(), 14u) << OleGet(app, "ErrorDescript").AsString();
    // The daemon opens the same installation.
    TAppServerProcess server(folder + "/check", TStoreConfig{});
    EXPECT_EQ(server.RunOnce("--check"), 1) << "a configuration without a database type";
    // Run by hand here, because RunOnce would pass the registry file of server and not the demo's.
    const std::string command = "'" + TAppServerProcess::Program() + "' --config '" + DemoRegistryFile(folder) +
                                "' --check >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
}

} // namespace

namespace {

// Calls the job check on its own, with no object or database. An empty text means sound, anything
// else says what is wrong.
TEST(JobCheckTest, SoundJobsPassAndBrokenTextsAreNamed) {
    EXPECT_EQ(CheckJobDescription(ReportJob()), "");
    EXPECT_EQ(CheckJobDescription(PeriodicJob()), "");
    // The earlier build sends its notice kind in place of the recipient list.
    Variant earlier = ReportJob();
    earlier[0][12] = 4;
    EXPECT_EQ(CheckJobDescription(earlier), "");
    // 4 is accepted as a notice kind but 5 is not, so a number in this place is not let through
    // unseen.
    earlier[0][12] = 5;
    EXPECT_NE(CheckJobDescription(earlier).find("recipients"), std::string::npos);
    Variant job = ReportJob();
    // U+DC00 is the second half of a surrogate pair; after a plain letter it has no first half and
    // is not valid UTF-16.
    job[1][2] = VarArrayOf({WideString(u"a\xDC00"), W(u"grpSignIn")});
    EXPECT_NE(CheckJobDescription(job).find("surrogate"), std::string::npos);
    job = ReportJob();
    job[1][2] = VarArrayOf({AnsiString("\xA4\xA4"), W(u"grpSignIn")}); // "中" in Big5
    EXPECT_EQ(CheckJobDescription(job, 950), "");
}

} // namespace
