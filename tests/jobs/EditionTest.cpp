// The rows of the edition table that no host reaches through the controller, checked on the
// classes the MERX52 window is made of: the job-options window launched against the demo
// installation's work-center manager and an application server over loopback, the hook table of
// the generic job form, and the routines and configuration classes the window uses.
#include <cstring>
#include <fstream>
#include <map>

#include "Edition.h"
#include "jobs/Notify.h"
#include "jobs/WebService.h"
#include "lang/CodeConverter.h"
#include "platform/db/DBClient.h"
#include "runtime/Common90.h"
#include "runtime/Common90.h"
#include "tests/jobs/JobOptTest.h"
#include "tests/plugin/EditionTable.h"

namespace {

// These are templates so that a member the class lacks makes the concept false; naming it directly
// in a test would stop the build in the edition without it.
template <class T>
concept HasPrepareDataSets = requires { &T::PrepareDataSets; };
template <class T>
concept HasCheckByValidator = requires { &T::CheckByValidator; };
template <class T>
concept HasCounterCall = requires { &T::CounterCall; };
template <class T>
concept HasUIToNative = requires(const T& converter, const Variant& value) { converter.UIToNative(value); };
// The free functions are named with <T> to make the call depend on the parameter, so a call that
// cannot be formed gives false. The tests instantiate these with void.
template <class T>
concept HasWebServiceCall = requires { WebServiceCall<T>(AnsiString(), AnsiString(), AnsiString()); };
template <class T>
concept HasLoadWebAnswer = requires { LoadWebAnswer<T>(AnsiString()); };
template <class T>
concept HasAttributeText = requires { GetAttributeText<T>(TXMLNode(), AnsiString()); };
template <class T>
concept HasRecipientDialog = requires { ShowRecipientDialog<T>(nullptr, AnsiString(), AnsiString(), AnsiString()); };
template <class T>
concept HasStrToFloatDef = requires { StrToFloatDef<T>(AnsiString(), 0.0); };
template <class T>
concept HasGetLongTempPath = requires { GetLongTempPath<T>(); };

// The slot of a virtual member in its class's table, from the pointer to it: under the Itanium
// ABI such a pointer holds one more than the slot's byte offset.
template <class PMF> std::ptrdiff_t Slot(PMF member) {
    // The pointer is two words: the first identifies the function, the second adjusts the object
    // address and is ignored here. Copying the bytes avoids an invalid cast.
    std::ptrdiff_t raw[2];
    static_assert(sizeof member == sizeof raw);
    std::memcpy(raw, &member, sizeof raw);
    EXPECT_EQ(raw[0] & 1, 1) << "not a virtual member";
    // With 8-byte pointers a first word of 41 gives (41 - 1) / 8 = slot 5. The odd low bit checked
    // above is what tells a virtual member from a plain function address.
    return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// A program window with a client data set of its own, there before the window's creation handler.
class TfrmDataSetProbe : public TfrmOptProbe {
public:
    explicit TfrmDataSetProbe(TComponent* owner) : TfrmOptProbe(owner) {
        Data = NewComponent<TClientDataSet>(this);
        Label = NewComponent<TStringField>(this);
        Label->SetFieldName("LABEL");
        Label->SetDisplayLabel("label");
        Label->SetDataSet(Data);
    }
    TClientDataSet* Data = nullptr;
    TStringField* Label = nullptr;
};

// Binary mode keeps the line ends, so the text can later be written back byte for byte. A file
// that cannot be opened yields an empty string.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each method holds the expectations of one check for both editions, with KrEdition90 choosing the
// expected side. A method runs only through its entry in ClassChecks, which is also why they are
// public.
class EditionClassTest : public TJobOptTest, public ::testing::WithParamInterface<const TEditionRow*> {
public:
    void HookTable() {
        EXPECT_EQ(HasPrepareDataSets<TfrmBaseGene>, KrEdition90);
        // Slots are measured from ArrangeSystemPage, so virtual members inherited ahead of it do
        // not affect the numbers. In the 9.0 edition one more hook sits at distance 6:
        // RunJobLocally stays at 5, LoadEnvironment moves from 6 to 7, and AfterSchemeValue from
        // 23 to 24.
        const std::ptrdiff_t first = Slot(&TfrmBaseGene::ArrangeSystemPage);
        EXPECT_EQ(Slot(&TfrmBaseGene::RunJobLocally) - first, 5) << "the hooks before it keep their slots";
        EXPECT_EQ(Slot(&TfrmBaseGene::LoadEnvironment) - first, KrEdition90 ? 7 : 6);
        EXPECT_EQ(Slot(&TfrmBaseGene::AfterSchemeValue) - first, KrEdition90 ? 24 : 23);
        // What the hook does when the window is created: text handlers for the data set's texts.
        TOwned<TfrmDataSetProbe> form(NewComponent<TfrmDataSetProbe>(nullptr));
        EXPECT_EQ(form->Label->OnGetText().Assigned(), KrEdition90);
        EXPECT_EQ(form->Label->OnSetText().Assigned(), KrEdition90);
        EXPECT_EQ(form->Label->DisplayLabel(), "label");
    }
    void RecordErrorWhileCancelFocused() {
        TfrmOptProbe* form = Launched();
        form->RecordError("");
        form->btnCancel->SetFocus();
        // The outcome below depends on Cancel having the focus, so the check stops here if the
        // focus did not move.
        ASSERT_EQ(form->ActiveControl(), form->btnCancel);
        form->RecordError("lost on the way out");
        // The 9.0 edition drops an error raised while Cancel has the focus; the other keeps its
        // text and code. The match is exact, so the window must hold no earlier message here.
        EXPECT_EQ(form->MessageTexts(), KrEdition90 ? "" : "lost on the way out; ");
        EXPECT_EQ(form->MessageCodes(), KrEdition90 ? "" : "E;-1; ");
        // Elsewhere both editions record it.
        form->btnOk->SetFocus();
        form->RecordError("recorded");
        // This searches instead of comparing whole texts, because outside 9.0 the earlier message
        // is still in front of this one.
        EXPECT_NE(form->MessageTexts().find("recorded; "), AnsiString::npos);
    }
    void ItemCategoryCaptions() {
        TfrmOptProbe* form = Launched();
        // An edition without this caption answers with an empty string, not an error.
        EXPECT_EQ(form->SysInfo("SYS010"), KrEdition90 ? Gb(u"商品分类方式四") : AnsiString());
        EXPECT_EQ(form->SysInfo("sys007"), Gb(u"商品大类")) << "a value of the company wins in both";
    }
    void ValidatorAndCounterCalls() {
        // Both values are fixed at compile time, so no window needs to be launched.
        EXPECT_EQ(HasCheckByValidator<TfrmBaseGene>, KrEdition90);
        EXPECT_EQ(HasCounterCall<TfrmBaseGene>, KrEdition90);
    }
    void WebServiceCalls() {
        EXPECT_EQ(HasWebServiceCall<void>, KrEdition90);
        EXPECT_EQ(HasLoadWebAnswer<void>, KrEdition90);
        EXPECT_EQ(HasAttributeText<void>, KrEdition90);
        EXPECT_EQ(HasRecipientDialog<void>, KrEdition90);
    }
    void UIToNative() { EXPECT_EQ(HasUIToNative<TCodeConverter>, KrEdition90); }
    void Configuration() {
        const std::string client = TSchedraIniC().ClientPath() + "SchedraC.ini";
        const std::string server = TSchedraIniS().ServerPath() + "SchedraS.ini";
        const std::string clientText = ReadFile(client), serverText = ReadFile(server);
        const size_t dbe = serverText.find("[DBE Setting]");
        // Stops before anything is written, so a server file without this section leaves both
        // files untouched.
        ASSERT_NE(dbe, std::string::npos);
        // Position just after the section's header line. Keys inserted there belong to [DBE
        // Setting] whatever sections follow, whereas text appended at the end would fall into the
        // last section.
        const size_t afterDbe = serverText.find('\n', dbe) + 1;
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the configuration objects are made. The leading line break keeps the new section
        // header off an unfinished last line.
        std::ofstream(client, std::ios::binary)
            << clientText << "\r\n[UserDefine]\r\nCreateGifBeforeSendEF=N\r\n\r\n[TaskMessageCenter Setting]\r\n"
            << "AutoCheckNewMsg=0\r\nCheckInterval=15\r\nPopupMsg=0\r\nLoginCheck=1\r\n";
        std::ofstream(server, std::ios::binary)
            << serverText.substr(0, afterDbe) << "SystemControlAddress=control-one\r\n"
            << "OtherSystemControlAddress=control-two\r\n" << serverText.substr(afterDbe);
        // Both objects must be constructed while the extended files are in place. The getters are
        // called only after the originals are back, so the 9.0 expectations hold only if the
        // constructors already took the values in.
        const TSchedraIniC c;
        const TSchedraIniS s;
        // The original texts go back before any comparison, so a failed expectation does not leave
        // altered files for other tests.
        std::ofstream(client, std::ios::binary) << clientText;
        std::ofstream(server, std::ios::binary) << serverText;
        const std::vector<std::pair<AnsiString, AnsiString>> read{
            {c.CreateGifBeforeSendEF(), "N"}, {c.AutoCheckNewMsg(), "0"},          {c.CheckInterval(), "15"},
            {c.PopupMsg(), "0"},              {c.LoginCheck(), "1"},               {s.SystemControlAddress(), "control-one"},
            {s.OtherSystemControlAddress(), "control-two"}};
        // Outside 9.0 every one of these getters is expected to return an empty string even though
        // the key is present in the file. In 9.0, CheckInterval, for example, must give "15".
        for (const auto& [value, written] : read) EXPECT_EQ(value, KrEdition90 ? written : AnsiString());
        EXPECT_EQ(c.ErrorCode(), "") << "the rest of the client configuration reads as before";
        EXPECT_EQ(s.ErrorCode(), "");
    }
    void CommonRoutines() {
        EXPECT_EQ(HasStrToFloatDef<void>, KrEdition90);
        EXPECT_EQ(HasGetLongTempPath<void>, KrEdition90);
    }
};

// The names tie the rows of the edition table to methods by plain text, so renaming a check means
// changing both places; the compiler does not notice a mismatch.
const TEditionChecks<EditionClassTest> ClassChecks{
    {"HookTable", &EditionClassTest::HookTable},
    {"RecordErrorWhileCancelFocused", &EditionClassTest::RecordErrorWhileCancelFocused},
    {"ItemCategoryCaptions", &EditionClassTest::ItemCategoryCaptions},
    {"ValidatorAndCounterCalls", &EditionClassTest::ValidatorAndCounterCalls},
    {"WebServiceCalls", &EditionClassTest::WebServiceCalls},
    {"UIToNative", &EditionClassTest::UIToNative},
    {"Configuration", &EditionClassTest::Configuration},
    {"CommonRoutines", &EditionClassTest::CommonRoutines},
};

// One body serves all rows: each instance receives its row as the parameter and passes it on with
// the fixture and the table of methods.
TEST_P(EditionClassTest, Row) {
    CheckEditionRow(*this, ClassChecks, *GetParam());
}

// The row's Id becomes the test name, so Ids must be unique, non-empty and made of characters
// GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Editions, EditionClassTest, ::testing::ValuesIn(EditionRowsOf(TWhere::Class)),
                         [](const auto& info) { return std::string(info.param->Id); });

// Needs neither the fixture nor a row, so it runs once and compares the table of methods with the
// class rows as a whole.
TEST(EditionTable, EveryCheckHereBelongsToAClassRow) {
    ExpectChecksMatchRows(ClassChecks, TWhere::Class);
}

} // namespace
