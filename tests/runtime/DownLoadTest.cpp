/*
 * Checks how a local library is brought up to date from a server's zip. UpdateFromFileInfo takes
 * the stamp, folder and hash from the server's answer; DownloadNewFile compares the stamp with the
 * local file, fetches the zip, unpacks it and, if dialogs are allowed, offers a retry after a
 * failure. The tests look at four traces: the result, the error text, the content of the local
 * file ("old" or "new") and the alert log. Registry, clock and dialogs are replaced by the
 * fixture, so their state has to be reset around each test.
 */
#include "runtime/DownLoad.h"

#include <zip.h>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "runtime/AlertLog.h"
#include "tests/platform/net/TinyHttpServer.h"
#include "tests/ScratchTest.h"

namespace {

const char* const Newer = "20990101000000"; // later than any local file: a download is due
const char* const Older = "20000101000000"; // earlier: the local file is current
const char* const NewSha256 = "11507a0e2f5e69d5dfa40a62a1bd7b6ee57e6bcd85c67c9b8431b36fff21c437"; // of "new"

// Returns nothing because the ASSERT macros leave the function with a plain return. A failure here
// is recorded, but the calling test carries on.
void WriteZip(const std::filesystem::path& zipFile, const std::string& entry, const std::string& content) {
    std::filesystem::create_directories(zipFile.parent_path());
    int error = 0;
    zip_t* archive = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The source refers to the bytes of content without owning them; they are read in zip_close,
    // so content must live until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(archive), 0);
}

// Starts a test with an enabled upgrader, an old local library and neither a log nor a fetched
// zip. The server's zip is left out, so a test that does not call ServerZip sees a failing
// download.
class DownLoadTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        SetLogClock([] { return EncodeDate(2024, 3, 5); });
        // The log lies beside the test program, and its name is fixed by the fixed clock. Lines of
        // an earlier test would break the comparisons of the whole file.
        std::filesystem::remove(LogFile());
        EnableUpgrader(Value("GoAhead", "1"));
        Local = Path("client/Lib.dll");
        WriteFile(Local, "old");
        // Some tests take the presence or absence of this zip as proof that a download did or did
        // not happen.
        std::filesystem::remove(std::filesystem::path(GetTempPath()) / "Lib.dll.zip");
        Dialogs()->Reset();
    }
    void TearDown() override {
        // A responder may hold references into the test that set it and must not outlive it.
        Dialogs()->Reset();
        SetLogClock({});
        TScratchTest::TearDown();
    }
    static THeadlessWidgetSet* Dialogs() { return HeadlessWidgetSet(); }
    // Replaces the whole registry, so the values of an earlier call are gone.
    void EnableUpgrader(const std::string& values) { SetRegistry(Key("Software\\TOBR\\Wexbrook", values)); }
    // No client path is registered in these tests, and the log goes to the folder of the running
    // program.
    static std::filesystem::path LogFile() {
        return std::filesystem::path(ExtractFilePath(GetModuleFileName(nullptr))) / "Log" /
               "Alert_KRDownLoadNewFileU_20240305.log";
    }
    static std::string LoggedLine(const std::string& text) {
        return "[2024/03/05 00:00:00:000] " + text + "\r\n";
    }
    // The server's zip of the library under the lower-case name, the entry as the library is called,
    // beside a decoy under the local file's spelling that only a name not lower-cased would find.
    void ServerZip(const std::string& content, const std::filesystem::path& folder = {}) {
        // Without a folder the zips go where ServerFolder points.
        const std::filesystem::path at = folder.empty() ? Folder / "Server" / "Pkg" : folder;
        WriteZip(at / "lib.dll.zip", "Lib.dll", content);
        WriteZip(at / "Lib.dll.zip", "Lib.dll", "decoy");
    }
    AnsiString ServerFolder() const { return Path("Server/Pkg/"); }

    AnsiString Local;
    // Starts with a text, so that a success must be seen to clear it.
    AnsiString Error = "stale";
};

