/*
 * Tests KRDownLoad.dll through its exported C functions, the way the plug-in calls them: compare a
 * stamp with a local file, fetch a zip, unpack it. Small wrappers look up each export by name and
 * turn its out-parameters into a TResult. The fixture gives each test an empty scratch folder, in
 * which the tests lay out server, local and target folders, build zips with libzip or start a
 * local HTTP server. After a call they check the result, the wording of the error and the folder
 * listing, so a leftover temporary file or a half-finished change also fails the test.
 */
#include "suite/libs/krdownload/KRDownLoad.h"
#include "platform/win/CodePage.h"
#include "tests/platform/net/TinyHttpServer.h"
#include "tests/suite/libs/Library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The static is built on the first call and then shared by all tests, so the library is loaded
// once per process. SetUp checks Loaded() before a test body looks up an export.
const TLibrary& KRDownLoad() {
    static const TLibrary library("KRDownLoad.dll");
    return library;
}

// The call shapes the plug-in uses, with its constant arguments.
int Compare(const std::string& stamp, const fs::path& local) {
    // decltype takes the function's type from the header, so a changed signature there breaks the
    // build here, while the name string is resolved only at run time.
    return KRDownLoad().Export<decltype(CompareFileToDown)>("CompareFileToDown")(stamp.c_str(),
                                                                                 local.c_str());
}

// Ok is the export's int result, nonzero for success. The numbers start at -1 so that a test
// expecting 0 proves the library wrote it. UnZip has no status parameter, so its Status stays -1.
struct TResult {
    int Ok;
    int32_t Size = -1;
    int32_t Status = -1;
    std::string Error;
};

// An empty sha256 asks for no content check. timeOut travels as text, as the export expects it.
TResult DownLoad(const std::string& remote, const fs::path& local, const std::string& sha256 = "",
                 const char* timeOut = "60") {
    // Starts as an empty string, so copying it into r.Error is well defined even if the call
    // leaves the buffer alone.
    char error[KRDOWNLOAD_ERROR_SIZE] = "";
    TResult r{};
    r.Ok = KRDownLoad().Export<decltype(KRDownLoadFileEx)>("KRDownLoadFileEx")(
        0, sha256.c_str(), "TOBR", timeOut, remote.c_str(), local.c_str(), &r.Size, error, &r.Status, 0);
    r.Error = error;
    return r;
}

TResult UnZip(const fs::path& zip, const fs::path& folder) {
    char error[KRDOWNLOAD_ERROR_SIZE] = "";
    TResult r{};
    r.Ok = KRDownLoad().Export<decltype(UnZipFilesOrDir)>("UnZipFilesOrDir")(zip.c_str(), folder.c_str(),
                                                                             error, &r.Size);
    r.Error = error;
    return r;
}

// The temporary stream is closed at the end of its statement, so a caller may set the file's times
// right afterwards without a late flush changing them again. Existing content is replaced.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the paths of files and folders at any depth, relative to the folder. The iterator does
// not enter linked folders, so a link shows up as a single name. A missing folder throws and fails
// the test.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// One entry for MakeZip. A Name ending in '/' makes a folder entry, and Content is then ignored.
struct TZipEntry {
    std::string Name;
    std::string Content;
    mode_t UnixMode = 0; // 0: as libzip writes it
};

