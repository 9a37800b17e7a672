// The option window's outside objects: service objects that are missing, raise or answer the
// wrong shape, the environment read through them, lookups, rights, the server's address and
// jobs run in the client through a program server library.
#include <filesystem>
#include <fstream>

#include "platform/midas/MidasServer.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/SqlPassword.h"
#include "tests/framework/GeneTest.h"

namespace {
namespace fs = std::filesystem;

// Expected texts as bytes of code page 936. The caption test for page 950 converts its texts
// itself.
AnsiString Gb(const char16_t* text) {
    return WideCharToMultiByte(936, text);
}

// What the service objects answer and what they were asked.
struct TServices {
    // Raises makes the manager's property fail when it is read. WrongShape hands out a working
    // object whose answers have an unexpected type. Missing leaves the property off the manager
    // altogether.
    enum TMode { Answers, Raises, WrongShape, Missing };
    // Set these before Launched(): the manager's constructor decides by them what it registers and
    // keeps a copy of the mode for its properties. The answers further down are read at call time
    // and may change after the launch.
    TMode CounterMode = Answers, ValidatorMode = Answers, F2Mode = Answers;
    bool ProductIDRaises = false;
    // GetSysInfo turns this map into its table, in the order of the names.
    std::map<AnsiString, AnsiString> SysInfo{{"KRV002", "Demo Co"}};
    // The program master record; Unassigned: not found.
    Variant Master = VarArrayOf({"Documents", "b", "c", "d", "Y", "f", "g", "English name"});
    std::vector<std::vector<Variant>> ValidatorCalls; // [member, table, key, db, params, product, limited]
    // Left Unassigned, it makes the validator answer false, as for a key that is not found.
    Variant ValidatorResult;                          // for other tables
    // The request arrays as received, so a test can check their elements by index.
    std::vector<Variant> Lookups;
    Variant LookupAnswer;
    std::vector<std::vector<Variant>> PhraseCalls;
    AnsiString Phrase;
    // Name, parameters and the company part of each GetCounter call, in the order of its
    // arguments.
    std::vector<std::vector<Variant>> CounterCalls;
    std::vector<AnsiString> FileListCalls;
    int FileListFailures = 0; // the first calls that raise
};

// CheckValue and QueryData share one handler that differs just in the name it records. The two
// properties are kept in the object and copied into each record, which shows whether the window
// wrote them before it called.
class TServiceValidator : public TAutoObject {
    KR_CLASS(TServiceValidator, TAutoObject)
public:
    explicit TServiceValidator(TServices& s) {
        // Builds the handler for one member. The inner function captures this, so it reads the
        // properties as they are at the time of the call and not as they were at registration.
        auto find = [&s, this](const char* member) {
            return [&s, this, member](TArgs& a) -> Variant {
                // Recorded before the mode is looked at, so calls that get a wrong answer are
                // counted too.
                s.ValidatorCalls.push_back({member, a[0], a[1], a[2], a[3], FProductID, FLimited});
                if (s.ValidatorMode == TServices::Raises) throw Exception("validator down");
                // A string where the caller expects a boolean, and the out argument stays unset.
                if (s.ValidatorMode == TServices::WrongShape) return Variant("maybe");
                // Requests for table ADMMB get the program master record, and other tables the
                // result the test has set.
                const bool master = VarToStr(a[0]) == "ADMMB";
                const Variant answer = master ? s.Master : s.ValidatorResult;
                if (answer.IsEmpty()) return false;
                // Argument 4 is the out parameter for the row found. It is written only together
                // with the answer true.
                a.SetOut(4, answer);
                return true;
            };
        };
        RegisterMethod("CheckValue", find("CheckValue"));
        RegisterMethod("QueryData", find("QueryData"));
        RegisterProperty(
            "ProductID", [this] { return Variant(FProductID); }, [this](const Variant& v) { FProductID = v; });
        RegisterProperty(
            "BaseLimited", [this] { return Variant(FLimited); }, [this](const Variant& v) { FLimited = v; });
    }

private:
    Variant FProductID, FLimited;
};

// Stands for the object that delivers the system values and runs named queries. It keeps no state
// of its own; what it answers and records lies in TServices.
class TServiceCounter : public TAutoObject {
    KR_CLASS(TServiceCounter, TAutoObject)
public:
    explicit TServiceCounter(TServices& s) {
        RegisterMethod("GetSysInfo", [&s](TArgs& a) -> Variant {
            if (s.CounterMode == TServices::Raises) throw Exception("counter down");
            // The same kind of content in one dimension, where the caller expects a table of two.
            if (s.CounterMode == TServices::WrongShape) return VarArrayOf({"KRV002", "flat"});
            // The first dimension is 0 for names and 1 for values, the second counts the entries.
            // With KRV002 and SYS009 the bounds are 0..1 by 0..1: {0,0} is "KRV002", {1,0} "Demo
            // Co" and {0,1} "SYS009". The upper bound is size minus one, so the map needs at least
            // one entry.
            Variant table = VarArrayCreate({0, 1, 0, static_cast<int>(s.SysInfo.size()) - 1}, varVariant);
            int i = 0;
            for (const auto& [name, value] : s.SysInfo) {
                table.At({0, i}) = name;
                // The index moves on here, after the name and the value of one entry have used the
                // same column.
                table.At({1, i++}) = value;
            }
            return table;
        });
        RegisterMethod("GetCounter", [&s](TArgs& a) -> Variant {
            s.CounterCalls.push_back({a[0], a[1], a[2]});
            // One row with one cell, so a caller finds "row" at result[0][0].
            return VarArrayOf({VarArrayOf({"row"})});
        });
    }
};

// Keeps what it is asked and answers what the test has set. It does not look at F2Mode, so with
// WrongShape its answers are just the empty defaults.
class TServiceF2Window : public TAutoObject {
    KR_CLASS(TServiceF2Window, TAutoObject)
public:
    explicit TServiceF2Window(TServices& s) {
        RegisterMethod("F2GetData", [&s](TArgs& a) {
            s.Lookups.push_back(a[0]);
            return s.LookupAnswer;
        });
        RegisterMethod("GetPhrase", [&s](TArgs& a) {
            s.PhraseCalls.push_back({a[0], a[1], a[2]});
            return s.Phrase;
        });
    }
};

// Reading one of the Com_ properties creates a new service object, yet they share the TServices
// passed in, so calls through different objects end up in the same records. The functions hold a
// reference to it, so it must outlive the manager.
class TServiceManager : public TAutoObject {
    KR_CLASS(TServiceManager, TAutoObject)
public:
    explicit TServiceManager(TServices& s) {
        // Puts the two arguments behind the word "text": "I" and "000008" give "text I000008",
        // which the field check test finds in its message code.
        RegisterMethod("GetMessage", [](TArgs& a) { return "text " + VarToStr(a[0]) + VarToStr(a[1]); });
        // The launch needs this property; without a manager to ask, it fails.
        RegisterProperty("VersionType", [] { return Variant(1); });
        RegisterProperty("ProductID", [&s]() -> Variant {
            if (s.ProductIDRaises) throw Exception("no product");
            return 7;
        });
        // Makes the getter for one service property. The mode is copied, so it stays as it was
        // when the manager was made, while the factory gets the shared state at each read.
        auto object = [&s](TServices::TMode mode, auto make) {
            return [&s, mode, make]() -> Variant {
                if (mode == TServices::Raises) throw Exception("no such object");
                // The cast makes the Variant hold an object interface instead of a bare pointer to
                // the class.
                return Variant(static_cast<IDispatch*>(make(s)));
            };
        };
        // Not registering the property gives another failure than registering one that raises, and
        // the window has to cope with both.
        if (s.CounterMode != TServices::Missing)
            RegisterProperty("Com_Counter", object(s.CounterMode, [](TServices& s) { return new TServiceCounter(s); }));
        if (s.ValidatorMode != TServices::Missing)
            RegisterProperty("Com_Validator",
                             object(s.ValidatorMode, [](TServices& s) { return new TServiceValidator(s); }));
        if (s.F2Mode != TServices::Missing)
            RegisterProperty("Com_F2Window", object(s.F2Mode, [](TServices& s) { return new TServiceF2Window(s); }));
        RegisterMethod("GetFileList", [&s](TArgs& a) -> Variant {
            // The argument is an array whose first element is the file name.
            s.FileListCalls.push_back(VarToStr(a[0][0]));
            // The present call is already in the list. With FileListFailures 1 the first call
            // compares 1 <= 1 and raises, and the second compares 2 <= 1 and answers.
            if (static_cast<int>(s.FileListCalls.size()) <= s.FileListFailures) throw Exception("no file list");
            return "";
        });
    }
};

class ServerTest : public TGeneTest {
protected:
    // Creates a form, gives it the stub manager and launches it. Services must be set up before
    // this call where the launch reads it. The result is checked with EXPECT, since the form has
    // to be returned.
    TfrmGeneProbe* Launched(bool expectOpen = true) {
        TfrmGeneProbe* form = NewForm(false);
        form->SetManager(Variant(static_cast<IDispatch*>(new TServiceManager(Services))));
        EXPECT_EQ(form->InitFromLaunchParams(Launch()), expectOpen) << form->MessageTexts();
        return form;
    }
    TServices Services;
};

// ---- Service objects and the environment ---------------------------------------------------

struct TSysInfoCase {
    const char* Name;
    const char* UICodePage;
    // Written in mixed letter case on purpose: "sys008" and "Sys007" must be found like their
    // upper-case forms.
    const char* Asked;
    const char16_t* Expected90; // 7.0 has no item-category captions: empty there
};

// ServerTest already brings the test base class, so just the parameter interface is added.
// TestWithParam would bring that base in a second time.
class SysInfoTest : public ServerTest, public ::testing::WithParamInterface<TSysInfoCase> {};

TEST_P(SysInfoTest, CachedValuesAndItemCategoryCaptions) {
    Configure(GetParam().UICodePage);
    // SYS009 is the one category with a value in the table, so "Own third" must win over a
    // built-in caption. The others asked for are missing from the table and fall back to the
    // caption in the language of the code page.
    Services.SysInfo["SYS009"] = "Own third";
    TfrmGeneProbe* form = Launched();
    // Built-in captions are expected in edition 9.0 only and are empty otherwise. "Own third"
    // comes from the table and is expected in either edition.
    const AnsiString expected = KrEdition90 || std::u16string_view(GetParam().Expected90) == u"Own third"
                                    ? Gb(GetParam().Expected90)
                                    : AnsiString();
    EXPECT_EQ(form->SysInfo(GetParam().Asked), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SysInfoTest,
    ::testing::Values(TSysInfoCase{"SecondInLowerCase", "936", "sys008", u"商品分类方式二"},
                      TSysInfoCase{"FourthChinese", "936", "SYS010", u"商品分类方式四"},
                      TSysInfoCase{"FirstEnglish", "437", "Sys007", u"Inv.Cate.1"},
                      TSysInfoCase{"FourthEnglish", "437", "SYS010", u"Inv.Cate.4"},
                      TSysInfoCase{"ValueWins", "936", "SYS009", u"Own third"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ServerTest, TheProgramMasterRecordNamesTheWindow) {
    TfrmGeneProbe* form = Launched();
    EXPECT_EQ(form->ProgramName(), "Documents");
    // The "Y" in the fifth element of the master record switches the log on.
    EXPECT_TRUE(form->WantLog());
    EXPECT_EQ(form->CompanyName(), "Demo Co");
    EXPECT_EQ(form->ProductID(), 7);
    ASSERT_FALSE(Services.ValidatorCalls.empty());
    // The launch's first validator call is the one for the master record. The indexes follow the
    // order in which the validator stores them: member, table, key, database, parameters, product.
    const auto& call = Services.ValidatorCalls.front();
    EXPECT_EQ(VarToStr(call[0]), "CheckValue") << "a check, not a query";
    EXPECT_EQ(VarToStr(call[1]), "ADMMB");
    EXPECT_EQ(VarToStr(call[2]), "01");
    EXPECT_EQ(VarToStr(call[3]), "DB01");
    EXPECT_EQ(VarToStr(call[4][0]), "MERX52");
    EXPECT_EQ(call[5].AsInteger(), 7) << "the product is written before the check";
    // The caption joins the program's name from the master record and the company's name from the
    // system values.
    form->Show();
    EXPECT_EQ(form->Caption(), "Documents[Demo Co]");
}

struct TMasterCase {
    const char* Name;
    const char* UICodePage;
    TServices::TMode Mode;
    // The record the validator gives for ADMMB; an Unassigned one stands for a program that is not
    // found.
    Variant Master;
    const char* ProgramName;
    bool WantLog;
};

class MasterRecordTest : public ServerTest, public ::testing::WithParamInterface<TMasterCase> {};

TEST_P(MasterRecordTest, ProgramNameAndLog) {
    Configure(GetParam().UICodePage);
    // Set before the launch, because the master record is read while the window launches.
    Services.ValidatorMode = GetParam().Mode;
    Services.Master = GetParam().Master;
    TfrmGeneProbe* form = Launched();
    EXPECT_EQ(form->ProgramName(), GetParam().ProgramName);
    EXPECT_EQ(form->WantLog(), GetParam().WantLog);
}

// On code page 437 the eighth element is the name, and a record of seven falls back to the first.
// A record too short to use gives the program code MERX52, whereas no record at all leaves the
// name empty. In these last cases nothing switches the log on.
INSTANTIATE_TEST_SUITE_P(
    Cases, MasterRecordTest,
    ::testing::Values(
        TMasterCase{"EnglishOnCodePage437", "437", TServices::Answers,
                    VarArrayOf({"Docs", "", "", "", "N", "", "", "English name"}), "English name", false},
        TMasterCase{"SevenElementsKeepTheName", "437", TServices::Answers,
                    VarArrayOf({"Docs", "", "", "", "Y", "", ""}), "Docs", true},
        TMasterCase{"NotFound", "936", TServices::Answers, Variant(), "", false},
        TMasterCase{"ValidatorRaises", "936", TServices::Raises, Variant(), "", false},
        TMasterCase{"ShortRecord", "936", TServices::Answers, VarArrayOf({"Docs"}), "MERX52", false},
        TMasterCase{"NoValidator", "936", TServices::Missing, Variant(), "", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A manager whose service objects are missing, raise or answer the wrong shape still gives a
// window: every call that needs them answers its empty value.
struct TBrokenCase {
    const char* Name;
    TServices::TMode Mode;
};

class BrokenServicesTest : public ServerTest, public ::testing::WithParamInterface<TBrokenCase> {};

TEST_P(BrokenServicesTest, TheWindowOpensWithEmptyAnswers) {
    // The three services fail in the same way, and the product number raises as well, so the
    // launch finds nothing to rely on but the version and the messages.
    Services.CounterMode = Services.ValidatorMode = Services.F2Mode = GetParam().Mode;
    Services.ProductIDRaises = true;
    TfrmGeneProbe* form = Launched();
    // Not the 7 of the stub, which raises here, but the value the window uses when it gets none.
    EXPECT_EQ(form->ProductID(), 3);
    EXPECT_EQ(form->SysInfo("KRV002"), "");
    EXPECT_EQ(form->CompanyName(), "");
    Variant result = "untouched";
    EXPECT_FALSE(form->ValidatorCall("CMSMA", "02", VarArrayOf({""}), result, true));
    // With WrongShape the phrase object works and answers the empty default, which leaves the
    // control as it was. In the other modes there is no object to ask.
    form->ShowPhrase(form->edPrintDate);
    EXPECT_EQ(form->edPrintDate->Text(), "");
    // With WrongShape the objects can be created, so the properties are not empty and these checks
    // hold for the other two modes alone.
    if (GetParam().Mode != TServices::WrongShape) {
        EXPECT_TRUE(form->Counter().IsEmpty());
        EXPECT_TRUE(form->Validator().IsEmpty());
        EXPECT_TRUE(form->F2Window().IsEmpty());
        // Filled beforehand, so that an empty value afterwards shows that LookupData cleared it.
        Variant lookup = "untouched";
        form->LookupData("CMSMQ", "10", Variant(), "", false, lookup);
        EXPECT_TRUE(lookup.IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenServicesTest,
                         ::testing::Values(TBrokenCase{"Missing", TServices::Missing},
                                           TBrokenCase{"Raising", TServices::Raises},
                                           TBrokenCase{"WrongShape", TServices::WrongShape}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ServerTest, WithoutAManagerNothingIsAsked) {
    TfrmGeneProbe* form = NewForm(false);
    // An Unassigned manager takes the place of any the form was given on creation.
    form->SetManager(Variant());
    EXPECT_FALSE(form->InitFromLaunchParams(Launch())) << "VersionType fails without a manager";
    EXPECT_TRUE(form->Counter().IsEmpty());
    EXPECT_TRUE(form->Validator().IsEmpty());
}

// The stand-alone program says so in the caption when a request sets it again.
TEST_F(ServerTest, TheStandAloneCaptionNamesTheExeVersion) {
    Configure("950", "950");
    // The module's name decides the mode: the path ending in .dll is a library, the one without an
    // extension the stand-alone program.
    for (const char* module : {"/opt/krv/MERX52C.dll", "/opt/krv/MERX52CE"}) {
        TfrmGeneProbe* form = NewForm(true, module);
        // The title is given in simplified characters; under code page 950 the caption is expected
        // in traditional ones.
        form->SetTitle("销售报表", "KRV");
        form->ApplyRunRequest(Request(0, true, "edPrintDate"));
        // The notice stands between title and company: the program shows title, notice and
        // "[KRV]", the library just title and "[KRV]".
        const AnsiString suffix = form->IsLibraryMode() ? "" : WideCharToMultiByte(950, u"[您現在運行的是Exe版本!]");
        EXPECT_EQ(form->Caption(), WideCharToMultiByte(950, u"銷售報表") + suffix + "[KRV]") << module;
    }
}

// ---- Lookups ------------------------------------------------------------------------------

TEST_F(ServerTest, TheLookupRequestHasTheEditionsElements) {
    TfrmGeneProbe* form = Launched();
    // May be set after the launch, since the lookup object reads the answer when it is called.
    Services.LookupAnswer = VarArrayOf({VarArrayOf({"A01", "first"})});
    // The fourth comma-separated field, "123456YN", carries the rights: its seventh character Y
    // grants the first lookup right and its eighth, N, refuses the second. The last two elements
    // become the limit text, "limit", 1 and "entry" with character 3 after each part.
    form->StoreRights(VarArrayOf({Variant(), "a,Y,Y,123456YN,e,f", "", "", "limit", VarArrayOf({1, "entry"})}));
    Variant result;
    form->LookupData("CMSMQ", "10", VarArrayOf({"p"}), "now", true, result);
    ASSERT_EQ(Services.Lookups.size(), 1u);
    const Variant& r = Services.Lookups[0];
    ASSERT_EQ(r.LowBound(), 0);
    // Edition 9.0 appends two elements, the manager and the user, so its last index is 18 and not
    // 16.
    ASSERT_EQ(r.HighBound(), KrEdition90 ? 18 : 16);
    EXPECT_EQ(VarToStr(r[0]), "CMSMQ");
    EXPECT_EQ(VarToStr(r[1]), "10");
    EXPECT_EQ(VarToStr(r[2][0]), "p");
    EXPECT_TRUE(r[3].AsBoolean());
    EXPECT_EQ(VarToStr(r[4]), "now");
    EXPECT_EQ(VarToStr(r[5]), "C01");
    EXPECT_EQ(VarToStr(r[6]), "DB01");
    // The window's own handle travels with the request.
    EXPECT_EQ(r[7].AsInteger(), static_cast<int>(form->Handle()));
    EXPECT_EQ(r[8].AsInteger(), 1);
    EXPECT_FALSE(r[9].AsBoolean());
    EXPECT_EQ(r[10].AsInteger(), 7);
    // Joined, so that one comparison shows the three to be empty.
    EXPECT_EQ(VarToStr(r[11]) + VarToStr(r[12]) + VarToStr(r[13]), "");
    EXPECT_EQ(r[14].VarType(), varString) << "a single-byte string";
    EXPECT_EQ(VarToStr(r[14]), "limit\0031\3entry\3");
    // The two rights stand in reverse order, the second at 15 and the first at 16. With "YN" they
    // differ, so swapping them would be noticed.
    EXPECT_FALSE(r[15].AsBoolean()) << "LookupRight2 from the eighth character";
    EXPECT_TRUE(r[16].AsBoolean()) << "LookupRight1 from the seventh character";
    if constexpr (KrEdition90) {
        EXPECT_EQ(r[17].AsDispatch(), form->Manager().AsDispatch());
        EXPECT_EQ(VarToStr(r[18]), "U01");
    }
    ASSERT_TRUE(result.IsArray());
    EXPECT_EQ(VarToStr(result[0][0]), "A01");
}

TEST_F(ServerTest, LookupIntoPanelFillsThePanelAndRefusesOtherControls) {
    TfrmGeneProbe* form = Launched();
    auto* panel = static_cast<TSelectPanel*>(form->FindComponent("spProbe"));
    panel->SetStyle(sp_Discrete);
    Services.LookupAnswer = VarArrayOf({VarArrayOf({"A01", "first", "x", "y", "beyond"})});
    // The control passed is the list inside the panel, not the panel itself, which the call has to
    // find from it.
    form->LookupIntoPanel(panel->ListView(), "KRVMA", "04", Variant(), "", false);
    ASSERT_EQ(Services.Lookups.size(), 1u);
    EXPECT_TRUE(Services.Lookups[0][3].AsBoolean()) << "the list takes many rows";
    ASSERT_EQ(panel->ListView()->Items()->Count(), 1);
    EXPECT_EQ(panel->ListView()->Items()->Item(0)->Caption(), "A01");
    EXPECT_TRUE(Dialogs().empty());

    // An edit outside a panel is refused before the lookup object is asked: the number of requests
    // stays at one and an error dialog appears.
    form->LookupIntoPanel(form->edPrintDate, "KRVMA", "04", Variant(), "", false);
    EXPECT_EQ(Services.Lookups.size(), 1u) << "no lookup for a control outside a panel";
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Trim(Dialogs()[0].Text), Gb(u"同学, 你吗帮帮忙, 这个 Procedure 是专门给TSelectPanel元件用的!"));
    EXPECT_EQ(Dialogs()[0].DlgType, mtError);
}

TEST_F(ServerTest, ThePhraseBecomesTheControlsText) {
    TfrmGeneProbe* form = Launched();
    Services.Phrase = "a phrase";
    form->ShowPhrase(form->edPrintDate);
    ASSERT_EQ(Services.PhraseCalls.size(), 1u);
    EXPECT_EQ(VarToStr(Services.PhraseCalls[0][0]), "U01");
    EXPECT_EQ(VarToStr(Services.PhraseCalls[0][1]), "DB01");
    EXPECT_EQ(form->edPrintDate->Text(), "a phrase");
    // The control still holds the earlier phrase, so the next check can tell "left alone" from
    // "emptied".
    Services.Phrase = "";
    form->ShowPhrase(form->edPrintDate);
    EXPECT_EQ(form->edPrintDate->Text(), "a phrase") << "an empty phrase changes nothing";
}

// ---- Rights -------------------------------------------------------------------------------

struct TRightsCase {
    const char* Name;
    // The second element of the rights answer, a comma-separated text whose fourth field holds one
    // character per right.
    const char* First;
    bool Right1, Right2;
};

class RightsTest : public ServerTest, public ::testing::WithParamInterface<TRightsCase> {};

TEST_P(RightsTest, TheLookupRightsComeFromTheRightsText) {
    TfrmGeneProbe* form = Launched();
    // The limit text is the head, the count and the entries, each followed by character 3. The
    // array {2, "x", "y"} after "head" therefore gives head, 2, x and y.
    form->StoreRights(VarArrayOf({Variant(), GetParam().First, "", "", "head", VarArrayOf({2, "x", "y"})}));
    EXPECT_EQ(form->LookupRight1(), GetParam().Right1);
    EXPECT_EQ(form->LookupRight2(), GetParam().Right2);
    EXPECT_EQ(form->BaseLimitedText(), u"head\0032\3x\3y\3");
}

TEST_F(ServerTest, AMalformedRightsAnswerGrantsTheLookups) {
    TfrmGeneProbe* form = Launched();
    // Refuses both rights first, as a fresh form could not show whether a malformed answer sets
    // them back to granted.
    form->StoreRights(VarArrayOf({Variant(), "a,Y,Y,YYYYYYNN,e,f", "", "", "head", VarArrayOf({1, "x"})}));
    ASSERT_FALSE(form->LookupRight1());
    // The answers are wrong in different ways: nothing at all, a plain string, an array that is
    // too short with a Null in it, and one of full length whose elements have the wrong types.
    // None may raise.
    for (const Variant& answer : {Variant(), Variant("flat"), VarArrayOf({Variant(), Variant::Null()}),
                                  VarArrayOf({Variant(), VarArrayOf({1}), 2, 3, VarArrayOf({4}), "five"})}) {
        form->StoreRights(answer);
        EXPECT_TRUE(form->LookupRight1());
        EXPECT_TRUE(form->LookupRight2());
    }
}

// A right is refused only by an N in its place. "YYN" has three characters, so positions seven and
// eight do not exist, and "a,Y" has no fourth field; both leave the lookups granted.
INSTANTIATE_TEST_SUITE_P(Cases, RightsTest,
                         ::testing::Values(TRightsCase{"BothRefused", "a,Y,Y,YYYYYYNN,e,f", false, false},
                                           TRightsCase{"SecondRefused", "a,Y,Y,YYYYYYYN,e,f", true, false},
                                           TRightsCase{"ShortRightsText", "a,Y,Y,YYN,e,f", true, true},
                                           TRightsCase{"NoRightsField", "a,Y", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

#if KR_EDITION_NUMBER == 90
// ---- Field checks and named queries (9.0) -------------------------------------------------

TEST_F(ServerTest, CheckByValidatorAnswersTheElementOrTheMessageCode) {
    TfrmGeneProbe* form = Launched();
    Services.ValidatorResult = VarArrayOf({"code", "name"});
    Variant value;
    AnsiString code;
    // The index picks one element of the row found: 1 gives "name" from {"code", "name"}.
    EXPECT_TRUE(form->CheckByValidator("CMSMS", "01", VarArrayOf({"1"}), value, 1, "E", code));
    EXPECT_EQ(VarToStr(value), "name");
    EXPECT_EQ(VarToStr(Services.ValidatorCalls.back()[0]), "CheckValue");
    // Index -2 does two things: it switches from CheckValue to QueryData and, lying outside the
    // row, returns the whole row.
    EXPECT_TRUE(form->CheckByValidator("CMSMS", "01", VarArrayOf({"1"}), value, -2, "E", code));
    EXPECT_EQ(VarToStr(Services.ValidatorCalls.back()[0]), "QueryData") << "index -2 queries";
    EXPECT_TRUE(value.IsArray()) << "an index outside the result gives the whole result";
    // From here on nothing is found. The kind given selects the message code: E leads to 000001, W
    // to 000004, and a kind that is neither, such as X, leaves the code empty although the check
    // still fails.
    Services.ValidatorResult = Variant();
    EXPECT_FALSE(form->CheckByValidator("CMSMS", "01", VarArrayOf({"1"}), value, 0, "E", code));
    EXPECT_EQ(code, "E;000001;text I000008");
    EXPECT_FALSE(form->CheckByValidator("CMSMS", "01", VarArrayOf({"1"}), value, 0, "W", code));
    EXPECT_EQ(code, "W;000004;text I000008");
    EXPECT_FALSE(form->CheckByValidator("CMSMS", "01", VarArrayOf({"1"}), value, 0, "X", code));
    EXPECT_EQ(code, "");
    // Taken before the call, so the comparison afterwards shows that Null parameters pass without
    // the validator being asked.
    const auto calls = Services.ValidatorCalls.size();
    EXPECT_TRUE(form->CheckByValidator("CMSMS", "01", Variant::Null(), value, 0, "E", code));
    EXPECT_EQ(Services.ValidatorCalls.size(), calls) << "no parameters: nothing to check";
}

TEST_F(ServerTest, CounterCallAsksInUpperCaseWithTheCompany) {
    TfrmGeneProbe* form = Launched();
    Variant params = VarArrayOf({"select 1", "c"}), result;
    // The query's name is sent in upper case and the parameters unchanged. The window adds the
    // third argument itself, an array with the company and the database.
    form->CounterCall("SimpleSql", params, result);
    ASSERT_EQ(Services.CounterCalls.size(), 1u);
    EXPECT_EQ(VarToStr(Services.CounterCalls[0][0]), "SIMPLESQL");
    EXPECT_EQ(VarToStr(Services.CounterCalls[0][1][0]), "select 1");
    EXPECT_EQ(VarToStr(Services.CounterCalls[0][2][0]), "C01");
    EXPECT_EQ(VarToStr(Services.CounterCalls[0][2][1]), "DB01");
    EXPECT_EQ(VarToStr(result[0][0]), "row");
}
#endif

// ---- The application server's address ---------------------------------------------------

// A server name the window cannot reach: E;000006 and the window closes itself.
class TfrmConnectProbe : public TfrmGeneProbe {
    KR_CLASS(TfrmConnectProbe, TfrmGeneProbe)
public:
    using TfrmGeneProbe::TfrmGeneProbe;
    // ServerName is read when the connection is configured, so it has to be set between creating
    // the form and launching it.
    void ConfigureConnection(TSocketConnection* connection) override { connection->SetServerName(ServerName); }
    AnsiString ServerName = "No.SuchServer";
};

class ConnectTest : public ServerTest {
protected:
    // A probe of program MERX52 with the test's manager, not yet launched.
    TfrmConnectProbe* Probe(const AnsiString& serverName = "No.SuchServer") {
        // Built by hand because the class is not the usual probe. The fixture's Form takes
        // ownership at once, so the plain pointer returned is valid until Form is reset.
        auto* form = NewComponent<TfrmConnectProbe>(nullptr);
        Form.reset(form);
        form->ServerName = serverName;
        form->SetModulePath("/opt/krv/MERX52C.dll");
        form->SetManager(Variant(static_cast<IDispatch*>(new TServiceManager(Services))));
        return form;
    }
};

struct TAddressCase {
    const char* Name;
    const char* Address;
    // Whether the window is to take the address for its in-process server.
    bool Local;
};

class AddressTest : public ConnectTest, public ::testing::WithParamInterface<TAddressCase> {};

TEST_P(AddressTest, AnUnreachableServerShowsE000006) {
    WriteFile(Folder / "app" / "SchedraC.ini", std::string("[Server Information]\nComputerName=") +
                                                   GetParam().Address +
                                                   "\nServerPort=1\n[CodePage]\nDBCodePage=936\nUICodePage=936\n");
    auto* form = Probe();
    // The text has to be in the catalogue before the launch shows the message.
    State.Catalogue["E000006"] = "no server";
    EXPECT_FALSE(form->InitFromLaunchParams(Launch()));
    EXPECT_EQ(form->MainMidas->Address(), GetParam().Address);
    EXPECT_EQ(form->MainMidas->Port(), 1);
    EXPECT_EQ(form->LocalServer(), GetParam().Local);
    EXPECT_TRUE(form->AppServer().IsEmpty());
    ASSERT_EQ(Dialogs().size(), 1u);
    // The dialog is searched for the code and not compared as a whole, since it holds more text
    // than the code.
    EXPECT_NE(Dialogs()[0].Text.find("E000006"), std::string::npos) << Dialogs()[0].Text;
    EXPECT_TRUE(ClosesItself());
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressTest,
                         ::testing::Values(TAddressCase{"InProcessUnknownProgID", "127.0.0.1", true},
                                           TAddressCase{"RefusedOverTcp", "127.0.0.2", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConnectTest, AnInProcessServerIsCreatedByItsProgID) {
    WriteFile(Folder / "app" / "SchedraC.ini",
              "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n[CodePage]\nUICodePage=936\n");
    // No members are needed, because the launch merely has to create the object and keep it.
    struct TEmptyServer : TAutoObject {};
    // The registration is global to the process, so it is undone right after the launch. The check
    // in between is an EXPECT, which does not leave the test early.
    RegisterComServer("Test.SchemeServer", [] { return new TEmptyServer(); });
    auto* form = Probe("Test.SchemeServer");
    EXPECT_TRUE(form->InitFromLaunchParams(Launch())) << form->MessageTexts();
    UnregisterComServer("Test.SchemeServer");
    EXPECT_TRUE(form->LocalServer());
    EXPECT_FALSE(form->AppServer().IsEmpty());
    EXPECT_TRUE(form->MainMidas->Connected()) << "the object stands in for the connection";
    EXPECT_TRUE(Dialogs().empty());
}

// A server that requires a shared token is reached with the one of the client configuration
// ([DBPasswordCtrl] SharedToken, stored encoded) and refuses a wrong or missing one, which the
// window tells with E;000006 and the server's reason in its message log.
struct TTokenCase {
    const char* Name;
    const char* Line; // the client's SharedToken line; "<right>" and "<wrong>" stand for the encoded tokens
    bool Connects;
};

// Takes the Probe function from ConnectTest and adds the parameter.
class TokenTest : public ConnectTest, public ::testing::WithParamInterface<TTokenCase> {};

TEST_P(TokenTest, TheClientSendsTheTokenOfItsConfiguration) {
    const AnsiString token = "s3cret-token";
    TMidasServerOptions options;
    options.Token = token;
    struct TTokenServer : TAutoObject {
        TTokenServer() {
            // A call with a fixed answer, which shows that the connection carries requests and was
            // not merely opened.
            RegisterMethod("Ping", [](TArgs&) { return Variant("pong"); });
        }
    };
    // The factory ignores the name it is asked for and makes a new object each time, so
    // "Test.TokenServer" needs no registration.
    TMidasServer server(
        options, [](const AnsiString&) { return Variant(static_cast<IDispatch*>(new TTokenServer())); });
    // Started before the configuration is written, which needs the port the server listens on.
    server.Start();
    std::string line = GetParam().Line;
    // Puts the encoded token in place of a marker. The wrong token differs from the right one just
    // in the case of its last letter, so a comparison that ignored case would let it pass. A line
    // without a marker, as in the NotEncoded case, stays as it is.
    for (const auto& [marker, plain] :
         {std::pair<std::string, AnsiString>{"<right>", token}, {"<wrong>", "s3cret-tokeN"}})
        if (const size_t at = line.find(marker); at != std::string::npos)
            line.replace(at, marker.size(), EncodeSQLSa(plain));
    // "localhost" takes the socket path, where the token is asked for. The case's line goes
    // between the two sections and brings its own section header; for the Missing case it is
    // empty.
    WriteFile(Folder / "app" / "SchedraC.ini",
              "[Server Information]\nComputerName=localhost\nServerPort=" + std::to_string(server.Port()) +
                  "\n" + line + "\n[CodePage]\nDBCodePage=936\nUICodePage=936\n");
    auto* form = Probe("Test.TokenServer");
    State.Catalogue["E000006"] = "no server";
    const bool opened = form->InitFromLaunchParams(Launch());
    EXPECT_FALSE(form->LocalServer());
    // Checked before the outcomes part, because neither a successful nor a refused launch may
    // write the token to the log.
    EXPECT_EQ(form->MessageTexts().find("s3cret"), std::string::npos) << "the token is never shown";
    if (GetParam().Connects) {
        EXPECT_TRUE(opened) << form->MessageTexts();
        EXPECT_EQ(OleCall(form->AppServer(), "Ping", {}).AsString(), "pong");
        EXPECT_TRUE(Dialogs().empty());
    } else {
        EXPECT_FALSE(opened);
        EXPECT_TRUE(form->AppServer().IsEmpty());
        EXPECT_NE(form->MessageTexts().find("wrong token"), std::string::npos) << form->MessageTexts();
        ASSERT_EQ(Dialogs().size(), 1u);
        EXPECT_EQ(Dialogs()[0].Text.find("s3cret"), std::string::npos);
        EXPECT_NE(Dialogs()[0].Text.find("E000006"), std::string::npos) << Dialogs()[0].Text;
        EXPECT_TRUE(ClosesItself());
    }
    // The window with its connection goes before the server stops and before the server object
    // leaves its scope.
    Form.reset();
    server.Stop();
}

// Blanks around the stored value are ignored. A token stored without encoding is refused even
// though its text is the right one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenTest,
    ::testing::Values(TTokenCase{"Right", "[DBPasswordCtrl]\nSharedToken=<right>", true},
                      TTokenCase{"RightWithBlanks", "[DBPasswordCtrl]\nSharedToken=  <right>  ", true},
                      TTokenCase{"Wrong", "[DBPasswordCtrl]\nSharedToken=<wrong>", false},
                      TTokenCase{"NotEncoded", "[DBPasswordCtrl]\nSharedToken=s3cret-token", false},
                      TTokenCase{"Empty", "[DBPasswordCtrl]\nSharedToken=", false},
                      TTokenCase{"Missing", "", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Jobs run in the client ----------------------------------------------------------------

class RunLocallyTest : public ServerTest {
protected:
    // Work-library folders of the server configuration, each with what it holds.
    void WorkPaths(const std::vector<std::pair<std::string, std::string>>& folders) {
        // Creates the folders and lists them as Path1, Path2 and so on, in the order given. The
        // second string says what a folder holds: "probe" the working test library, an empty
        // string nothing, and other text a file with that text, which has the right name but is no
        // library.
        std::string ini = "[WorkDLLPath]\n";
        int n = 0;
        for (const auto& [folder, library] : folders) {
            fs::create_directories(Folder / folder);
            ini += "Path" + std::to_string(++n) + "=" + (Folder / folder).string() + "/\n";
            // The test library is copied under the program's own library name, since that is the
            // name searched for.
            if (library == "probe")
                fs::copy_file(std::string(KR_BINARY_DIR) + "/bin/PROBES.DLL", Folder / folder / "MERX52S.DLL");
            else if (!library.empty())
                WriteFile(Folder / folder / "MERX52S.DLL", library);
        }
        WriteFile(Folder / "app" / "SchedraS.ini", ini);
    }
    // Runs a fixed job in which only two things vary: the kind, which selects the layout of the
    // request, and the first job parameter, which tells the test library how to behave.
    bool Run(TfrmGeneProbe* form, const char* kind, const char* first) {
        return form->RunJobLocally("J001", "MERX52", "PDF", "C01", "U01", "MERX52S.Class1", kind, "DB01",
                                   VarArrayOf({first, "two"}), 1, "R01");
    }
    // The probe's record of the requests it ran, one line each.
    std::vector<std::string> Requests() {
        std::vector<std::string> lines;
        // When no request was run the file does not exist. The stream then fails to open, the loop
        // ends at once and the list is empty.
        std::ifstream in(Record);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The base comes first, because Path needs the test's folder. The library runs inside this
    // process and finds the file to write through the environment.
    void SetUp() override {
        ServerTest::SetUp();
        Record = Path("probe-requests.txt");
        setenv("KR_PROBE_RECORD", Record.c_str(), 1);
    }
    // The variable is removed while the folder still exists, so tests that follow do not inherit
    // it.
    void TearDown() override {
        unsetenv("KR_PROBE_RECORD");
        ServerTest::TearDown();
    }
    std::string Record;
};

TEST_F(RunLocallyTest, TheLibraryOnTheSecondPathRunsAfterTheFirstFailedItsDownload) {
    WorkPaths({{"first", "not a library"}, {"second", "probe"}});
    // The first download request raises and the second is answered, which takes the search from
    // the first path to the second.
    Services.FileListFailures = 1;
    TfrmGeneProbe* form = Launched();
    EXPECT_TRUE(Run(form, "R", "ok")) << form->MessageTexts();
    // One request for each path, with the file name in lower case.
    EXPECT_EQ(Services.FileListCalls, (std::vector<AnsiString>{"merx52s.dll", "merx52s.dll"}));
    ASSERT_EQ(Requests().size(), 1u);
    // The number in front matches the count of fields behind it: 12 here and 7 in the batch line
    // below. The array of job parameters counts as one field.
    EXPECT_EQ(Requests()[0], "12|J001|PDF|C01|U01|DB01|[ok,two]|1|R|R01|7|0|936");
    EXPECT_EQ(form->MessageTexts(), "") << "an empty error text empties the logs";

    // Clearing the list also makes the next request fail again, because the stub compares
    // FileListFailures with the length of this list. The second run therefore starts with a
    // failing first request too.
    Services.FileListCalls.clear();
    EXPECT_TRUE(Run(form, "b", "ok")) << form->MessageTexts();
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Requests()[1], "7|J001|C01|U01|[ok,two]|DB01|R01|7") << "the batch layout for kind B in any case";
}

struct TRunCase {
    const char* Name;
    // Passed on as the first job parameter.
    const char* First; // the probe's instruction
    bool Ran;
    bool Recorded; // an error text was recorded
};

class RunOutcomeTest : public RunLocallyTest, public ::testing::WithParamInterface<TRunCase> {};

TEST_P(RunOutcomeTest, FailuresAreRecordedInTheMessageLogs) {
    WorkPaths({{"lib", "probe"}});
    TfrmGeneProbe* form = Launched();
    // The result and the log are checked apart, since they are independent: with "note" the job
    // succeeds and still leaves a text.
    EXPECT_EQ(Run(form, "R", GetParam().First), GetParam().Ran);
    EXPECT_EQ(!form->MessageTexts().empty(), GetParam().Recorded) << form->MessageTexts();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunOutcomeTest,
                         ::testing::Values(TRunCase{"Succeeds", "ok", true, false},
                                           TRunCase{"SucceedsWithANote", "note", true, true},
                                           TRunCase{"FailsWithAText", "fail", false, true},
                                           TRunCase{"Raises", "raise", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TLocateCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Folders;
    int FileListFailures;
    // The file names expected in the download requests, in order, which shows how many candidates
    // were tried.
    std::vector<AnsiString> Asked;
};

class LocateTest : public RunLocallyTest, public ::testing::WithParamInterface<TLocateCase> {};

// Without a usable library the run fails before anything is loaded; the package folder whose
// name holds "S_PKG" is the one tried last.
TEST_P(LocateTest, NoLibraryNoRun) {
    WorkPaths(GetParam().Folders);
    // Set before the run, as the stub counts the requests from the first one.
    Services.FileListFailures = GetParam().FileListFailures;
    TfrmGeneProbe* form = Launched();
    EXPECT_FALSE(Run(form, "R", "ok"));
    EXPECT_EQ(Services.FileListCalls, GetParam().Asked);
    // The library writes a line for each request it runs, so an empty record means that none was
    // reached.
    EXPECT_TRUE(Requests().empty());
}

// Nine failures are more than the search can use up. Two folders then lead to three requests, so
// one more candidate is tried after both paths have failed. In the last case the download passes,
// but the file is plain text and cannot be loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocateTest,
    ::testing::Values(
        // Nothing on either path: the S_PKG folder's candidate passes the download step, then
        // cannot be loaded.
        TLocateCase{"NoFileAnywhere", {{"a", ""}, {"b_s_pkg", ""}}, 0, {"merx52s.dll"}},
        TLocateCase{"EveryDownloadFails", {{"a", "probe"}, {"b", "probe"}}, 9,
                    {"merx52s.dll", "merx52s.dll", "merx52s.dll"}},
        TLocateCase{"NotALibrary", {{"a", "not a library"}}, 0, {"merx52s.dll"}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