TEST_F(DownLoadTest, UpdatesAStaleFileFromTheServerFolder) {
    ServerZip("new");
    EXPECT_TRUE(DownloadNewFile(Newer, ServerFolder(), Local, false, Error));
    EXPECT_EQ(Error, "");
    EXPECT_EQ(ReadFile(Local), "new");
    // The zip stays in the temporary folder under the local file's own spelling.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GetTempPath()) / "Lib.dll.zip"));
    // A successful update leaves no line in the log.
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(DownLoadTest, RemoteNameIsLowerCaseEvenForAFolderWithoutDelimiter) {
    ServerZip("new");
    AnsiString folder = ServerFolder();
    // Both the missing closing slash and the blanks around the folder have to be made good before
    // the zip's name is appended.
    folder.pop_back();
    EXPECT_TRUE(DownloadNewFile(Newer, "  " + folder + "  ", Local, false, Error)) << Error;
    EXPECT_EQ(ReadFile(Local), "new");
}

TEST_F(DownLoadTest, AnswerWithoutAPathNamesTheLowerCaseZipAlone) {
    ServerZip("new", Folder / "cwd");
    const std::filesystem::path previous = std::filesystem::current_path();
    // Without a path the zip's name is relative and is looked up in the current directory.
    // ServerZip has created that folder just before. The directory belongs to the whole process,
    // so it is put back before the results are checked.
    std::filesystem::current_path(Folder / "cwd");
    const bool done = UpdateFromFileInfo("<Modify>" + AnsiString(Newer) + "</Modify>", Local, false, Error);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(done) << Error;
    EXPECT_EQ(ReadFile(Local), "new");
}

TEST_F(DownLoadTest, CurrentFileIsLeftAlone) {
    ServerZip("new");
    // Having nothing to do counts as success; the missing zip shows that the stamp was compared
    // before the fetch.
    EXPECT_TRUE(DownloadNewFile(Older, ServerFolder(), Local, false, Error));
    EXPECT_EQ(ReadFile(Local), "old");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GetTempPath()) / "Lib.dll.zip"));
}

TEST_F(DownLoadTest, GoAheadSwitchesTheUpdate) {
    // Only a string value that is "1" after trimming enables the update. A number or binary value
    // disables it even if it stands for 1, and the wrong type is logged, whereas a missing value
    // is not.
    const struct {
        std::string Values;
        bool Enabled;
        bool Logged; // a value of the wrong type says so in the log
    } cases[] = {
        {Value("GoAhead", " 1 "), true, false},
        {Value("GoAhead", "1"), true, false},
        {Value("GoAhead", "2"), false, false},
        {Value("GoAhead", ""), false, false},
        {"\"GoAhead\"=dword:00000001\r\n", false, true},
        {"\"GoAhead\"=hex:31,00\r\n", false, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // Without this, the line logged for a wrong type would still be there in the rows that
        // expect no log.
        std::filesystem::remove(LogFile());
        EnableUpgrader(c.Values);
        EXPECT_EQ(IsUpgraderEnabled(), c.Enabled) << c.Values;
        ServerZip("new");
        WriteFile(Local, "old");
        // A disabled update also counts as success, so the file's content has to tell whether
        // anything was done.
        EXPECT_TRUE(DownloadNewFile(Newer, ServerFolder(), Local, false, Error));
        EXPECT_EQ(ReadFile(Local), c.Enabled ? "new" : "old") << c.Values;
        if (c.Logged) {
            const std::string log = ReadFile(LogFile());
            EXPECT_EQ(log.rfind("[2024/03/05 00:00:00:000] Read Upgrader Registry Error: ", 0), 0u) << log;
            EXPECT_NE(log.find("GoAhead"), std::string::npos) << log;
        } else {
            EXPECT_FALSE(std::filesystem::exists(LogFile())) << c.Values;
        }
    }
}

TEST_F(DownLoadTest, MissingUpgraderKeyIsLoggedAndSkipsTheUpdate) {
    SetRegistry("");
    ServerZip("new");
    EXPECT_FALSE(IsUpgraderEnabled());
    EXPECT_TRUE(DownloadNewFile(Newer, ServerFolder(), Local, false, Error));
    EXPECT_EQ(ReadFile(Local), "old");
    // Two lines, because DownloadNewFile asks for the switch again after the direct call above.
    EXPECT_EQ(ReadFile(LogFile()), LoggedLine("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH") +
                                       LoggedLine("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH"));
}

TEST_F(DownLoadTest, FailedDownloadWithoutDialogFailsAtOnce) {
    // No zip was put on the server, so the fetch itself fails.
    EXPECT_FALSE(DownloadNewFile(Newer, ServerFolder(), Local, false, Error));
    // rfind with position 0 tests for a prefix; what follows is the reason, whose wording is left
    // open.
    EXPECT_EQ(Error.rfind("DownLoad new file[" + Local + "] failed. ", 0), 0u) << Error;
    EXPECT_GT(Error.size(), ("DownLoad new file[" + Local + "] failed. ").size()); // the library's reason
    EXPECT_EQ(ReadFile(Local), "old");
    // The log and the caller get the same text.
    EXPECT_EQ(ReadFile(LogFile()), LoggedLine(Error));
}

TEST_F(DownLoadTest, FailedUnzipWithoutDialogFailsAtOnce) {
    // The fetch succeeds here and unpacking fails, which has a message of its own. The local file
    // must survive it.
    WriteFile(Folder / "Server" / "Pkg" / "lib.dll.zip", "not a zip");
    EXPECT_FALSE(DownloadNewFile(Newer, ServerFolder(), Local, false, Error));
    EXPECT_EQ(Error.rfind("Unzip new file[" + Local + "] failed. ", 0), 0u) << Error;
    EXPECT_EQ(ReadFile(Local), "old");
    EXPECT_EQ(ReadFile(LogFile()), LoggedLine(Error));
}

TEST_F(DownLoadTest, NetworkFilesAreNotUpdated) {
    // Both ways of writing a network path are refused, and the message quotes the path as it was
    // given.
    for (const AnsiString& file :
         {AnsiString("//server/share/Lib.dll"), AnsiString("\\\\server\\share\\Lib.dll")}) {
        EXPECT_FALSE(DownloadNewFile(Newer, ServerFolder(), file, false, Error));
        EXPECT_EQ(Error, "Net File can't update![" + file + "]");
    }
    EXPECT_EQ(ReadFile(LogFile()), LoggedLine("Net File can't update![//server/share/Lib.dll]") +
                                       LoggedLine("Net File can't update![\\\\server\\share\\Lib.dll]"));
}

TEST_F(DownLoadTest, RetryAnsweredInTheDialogDownloadsAgain) {
    // The responder runs while the dialog is up, between the first attempt and the second, which
    // therefore finds the zip.
    Dialogs()->SetResponder([&](TCustomForm&) {
        ServerZip("new"); // the server's copy appears before the retry
        return mrRetry;
    });
    EXPECT_TRUE(DownloadNewFile(Newer, ServerFolder(), Local, true, Error));
    EXPECT_EQ(Error, "");
    EXPECT_EQ(ReadFile(Local), "new");
    const auto& shown = Dialogs()->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].IsMessageDialog);
    EXPECT_EQ(shown[0].Text.rfind("DownLoad new file[" + Local + "] failed. ", 0), 0u) << shown[0].Text;
    EXPECT_EQ(shown[0].DlgType, mtError);
    std::vector<AnsiString> buttons;
    for (const TShownButton& b : shown[0].Buttons)
        buttons.push_back(b.Name);
    EXPECT_EQ(buttons, (std::vector<AnsiString>{"Abort", "Retry"}));
    // A failure mended by a retry is not logged.
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(DownLoadTest, AbortInTheDialogFails) {
    // The two attempts fail alike: the first answer asks for another try, the second gives up.
    // Only the final failure reaches Error and the log, as one line.
    Dialogs()->PushAnswer(mrRetry);
    Dialogs()->PushAnswer(mrAbort);
    EXPECT_FALSE(DownloadNewFile(Newer, ServerFolder(), Local, true, Error));
    const auto& shown = Dialogs()->Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, shown[1].Text);
    EXPECT_EQ(Error, shown[1].Text);
    EXPECT_EQ(ReadFile(Local), "old");
    EXPECT_EQ(ReadFile(LogFile()), LoggedLine(Error));
}