// Must return void, because the ASSERT macros leave the enclosing function with a plain return.
// Two entries with exactly the same name fail at the add, since no overwrite flag is given; the
// tests for duplicates therefore use different spellings.
void MakeZip(const fs::path& path, const std::vector<TZipEntry>& entries) {
    fs::create_directories(path.parent_path());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const TZipEntry& e : entries) {
        zip_int64_t index;
        if (e.Name.ends_with('/')) {
            // ZIP_FL_ENC_RAW is meant to keep the name's bytes as given, which matters for the
            // code page cases, whose names are not valid UTF-8.
            index = zip_dir_add(archive, e.Name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The last argument 0 leaves the buffer with the caller. libzip reads it only in
            // zip_close, so entries has to stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, e.Content.data(), e.Content.size(), 0);
            index = zip_file_add(archive, e.Name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << e.Name << ": " << zip_strerror(archive);
        if (e.UnixMode) {
            // For Unix entries the upper 16 bits of the external attributes hold the file mode:
            // S_IFREG | 0644 is 0x81A4 and is stored as 0x81A40000. This is how a test marks an
            // entry as a link or a fifo.
            ASSERT_EQ(zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, e.UnixMode << 16),
                      0);
        }
    }
    // The archive is written to disk here; before this call there is nothing for the library to
    // read.
    ASSERT_EQ(zip_close(archive), 0);
}

class KRDownLoadTest : public ::testing::Test {
protected:
    // Proxy settings inherited from the environment could send the requests for the local test
    // server elsewhere, so they are dropped before the first test of each suite.
    static void SetUpTestSuite() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no export is looked up in a library
        // that did not load.
        ASSERT_TRUE(KRDownLoad().Loaded()) << dlerror();
        // The name of a parameterised test contains a slash, for example
        // ComparesWithTheLocalModificationTime/ServerNewer, so Dir can be nested;
        // create_directories makes both levels. Removing it first clears what an interrupted run
        // left behind.
        Dir = fs::temp_directory_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    fs::path Dir;
};

// ---- CompareFileToDown

struct TStampCase {
    const char* Name;
    const char* Stamp;
    int Expected;
};

// The fixtures for parameterised tests add only the parameter type, and so inherit the scratch
// folder and the load check.
class KRDownLoadStamp : public KRDownLoadTest, public ::testing::WithParamInterface<TStampCase> {};

TEST_P(KRDownLoadStamp, ComparesWithTheLocalModificationTime) {
    const fs::path local = Dir / "MERX52S.DLL";
    WriteFile(local, "old");
    // The second element is the modification time. Its half second catches rounding: if 30.5 were
    // rounded up to 31, the stamp ending in 31 would no longer be newer and ServerNewer would get
    // 0 instead of 1.
    const timespec times[2] = {{1709634030, 0}, {1709634030, 500000000}}; // 2024-03-05 10:20:30.5 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, local.c_str(), times, 0), 0);
    EXPECT_EQ(Compare(GetParam().Stamp, local), GetParam().Expected);
}

// A valid stamp is 14 digits, year to second, and only a later one gives 1. Malformed stamps give
// 0 when the local file exists. Month 13, February 30 and hour 24 would sort after the file's time
// as plain text, so their 0 shows that the fields are checked and not just compared as strings.
INSTANTIATE_TEST_SUITE_P(Stamps, KRDownLoadStamp,
                         ::testing::Values(TStampCase{"ServerNewer", "20240305102031", 1},
                                           TStampCase{"ServerOlder", "20240305102029", 0},
                                           TStampCase{"Equal", "20240305102030", 0},
                                           TStampCase{"NextYear", "20250101000000", 1},
                                           TStampCase{"Empty", "", 0},
                                           TStampCase{"TooShort", "2024030510203", 0},
                                           TStampCase{"NotDigits", "2024-03-05 10:20", 0},
                                           TStampCase{"Month13", "20241305102030", 0},
                                           TStampCase{"February30", "20250230102030", 0},
                                           TStampCase{"Hour24", "20240305242030", 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Without a local file the answer is 1 whatever the stamp says. The same malformed text would give
// 0 if the file existed.
TEST_F(KRDownLoadTest, MissingLocalFileNeedsADownload) {
    EXPECT_EQ(Compare("20240305102030", Dir / "MERX52S.DLL"), 1);
    EXPECT_EQ(Compare("malformed", Dir / "MERX52S.DLL"), 1);
}

// ---- KRDownLoadFileEx from a folder

TEST_F(KRDownLoadTest, CopiesFromAFolderFindingTheNameWithoutRegardToCase) {
    // The folders as well as the file are stored with capitals and requested in lower case, so
    // each part of the path has to be matched without regard to case.
    WriteFile(Dir / "Server/Update/MERX52S.DLL.zip", "zip bytes");
    const fs::path local = Dir / "local/MERX52S.DLL.zip";
    fs::create_directories(local.parent_path());
    const TResult r = DownLoad((Dir / "server/update/merx52s.dll.zip").string(), local);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(ReadFile(local), "zip bytes");
    EXPECT_EQ(r.Size, 9);
    EXPECT_EQ(r.Status, 0);
    // Only the final name may remain in the folder, with the spelling of the local path and not
    // that of the request.
    EXPECT_EQ(Listing(local.parent_path()), std::set<std::string>{"MERX52S.DLL.zip"});
}

TEST_F(KRDownLoadTest, MissingRemoteFileFailsAndKeepsTheLocalZip) {
    const fs::path local = Dir / "MERX52S.DLL.zip";
    WriteFile(local, "previous");
    // The 8 bytes beyond the size the library knows are filled with 'x' and checked at the end, so
    // a write past the buffer shows up.
    char error[KRDOWNLOAD_ERROR_SIZE + 8];
    std::memset(error, 'x', sizeof error);
    int32_t size = -1, status = -1;
    // A name of 300 characters is over the usual limit of 255 for one path component, so the open
    // fails with ENAMETOOLONG. The long path also has to be shortened in the message without
    // losing the reason at its end.
    const std::string remote = (Dir / std::string(300, 'n')).string() + ".zip";
    EXPECT_EQ(KRDownLoad().Export<decltype(KRDownLoadFileEx)>("KRDownLoadFileEx")(
                  0, "", "TOBR", "60", remote.c_str(), local.c_str(), &size, error, &status, 0),
              0);
    // rfind(text, 0) looks only at position 0, so a result of 0 means "starts with". The other
    // tests use the same idiom.
    EXPECT_EQ(std::string(error).rfind("Cannot open", 0), 0u) << error;
    EXPECT_TRUE(std::string(error).ends_with(std::string(std::strerror(ENAMETOOLONG)))) << error;
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ReadFile(local), "previous");

    // A text that cannot be shortened is cut at the buffer's end.
    const std::string notAHash(400, 'z');
    // The remote path is still the one that cannot be opened, yet the error names the hash: a
    // malformed hash is reported ahead of the missing file.
    EXPECT_EQ(KRDownLoad().Export<decltype(KRDownLoadFileEx)>("KRDownLoadFileEx")(
                  0, notAHash.c_str(), "TOBR", "60", remote.c_str(), local.c_str(), &size, error, &status, 0),
              0);
    EXPECT_EQ(std::string(error).rfind("Not a SHA-256: zzz", 0), 0u) << error;
    EXPECT_EQ(std::strlen(error), KRDOWNLOAD_ERROR_SIZE - 1u);
    for (size_t i = KRDOWNLOAD_ERROR_SIZE; i < sizeof error; ++i)
        ASSERT_EQ(error[i], 'x') << "byte " << i;
    EXPECT_EQ(Listing(Dir), std::set<std::string>{"MERX52S.DLL.zip"});
}

// ---- KRDownLoadFileEx over HTTP

using TConnection = TTinyHttpServer::TConnection;

// Builds a raw response, so a case can state a Content-Length that its body does not match. Each
// header passed in has to end with \r\n, because the Connection line follows directly.
std::string Reply(const std::string& statusLine, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

TEST_F(KRDownLoadTest, FetchesOverHttp) {
    // Declared before the server because the handler holds a reference to it; locals are destroyed
    // in reverse order, so the server goes first.
    const std::string body(100000, 'z');
    TTinyHttpServer server([&](const THttpRequestSeen&, TConnection& connection) {
        connection.Send(TTinyHttpServer::Answer(200, "OK", body));
    });
    const fs::path local = Dir / "MERX52S.DLL.zip";
    const TResult r = DownLoad(server.Url("/update/merx52s.dll.zip"), local);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Size, 100000);
    EXPECT_EQ(ReadFile(local), body);
    const std::vector<THttpRequestSeen> requests = server.Requests();
    // Exactly one request is allowed: no probing request before the GET and no second attempt
    // after a success.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Head.rfind("GET /update/merx52s.dll.zip HTTP/1.1\r\n", 0), 0u) << requests[0].Head;
    EXPECT_EQ(Listing(Dir), std::set<std::string>{"MERX52S.DLL.zip"});
}

// One way for a fetch to fail. With Stall set nothing is sent and Reply is unused; TimeOut then
// has to be short enough to end the wait before the server's pause does.
struct THttpFailure {
    const char* Name;
    std::string Reply;
    bool Stall;
    const char* TimeOut;
    const char* Reason; // a part of the error text
};

class KRDownLoadHttpFailure : public KRDownLoadTest, public ::testing::WithParamInterface<THttpFailure> {};

TEST_P(KRDownLoadHttpFailure, LeavesNoPartialFile) {
    const THttpFailure& c = GetParam();
    TTinyHttpServer server([&c](const THttpRequestSeen&, TConnection& connection) {
        if (c.Stall)
            connection.Pause(10000); // until the client gives up
        else
            connection.Send(c.Reply);
    });
    const fs::path local = Dir / "MERX52S.DLL.zip";
    WriteFile(local, "previous");
    const TResult r = DownLoad(server.Url("/merx52s.dll.zip"), local, "", c.TimeOut);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.rfind("Cannot fetch http://127.0.0.1:", 0), 0u) << r.Error;
    EXPECT_NE(r.Error.find(c.Reason), std::string::npos) << r.Error;
    // Even for a 404 the status stays 0; the HTTP code appears only in the error text.
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Size, 0);
    EXPECT_EQ(ReadFile(local), "previous");
    EXPECT_EQ(Listing(Dir), std::set<std::string>{"MERX52S.DLL.zip"});
}

// CutShort announces 1000 bytes and sends the 10 of "only ten..", which leaves the 990 in the
// expected text. RedirectToAFile must fail because a server may not lead the download to a file on
// the local machine.
INSTANTIATE_TEST_SUITE_P(
    Replies, KRDownLoadHttpFailure,
    ::testing::Values(THttpFailure{"NotFound", Reply("404 Not Found", "Content-Length: 7\r\n", "missing"),
                                   false, "60", "404"},
                      THttpFailure{"CutShort", Reply("200 OK", "Content-Length: 1000\r\n", "only ten.."),
                                   false, "60", "990 bytes remaining"},
                      THttpFailure{
                          "RedirectToAFile",
                          Reply("302 Found", "Location: file:///etc/hostname\r\nContent-Length: 0\r\n", ""),
                          false, "60", "file"},
                      THttpFailure{"Stalled", "", true, "1", "timed out"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- The library's SHA-256

// SHA-256 of "abc".
const char* const AbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The hash applies to the library entry inside the zip and not to the zip itself. Ok tells whether
// the download has to be accepted.
struct THashCase {
    const char* Name;
    std::vector<TZipEntry> Entries;
    std::string Sha256;
    bool Ok;
};

class KRDownLoadHash : public KRDownLoadTest, public ::testing::WithParamInterface<THashCase> {};

TEST_P(KRDownLoadHash, AcceptsOnlyTheNamedLibrary) {
    const THashCase& c = GetParam();
    MakeZip(Dir / "server/merx52s.dll.zip", c.Entries);
    const fs::path local = Dir / "local/MERX52S.DLL.zip";
    WriteFile(local, "previous");
    const TResult r = DownLoad((Dir / "server/merx52s.dll.zip").string(), local, c.Sha256);
    EXPECT_EQ(r.Ok, c.Ok) << r.Error;
    if (c.Ok) {
        // A checked download is still delivered as the unchanged zip, byte for byte; unpacking is
        // a separate call.
        EXPECT_EQ(ReadFile(local), ReadFile(Dir / "server/merx52s.dll.zip"));
    } else {
        EXPECT_FALSE(r.Error.empty());
        EXPECT_EQ(ReadFile(local), "previous");
    }
    EXPECT_EQ(Listing(local.parent_path()), std::set<std::string>{"MERX52S.DLL.zip"});
}

// The entry checked is merx52s.dll, the zip's name without ".zip", in any case and also behind
// "./". If another entry would land on the same name, the whole zip is refused, whichever comes
// first. LibraryMissing holds the right content under the wrong name, and the last two cases hold
// the right content but pass a hash that is too short or not hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Archives, KRDownLoadHash,
    ::testing::Values(
        THashCase{"Matches", {{"merx52s.dll", "abc"}, {"readme.txt", "x"}}, AbcSha256, true},
        THashCase{"MatchesInCapitals",
                  {{"MERX52S.DLL", "abc"}},
                  "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
                  true},
        THashCase{"NoHashNoCheck", {{"other.dll", "x"}}, "", true},
        THashCase{"Differs", {{"merx52s.dll", "abd"}}, AbcSha256, false},
        THashCase{"LibraryMissing", {{"other.dll", "abc"}}, AbcSha256, false},
        THashCase{"LibraryTwice", {{"merx52s.dll", "abc"}, {"MERX52S.dll", "evil"}}, AbcSha256, false},
        THashCase{"LibraryAgainAfterADot",
                  {{"merx52s.dll", "abc"}, {"./merx52s.dll", "EVIL CODE"}},
                  AbcSha256,
                  false},
        THashCase{"LibraryFirstAfterADot",
                  {{"./merx52s.dll", "abc"}, {"merx52s.dll", "EVIL CODE"}},
                  AbcSha256,
                  false},
        THashCase{"LibraryAgainAfterAnEmptySegment",
                  {{"merx52s.dll", "abc"}, {".//MERX52S.DLL", "EVIL CODE"}},
                  AbcSha256,
                  false},
        THashCase{
            "LibraryAlsoAFolder", {{"merx52s.dll", "abc"}, {"merx52s.dll/x", "EVIL CODE"}}, AbcSha256, false},
        THashCase{"LibraryBehindADot", {{"./merx52s.dll", "abc"}}, AbcSha256, true},
        THashCase{
            "OtherEntryRefused", {{"merx52s.dll", "abc"}, {"../merx52s.dll", "EVIL CODE"}}, AbcSha256, false},
        THashCase{"NotAHash", {{"merx52s.dll", "abc"}}, "abc", false},
        THashCase{"NotHexadecimal", {{"merx52s.dll", "abc"}}, std::string(64, 'g'), false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Reading the entry's hash needs a real zip, so this download fails and no local file appears.
// Without a hash the same kind of content is accepted, as the folder copy test shows with "zip
// bytes".
TEST_F(KRDownLoadTest, WithAHashTheDownloadMustBeAZip) {
    WriteFile(Dir / "server/merx52s.dll.zip", "not a zip");
    const TResult r = DownLoad((Dir / "server/merx52s.dll.zip").string(), Dir / "MERX52S.DLL.zip", AbcSha256);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(fs::exists(Dir / "MERX52S.DLL.zip"));
    EXPECT_EQ(Listing(Dir), (std::set<std::string>{"server", "server/merx52s.dll.zip"}));
}

// The plug-in's sequence: compare, download, and unpack only after a successful download.
TEST_F(KRDownLoadTest, UpdateReplacesTheLibraryOnceAndKeepsItOnAHashMismatch) {
    const fs::path library = Dir / "lib/MERX52S.DLL";
    WriteFile(library, "old library");
    // One second before the stamp used below, so the first Compare asks for a download.
    const timespec old[2] = {{1709634030, 0}, {1709634030, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, library.c_str(), old, 0), 0);
    MakeZip(Dir / "server/merx52s.dll.zip", {{"merx52s.dll", "abc"}});
    const std::string remote = (Dir / "server/merx52s.dll.zip").string();
    const fs::path zip = Dir / "tmp/MERX52S.DLL.zip";
    fs::create_directories(zip.parent_path());
    const std::string stamp = "20240305102031";

    ASSERT_EQ(Compare(stamp, library), 1);
    // Changing the first digit from b to c keeps the hash well formed, so the failure is a true
    // mismatch and not a complaint about the format.
    EXPECT_FALSE(DownLoad(remote, zip, std::string(AbcSha256).replace(0, 1, "c")).Ok);
    EXPECT_EQ(ReadFile(library), "old library");
    // The rejected download leaves the library's time alone, so the next comparison asks for the
    // update again.
    EXPECT_EQ(Compare(stamp, library), 1);

    ASSERT_TRUE(DownLoad(remote, zip, AbcSha256).Ok);
    const TResult unzipped = UnZip(zip, library.parent_path());
    ASSERT_TRUE(unzipped.Ok) << unzipped.Error;
    EXPECT_EQ(ReadFile(library), "abc");
    // The entry is called merx52s.dll, but the file keeps the spelling it already had; a second
    // file beside it would show up here.
    EXPECT_EQ(Listing(library.parent_path()), std::set<std::string>{"MERX52S.DLL"});
    // If this were still 1, the plug-in would download the same zip again at each comparison.
    EXPECT_EQ(Compare(stamp, library), 0) << "an unpacked file is current";
}

// A second spelling of the library's name, unpacked after the checked entry, must not replace it.
TEST_F(KRDownLoadTest, ASecondSpellingOfTheLibraryNeitherDownloadsNorUnpacks) {
    const fs::path library = Dir / "lib/MERX52S.DLL";
    WriteFile(library, "old library");
    const fs::path server = Dir / "server/merx52s.dll.zip";
    // The first entry matches the hash, so only the second spelling can make the download fail.
    MakeZip(server, {{"merx52s.dll", "abc"}, {"./merx52s.dll", "EVIL CODE"}});
    const fs::path zip = Dir / "tmp/MERX52S.DLL.zip";
    WriteFile(zip, "previous");

    const TResult downloaded = DownLoad(server.string(), zip, AbcSha256);
    EXPECT_FALSE(downloaded.Ok);
    EXPECT_NE(downloaded.Error.find("entry [./merx52s.dll]: lands where [merx52s.dll] does"),
              std::string::npos)
        << downloaded.Error;
    EXPECT_EQ(ReadFile(zip), "previous");

    // Unpacks the server's zip directly, since the refused download delivered none.
    // UnZipFilesOrDir gets no hash and has to find the clash by itself.
    const TResult unzipped = UnZip(server, library.parent_path());
    EXPECT_FALSE(unzipped.Ok);
    EXPECT_EQ(ReadFile(library), "old library");
    EXPECT_EQ(Listing(library.parent_path()), std::set<std::string>{"MERX52S.DLL"});
}

// ---- UnZipFilesOrDir

TEST_F(KRDownLoadTest, UnpacksFilesAndFolders) {
    // Covers the accepted forms of a name: "." and empty segments are dropped, so
    // "Sub//./twice.txt" lands in Sub. The explicit length 3 keeps the content that starts with a
    // null byte from being taken as empty. plain.txt carries a Unix mode that marks it as a
    // regular file, which is allowed.
    MakeZip(Dir / "a.zip", {{"merx52s.dll", "new library"},
                            {"Sub/readme.txt", "read me"},
                            {"empty/", ""},
                            {"Sub/deeper/data.bin", std::string("\0\1\2", 3)},
                            {"plain.txt", "mode", S_IFREG | 0644},
                            {"./dotted.txt", "dot"},
                            {"Sub//./twice.txt", "twice"}});
    const fs::path target = Dir / "target";
    WriteFile(target / "MERX52S.DLL", "old library");
    WriteFile(target / "SUB/keep.txt", "kept");
    const TResult r = UnZip(Dir / "a.zip", target);
    ASSERT_TRUE(r.Ok) << r.Error;
    // Counts files only: seven entries less the folder "empty/" make 6.
    EXPECT_EQ(r.Size, 6);
    EXPECT_EQ(ReadFile(target / "MERX52S.DLL"), "new library");
    EXPECT_EQ(ReadFile(target / "dotted.txt"), "dot");
    // Entries under "Sub" go into the existing folder "SUB" instead of making a second one.
    EXPECT_EQ(ReadFile(target / "SUB/twice.txt"), "twice");
    EXPECT_EQ(ReadFile(target / "SUB/readme.txt"), "read me");
    EXPECT_EQ(ReadFile(target / "SUB/deeper/data.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(ReadFile(target / "plain.txt"), "mode");
    EXPECT_EQ(Listing(target), (std::set<std::string>{"MERX52S.DLL", "SUB", "SUB/keep.txt", "SUB/readme.txt",
                                                      "SUB/twice.txt", "SUB/deeper", "SUB/deeper/data.bin",
                                                      "empty", "plain.txt", "dotted.txt"}));
}

// An entry that has to make the whole zip fail, and the text its error has to end with.
struct TRefusedCase {
    const char* Name;
    TZipEntry Entry; // "<outside>" in the name stands for the absolute path of the outside folder
    const char* Reason;
};

class KRDownLoadRefused : public KRDownLoadTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(KRDownLoadRefused, WritesNothingAnywhere) {
    TZipEntry bad = GetParam().Entry;
    const fs::path outside = Dir / "outside";
    fs::create_directories(outside);
    // The absolute path depends on the test's own folder and is known only at run time, so the
    // table holds a placeholder of 9 characters.
    if (const size_t at = bad.Name.find("<outside>"); at != std::string::npos)
        bad.Name.replace(at, 9, outside.string());
    // The bad entry comes third, so harmless entries stand before it and must not be left on disk
    // either. good.txt and sub/ are also the entries that the "lands where" cases collide with.
    MakeZip(Dir / "bad.zip", {{"good.txt", "good"}, {"sub/", ""}, bad, {"late.txt", "late"}});
    // The target lies inside the watched folder, so one listing shows both a file that escaped
    // through ".." and one written in the target.
    const fs::path target = Dir / "outside/target";
    fs::create_directories(target);
    const TResult r = UnZip(Dir / "bad.zip", target);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.rfind("Refused ", 0), 0u) << r.Error;
    EXPECT_TRUE(r.Error.ends_with(GetParam().Reason)) << r.Error;
    EXPECT_EQ(r.Size, 0);
    EXPECT_EQ(Listing(outside), std::set<std::string>{"target"});
}

// "././/" has nothing left once dots and empty segments are dropped. A link entry stores its
// destination as content, here "../evil.txt". "Good.txt/inner.txt" would need a folder where
// good.txt is a file.
INSTANTIATE_TEST_SUITE_P(
    Entries, KRDownLoadRefused,
    ::testing::Values(
        TRefusedCase{"ParentFolder", {"../evil.txt", "evil"}, "\"..\" in the name"},
        TRefusedCase{"ParentFolderInside", {"sub/../../evil.txt", "evil"}, "\"..\" in the name"},
        TRefusedCase{"ParentFolderAtTheEnd", {"sub/..", "evil"}, "\"..\" in the name"},
        TRefusedCase{"Absolute", {"<outside>/evil.txt", "evil"}, "absolute name"},
        TRefusedCase{"SymbolicLink", {"link", "../evil.txt", S_IFLNK | 0777}, "symbolic link"},
        TRefusedCase{"Fifo", {"fifo", "", S_IFIFO | 0644}, "special file"},
        TRefusedCase{"OnlyDots", {"././/", ""}, "empty name"},
        TRefusedCase{"SameFileAfterADot", {"./good.txt", "evil"}, "lands where [good.txt] does"},
        TRefusedCase{"SameFileInCapitals", {"GOOD.TXT", "evil"}, "lands where [good.txt] does"},
        TRefusedCase{"FileOnAFolder", {"SUB", "evil"}, "lands where [sub/] does"},
        TRefusedCase{"FolderOnAFile", {"Good.txt/inner.txt", "evil"}, "lands where [good.txt] does"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TLinkCase {
    const char* Name;
    const char* Entry;
};

class KRDownLoadLink : public KRDownLoadTest, public ::testing::WithParamInterface<TLinkCase> {};

// target/sub is a link to a folder outside: nothing may be unpacked through it.
TEST_P(KRDownLoadLink, IsNotFollowed) {
    const fs::path outside = Dir / "outside";
    const fs::path target = Dir / "target";
    fs::create_directories(outside);
    fs::create_directories(target);
    // A relative link is resolved from the folder that holds it, so target/sub leads to
    // Dir/outside.
    fs::create_directory_symlink("../outside", target / "sub");
    MakeZip(Dir / "a.zip", {{"good.txt", "good"}, {GetParam().Entry, "planted"}});
    const TResult r = UnZip(Dir / "a.zip", target);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find(" is a symbolic link"), std::string::npos) << r.Error;
    EXPECT_TRUE(fs::is_empty(outside));
    // good.txt comes before the refused entry and still must not remain.
    EXPECT_EQ(Listing(target), std::set<std::string>{"sub"});
}

// The link must be noticed in any case of its name, when it is a parent further up, and when the
// entry is the folder itself.
INSTANTIATE_TEST_SUITE_P(Entries, KRDownLoadLink,
                         ::testing::Values(TLinkCase{"FileBelow", "sub/planted.txt"},
                                           TLinkCase{"FileBelowInCapitals", "SUB/planted.txt"},
                                           TLinkCase{"FolderBelow", "sub/deeper/planted.txt"},
                                           TLinkCase{"FolderEntry", "sub/"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Names are compared without regard to ASCII case in the ANSI code page of the process: the byte
// after a lead byte of a double-byte code page is part of its character, even when it looks like a
// letter. "\xC4" is a lead byte in code pages 936 and 950 and the letter "Ä" in 1252; "\xA4\x41" is
// the Big5 character 乙, "\xA4\x61" another one.
struct TFoldCase {
    const char* Acp;
    const char* First;
    const char* Second;
    bool SameFile;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TFoldCase. Without it a failure would print the struct's raw bytes, which are just pointers and
// a flag.
void PrintTo(const TFoldCase& c, std::ostream* os) {
    *os << c.Acp << ": " << ::testing::PrintToString(std::string(c.First)) << " / "
        << ::testing::PrintToString(std::string(c.Second));
}

class KRDownLoadFold : public KRDownLoadTest, public ::testing::WithParamInterface<TFoldCase> {
protected:
    void SetUp() override {
        // Comes first because it creates Dir, where the registry file goes.
        KRDownLoadTest::SetUp();
        const fs::path registry = Dir / "registry.reg";
        WriteFile(registry,
                  std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\"
                              "CodePage]\n\"ACP\"=\"") +
                      GetParam().Acp + "\"\n");
        setenv("KRV_REGISTRY", registry.c_str(), 1);
        // Confirms that the code page of the case is really in force; otherwise the comparisons
        // below would test another one.
        ASSERT_EQ(std::to_string(GetACP()), GetParam().Acp);
    }
    void TearDown() override {
        // The variable outlives the test, so it must stop naming this case's registry file before
        // the base class deletes Dir. No test creates none.reg.
        setenv("KRV_REGISTRY", (Dir / "none.reg").c_str(), 1);
        GetACP();
        KRDownLoadTest::TearDown();
    }
};

TEST_P(KRDownLoadFold, NamesDifferingOnlyInCaseAreOneFile) {
    const TFoldCase& c = GetParam();
    const std::string first = std::string(c.First) + ".txt", second = std::string(c.Second) + ".txt";
    // Two entries of one zip.
    MakeZip(Dir / "both.zip", {{first, "1"}, {second, "2"}});
    fs::create_directories(Dir / "target");
    const TResult both = UnZip(Dir / "both.zip", Dir / "target");
    if (c.SameFile) {
        EXPECT_FALSE(both.Ok);
        // The error names the earlier entry, in the spelling the zip gives it.
        EXPECT_TRUE(both.Error.ends_with("lands where [" + first + "] does")) << both.Error;
        EXPECT_TRUE(fs::is_empty(Dir / "target"));
    } else {
        ASSERT_TRUE(both.Ok) << both.Error;
        EXPECT_EQ(Listing(Dir / "target"), (std::set<std::string>{first, second}));
    }
    // An entry and a file already in the folder.
    WriteFile(Dir / "local" / first, "old");
    MakeZip(Dir / "one.zip", {{second, "new"}});
    const TResult one = UnZip(Dir / "one.zip", Dir / "local");
    ASSERT_TRUE(one.Ok) << one.Error;
    // For one and the same file the old name stays and the content is replaced; otherwise the new
    // file is added beside the old one.
    if (c.SameFile) {
        EXPECT_EQ(Listing(Dir / "local"), std::set<std::string>{first});
        EXPECT_EQ(ReadFile(Dir / "local" / first), "new");
    } else {
        EXPECT_EQ(Listing(Dir / "local"), (std::set<std::string>{first, second}));
        EXPECT_EQ(ReadFile(Dir / "local" / first), "old");
    }
}

// In 936, C4 41 and C4 61 are each one character, so the names differ; in 1252, C4 stands alone
// and 41/61 are "A" and "a", so they match. In B9 A6 41 the first two bytes form a character and
// the "A" after it is folded. A5 5C 41 does the same in 950 with a second byte that looks like a
// backslash and must not split the name. The index keeps the test names unique within a code page.
INSTANTIATE_TEST_SUITE_P(
    CodePages, KRDownLoadFold,
    ::testing::Values(TFoldCase{"936", "ABC", "abc", true}, TFoldCase{"936", "\xC4\x41", "\xC4\x61", false},
                      TFoldCase{"936", "\xB9\xA6\x41", "\xB9\xA6\x61", true},
                      TFoldCase{"950", "ABC", "abc", true}, TFoldCase{"950", "\xC4\x41", "\xC4\x61", false},
                      TFoldCase{"950", "\xA4\x41", "\xA4\x61", false},
                      TFoldCase{"950", "\xA5\x5C\x41", "\xA5\x5C\x61", true},
                      TFoldCase{"1252", "ABC", "abc", true}, TFoldCase{"1252", "\xC4\x41", "\xC4\x61", true},
                      TFoldCase{"1252", "\xA4\x41", "\xA4\x61", true}),
    [](const auto& info) { return "Acp" + std::string(info.param.Acp) + "_" + std::to_string(info.index); });

// A link in the place of a file is replaced; the file it points to stays as it was.
TEST_F(KRDownLoadTest, LinkInThePlaceOfAFileIsReplaced) {
    WriteFile(Dir / "outside/victim", "victim");
    const fs::path target = Dir / "target";
    fs::create_directories(target);
    // Here the link stands where the file itself goes and may be replaced. KRDownLoadLink covers
    // the other case, a link used as a folder on the way, which is refused.
    fs::create_symlink("../outside/victim", target / "MERX52S.DLL");
    MakeZip(Dir / "a.zip", {{"merx52s.dll", "new"}});
    const TResult r = UnZip(Dir / "a.zip", target);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_FALSE(fs::is_symlink(target / "MERX52S.DLL"));
    EXPECT_EQ(ReadFile(target / "MERX52S.DLL"), "new");
    EXPECT_EQ(ReadFile(Dir / "outside/victim"), "victim");
}

TEST_F(KRDownLoadTest, FailureHalfwayLeavesTheFolderAsItWas) {
    // The clash comes last: "busy" is a file in the zip but a folder in the target. By then the
    // library and a new folder have had their turn, so the old content and the absence of "new"
    // show that nothing of them remains.
    MakeZip(Dir / "a.zip",
            {{"MERX52S.DLL", "new"}, {"new/inner.txt", "x"}, {"busy", "a folder has this name"}});
    const fs::path target = Dir / "target";
    WriteFile(target / "MERX52S.DLL", "old");
    fs::create_directories(target / "busy");
    const TResult r = UnZip(Dir / "a.zip", target);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("[busy]"), std::string::npos) << r.Error;
    EXPECT_EQ(ReadFile(target / "MERX52S.DLL"), "old");
    EXPECT_EQ(Listing(target), (std::set<std::string>{"MERX52S.DLL", "busy"}));
}

// Null and "" differ: null creates no file, "" creates one of zero bytes.
struct TBrokenCase {
    const char* Name;
    const char* Content; // null: no zip file at all
};

class KRDownLoadBroken : public KRDownLoadTest, public ::testing::WithParamInterface<TBrokenCase> {};

TEST_P(KRDownLoadBroken, FailsWithAReason) {
    if (GetParam().Content) WriteFile(Dir / "a.zip", GetParam().Content);
    fs::create_directories(Dir / "target");
    const TResult r = UnZip(Dir / "a.zip", Dir / "target");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("a.zip"), std::string::npos) << r.Error;
    EXPECT_TRUE(fs::is_empty(Dir / "target"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, KRDownLoadBroken,
                         ::testing::Values(TBrokenCase{"NotAZip", "PK\3\4 but nothing more"},
                                           TBrokenCase{"EmptyFile", ""}, TBrokenCase{"MissingZip", nullptr}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Folders inside the target are made as needed, but the target itself has to exist, so a wrong
// path fails instead of creating a new tree.
TEST_F(KRDownLoadTest, MissingFolderIsNotMade) {
    MakeZip(Dir / "a.zip", {{"x.txt", "x"}});
    const TResult r = UnZip(Dir / "a.zip", Dir / "nofolder");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.rfind("No folder ", 0), 0u) << r.Error;
    EXPECT_TRUE(r.Error.ends_with("/nofolder")) << r.Error;
    EXPECT_FALSE(fs::exists(Dir / "nofolder"));
}

// However deep the installation, each failure keeps its reason within the error buffer.
TEST_F(KRDownLoadTest, ReasonsSurviveLongPaths) {
    // Six components of 80 characters with their separators add 486 characters to each path.
    fs::path deep = Dir;
    for (int i = 0; i < 6; ++i)
        deep /= std::string(80, char('a' + i));
    const fs::path outside = deep / "outside";
    MakeZip(deep / "bad.zip", {{"good.txt", "good"}, {(outside / "evil.txt").string(), "evil"}});
    // substr(1) drops the leading slash, turning the long absolute path into a valid relative
    // name. Both spellings are long, so the message has two names to shorten.
    MakeZip(deep / "twice.zip", {{(deep / "x.txt").string().substr(1), "1"}, {"./" + (deep / "x.txt").string().substr(1), "2"}});
    MakeZip(deep / "server/merx52s.dll.zip", {{"merx52s.dll", "abd"}});
    fs::create_directories(outside / "target");
    fs::create_directories(deep / "local");
    // The calls run while the array is initialised, in the order written, so the zips and folders
    // above must already exist. Each Reason is the part of the text that shortening must not
    // remove; for the hash mismatch that is both full hashes.
    const struct {
        const char* Name;
        TResult Result;
        std::string Reason;
    } cases[] = {
        {"absolute entry", UnZip(deep / "bad.zip", outside / "target"), "]: absolute name"},
        {"two spellings", UnZip(deep / "twice.zip", outside / "target"), "x.txt] does"},
        {"missing folder", UnZip(deep / "bad.zip", deep / "nofolder"), "/nofolder"},
        {"missing source", DownLoad((deep / "none.zip").string(), deep / "local.zip"), std::strerror(ENOENT)},
        {"another hash",
         DownLoad((deep / "server/merx52s.dll.zip").string(), deep / "local/merx52s.dll.zip", AbcSha256),
         std::string(" is ") + "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9" + ", not " + AbcSha256},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.Result.Ok) << c.Name;
        EXPECT_NE(c.Result.Error.find(c.Reason), std::string::npos) << c.Name << ": " << c.Result.Error;
        // A text that was simply cut fills the buffer to KRDOWNLOAD_ERROR_SIZE - 1 characters, as
        // the 400-character hash does above. Staying below that shows the message was shortened
        // and is complete.
        EXPECT_LT(c.Result.Error.size(), KRDOWNLOAD_ERROR_SIZE - 1u) << c.Name << ": " << c.Result.Error;
    }
}

} // namespace
