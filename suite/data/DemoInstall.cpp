/*
 * Lays out a demonstration installation under one folder: directories, links to the built
 * libraries, two configuration files, a SQLite database and a registry file. The database and the
 * text files are first written under a ".new" name and then renamed, so a failed write does not
 * leave a half-written file under the final name. BuildSuiteDatabase and LayOutDemo answer an
 * empty string on success and otherwise the reason. The registry file is written last and also
 * serves as the mark by which LayOutDemo recognises an existing installation and returns early,
 * unless a reset is asked for.
 */
#include "suite/data/DemoInstall.h"

#include <filesystem>
#include <fstream>

#include "suite/data/SuiteModule.h"
#include "suite/store/Store.h"

namespace fs = std::filesystem;

namespace {

std::string Slashed(const std::string& folder) {
    // An empty folder stays empty; a slash added to it would name the root directory.
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// A regedit string value: backslashes and quotes escaped.
std::string RegString(const std::string& text) {
    // For example D:\x is written as "D:\\x", quotes included.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return "\"" + out + "\"";
}

bool WriteFile(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".new";
    {
        // The inner block closes the stream, and so writes out its buffer, before the file is
        // renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text)) return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

} // namespace

std::string DemoRegistryFile(const std::string& folder) {
    return Slashed(folder) + "registry.reg";
}

std::string BuildSuiteDatabase(const std::string& file, bool demo) {
    const std::string temporary = file + ".new";
    std::error_code ignored;
    // Remains of an interrupted build would otherwise be opened and continued as if they belonged
    // to the new database. Files that do not exist are no error here.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(temporary + suffix, ignored);
    std::string failure;
    try {
        TStoreConfig config;
        config.Kind = TStoreKind::SQLite;
        config.Database = temporary;
        config.DemoRows = demo;
        // The store's own modules and the suite's; a program opening the database later adds its own.
        TStore::Open(config, {AppServerSchemaModule(), SuiteDataSchemaModule()});
    } catch (const std::exception& e) {
        // Kept as text instead of leaving the function, so that the temporary files are still
        // removed at the end. A failure up to this point leaves the database already in place
        // untouched.
        failure = e.what();
    }
    // Closed, the new database is whole in its file; the old one's journal files must not be
    // taken for the new one's.
    if (failure.empty() && (fs::exists(temporary + "-wal") || !fs::exists(temporary)))
        failure = "the new database " + temporary + " was not closed cleanly";
    if (failure.empty()) {
        for (const char* suffix : {"-wal", "-shm"})
            fs::remove(file + suffix, ignored);
        std::error_code error;
        fs::rename(temporary, file, error);
        if (error) failure = "cannot rename " + temporary + ": " + error.message();
    }
    // After a successful rename there is normally nothing left to remove; after a failure this
    // clears away the unfinished database.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(temporary + suffix, ignored);
    return failure;
}

std::string LayOutDemo(const TDemoLayout& layout, bool* created) {
    // Cleared first so that every early return reports false, including the one for an
    // installation that is already there, which answers success.
    if (created) *created = false;
    // Both folders are made absolute because they end up in the registry file and as link targets,
    // where a relative path would be resolved from some other folder.
    const std::string root = Slashed(fs::absolute(layout.Folder).lexically_normal().string());
    const std::string bin = Slashed(fs::absolute(layout.BinFolder).lexically_normal().string());
    if (fs::exists(DemoRegistryFile(root)) && !layout.Reset) return "";

    const std::string client = root + "Client/";
    const std::string server = root + "Server/";
    std::error_code error;
    for (const std::string& folder : {client + "Log", client + "C_PKG", client + "Help", server + "Log",
                                      server + "S_PKG", server + "Output"}) {
        // Folders that already exist are not an error, which lets a reset run over an earlier
        // installation.
        fs::create_directories(folder, error);
        if (error) return "cannot make " + folder + ": " + error.message();
    }
    // The demo programs' server libraries, where the server's work-library folder has them:
    // links to the built ones, so the installation follows each new build.
    for (const char* name : {"MERX52S.DLL"}) {
        const fs::path link = server + "S_PKG/" + name;
        // Removes the link itself and not the library it points to; create_symlink would fail on a
        // name that exists.
        fs::remove(link, error);
        // A library that has not been built is left without a link and does not count as a
        // failure.
        if (!fs::exists(bin + name)) continue;
        fs::create_symlink(bin + name, link, error);
        if (error) return "cannot link " + link.string() + ": " + error.message();
    }
    error.clear();
    // Only put together here and written at the very end. "@=" sets the default value of a key,
    // here the path of the library that serves the class.
    const std::string registry =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\KRV\\Schedra]\r\n"
        "\"ClientPath\"=" + RegString(client) + "\r\n"
        "\"ServerPath\"=" + RegString(server) + "\r\n"
        "\"ProductID\"=dword:00000003\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\VexaWorkCenter.Manager\\InprocServer32]\r\n"
        "@=" + RegString(bin + "VexaWorkCenter.dll") + "\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter\\InprocServer32]\r\n"
        "@=" + RegString(bin + "ReportCounterS.dll") + "\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\QueueManagerC.Class1\\InprocServer32]\r\n"
        "@=" + RegString(bin + "QueueManagerC.dll") + "\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\InternetExplorer.Application\\InprocServer32]\r\n"
        "@=" + RegString(bin + "QueueManagerC.dll") + "\r\n\r\n";
    // Port and DBCodePage are repeated in the server's settings below, so a change to one has to
    // be made in both.
    const std::string clientIni =
        "[Server Information]\r\nComputerName=127.0.0.1\r\nServerPort=211\r\n\r\n"
        "[DBPasswordCtrl]\r\n"
        "; the server's SharedToken, written with krencode, for a server that requires one\r\n"
        "SharedToken=\r\n\r\n"
        "[CodePage]\r\nUICodePage=936\r\nDBCodePage=936\r\n";
    // MainDBName has to match the name under which the database is built in the server folder
    // further down.
    const std::string serverIni =
        "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=suite.db\r\n\r\n"
        "[DBPasswordCtrl]\r\nComputerName=127.0.0.1\r\nServerPort=211\r\n"
        "; written with krencode; once set, clients must send it (SchedraC.ini, same key)\r\n"
        "SharedToken=\r\n\r\n"
        "[CodePage]\r\nDBCodePage=936\r\n\r\n"
        "[Manager]\r\nSimpleSQLTables=KRVINTMA\r\n";
    // A reset writes both files afresh, so settings edited since, such as a SharedToken, are lost.
    if (!WriteFile(client + "SchedraC.ini", clientIni) || !WriteFile(server + "SchedraS.ini", serverIni))
        return "cannot write the configuration files under " + root;
    // Built with the demo rows. On a reset the new database takes the place of the old one along
    // with whatever was stored in it.
    if (std::string failure = BuildSuiteDatabase(server + "suite.db", true); !failure.empty()) return failure;
    // The registry file last: its presence marks a whole installation.
    if (!WriteFile(DemoRegistryFile(root), registry)) return "cannot write " + DemoRegistryFile(root);
    if (created) *created = true;
    return "";
}