TEST_F(DownLoadTest, UnzipFailureOffersRetryToo) {
    WriteFile(Folder / "Server" / "Pkg" / "lib.dll.zip", "not a zip");
    // mrCancel, which is not among the buttons offered, ends the attempts as Abort does.
    Dialogs()->PushAnswer(mrCancel);
    EXPECT_FALSE(DownloadNewFile(Newer, ServerFolder(), Local, true, Error));
    ASSERT_EQ(Dialogs()->Shown().size(), 1u);
    EXPECT_EQ(Dialogs()->Shown()[0].Text.rfind("Unzip new file[" + Local + "] failed. ", 0), 0u);
    EXPECT_EQ(Error, Dialogs()->Shown()[0].Text);
}

TEST_F(DownLoadTest, UpdateFromFileInfoReadsEitherNotation) {
    ServerZip("new");
    const AnsiString folder = ServerFolder();
    // The same facts once in tags and once as quoted assignments. The local file is set back to
    // "old" in each round, or the second would pass without an update.
    for (const AnsiString& info :
         {"<File><Modify>" + AnsiString(Newer) + "</Modify><Path>" + folder + "Lib.dll</Path></File>",
          "Name = 'Lib.dll' Modify = '" + AnsiString(Newer) + "' Path = '" + folder + "Lib.dll'"}) {
        WriteFile(Local, "old");
        EXPECT_TRUE(UpdateFromFileInfo(info, Local, false, Error)) << info << " " << Error;
        EXPECT_EQ(ReadFile(Local), "new") << info;
    }
}

TEST_F(DownLoadTest, NamedHashRefusesAnotherLibrary) {
    ServerZip("new");
    // The digest named here is not that of the library in the zip.
    const AnsiString info = "<Modify>" + AnsiString(Newer) + "</Modify><Path>" + ServerFolder() +
                            "Lib.dll</Path><SHA256>" + AnsiString(64, '0') + "</SHA256>";
    EXPECT_FALSE(UpdateFromFileInfo(info, Local, false, Error));
    // A mismatch is reported as a failed download, not as a failed unzip, and the local library is
    // not replaced.
    EXPECT_EQ(Error.rfind("DownLoad new file[" + Local + "] failed. ", 0), 0u) << Error;
    EXPECT_EQ(ReadFile(Local), "old");
}

// The whole round trip over HTTP: the first fetch fails, Retry in the dialog fetches again, the named
// SHA-256 is checked and the zip unpacked.
TEST_F(DownLoadTest, UpdatesOverHttpWithRetry) {
    WriteZip(Folder / "served.zip", "Lib.dll", "new");
    const std::string zip = ReadFile(Folder / "served.zip");
    // Declared before the server, like zip, because the handler refers to both; locals are
    // destroyed in reverse order, so the server goes first.
    int fetches = 0;
    TTinyHttpServer server([&](const THttpRequestSeen& request, TTinyHttpServer::TConnection& connection) {
        // The counter moves only for the expected target, since && stops at the first false. The
        // first such request sees 0 and gets the 404, the second sees 1 and gets the zip.
        const bool available = request.Target == "/pkg/lib.dll.zip" && fetches++ > 0;
        connection.Send(available ? TTinyHttpServer::Answer(200, "OK", zip)
                                  : TTinyHttpServer::Answer(404, "Not Found", "missing"));
    });
    Dialogs()->PushAnswer(mrRetry);
    // The address is given as /Pkg/Lib.dll but requested as /pkg/lib.dll.zip: over HTTP the folder
    // is lower-cased too, while a folder on disk keeps its spelling.
    const AnsiString info = "<Modify>" + AnsiString(Newer) + "</Modify><Path>" + server.Url("/Pkg/Lib.dll") +
                            "</Path><SHA256>" + NewSha256 + "</SHA256>";

    EXPECT_TRUE(UpdateFromFileInfo(info, Local, true, Error)) << Error;
    EXPECT_EQ(Error, "");
    EXPECT_EQ(ReadFile(Local), "new");
    const auto requests = server.Requests();
    // One request per attempt; the fetch does not repeat itself without being asked.
    ASSERT_EQ(requests.size(), 2u);
    for (const THttpRequestSeen& request : requests)
        EXPECT_EQ(request.Method + " " + request.Target, "GET /pkg/lib.dll.zip");
    ASSERT_EQ(Dialogs()->Shown().size(), 1u);
    const AnsiString& text = Dialogs()->Shown()[0].Text;
    EXPECT_EQ(
        text.rfind("DownLoad new file[" + Local + "] failed. Cannot fetch " + server.Url("/pkg/lib.dll.zip"),
                   0),
        0u)
        << text;
    // The server's status has to reach the user as part of the reason.
    EXPECT_NE(text.find("404"), AnsiString::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

// Needs no fixture, as only texts are parsed.
TEST(ParseFileInfoTest, Notations) {
    const struct {
        const char* Info;
        // A closed tag wins over the quoted form, so the row with both gives "1". A tag that is
        // never closed is passed over and the quoted value "2" counts. A quote left open gives the
        // empty text.
        const char* Stamp;
        // The path up to and including its last "/", "\" or ":", so "D:Lib.dll" gives "D:". A bare
        // file name has no folder.
        const char* Folder;
        const char* Sha256;
    } cases[] = {
        {"<Modify>20240305102030</Modify><Path>/srv/S_PKG/Lib.dll</Path>", "20240305102030", "/srv/S_PKG/",
         ""},
        {"Modify = '20240305102030', Path = '/srv/S_PKG/Lib.dll'", "20240305102030", "/srv/S_PKG/", ""},
        {"<Modify>1</Modify> Modify = '2'", "1", "", ""},
        {"<Modify>1 Modify = '2'", "2", "", ""},
        {"<Path>D:\\Svr\\S_PKG\\Lib.dll</Path>", "", "D:\\Svr\\S_PKG\\", ""},
        {"<Path>D:Lib.dll</Path>", "", "D:", ""},
        {"<Path>Lib.dll</Path>", "", "", ""},
        {"<Path>http://host/pkg/Lib.dll</Path>", "", "http://host/pkg/", ""},
        {"<SHA256>abc</SHA256>", "", "", "abc"},
        {"SHA256 = 'def'", "", "", "def"},
        {"", "", "", ""},
        {"Modify = '", "", "", ""},
    };
    for (const auto& c : cases) {
        const TFileInfo info = ParseFileInfo(c.Info);
        EXPECT_EQ(info.Stamp, c.Stamp) << c.Info;
        EXPECT_EQ(info.Folder, c.Folder) << c.Info;
        EXPECT_EQ(info.Sha256, c.Sha256) << c.Info;
    }
}

} // namespace
