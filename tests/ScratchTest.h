#pragma once
// The scratch folder fixture: a folder, files and a registry of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/Types.h"

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets an empty folder below the program's scratch folder and a registry file of its
// own (a new file name per test, so no cached copy of an earlier test's registry is ever read).
class TScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        Folder = std::filesystem::current_path() / "scratch" / name;
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        SetRegistry("");
    }
    void TearDown() override {
        if (!FHome.empty()) std::filesystem::current_path(FHome);
        setenv("KRV_REGISTRY", (Folder / "none.reg").c_str(), 1);
    }
    // Makes Folder the current folder until the test ends (for relative file names).
    void EnterFolder() {
        FHome = std::filesystem::current_path();
        std::filesystem::current_path(Folder);
    }

    // Values of HKEY_LOCAL_MACHINE keys: each entry is a key path and its "name"="value" lines.
    void SetRegistry(const std::string& body) {
        static int serial = 0;
        const auto file = Folder / ("registry" + std::to_string(++serial) + ".reg");
        WriteFile(file, "REGEDIT4\r\n\r\n" + body);
        setenv("KRV_REGISTRY", file.c_str(), 1);
    }
    static std::string Key(const std::string& path, const std::string& values) {
        return "[HKEY_LOCAL_MACHINE\\" + path + "]\r\n" + values + "\r\n";
    }
    // A string value line with the backslashes and quotes of value escaped.
    static std::string Value(const std::string& name, const std::string& value) {
        std::string escaped;
        for (char c : value) {
            if (c == '\\' || c == '"') escaped += '\\';
            escaped += c;
        }
        return "\"" + name + "\"=\"" + escaped + "\"\r\n";
    }
    AnsiString Path(const std::string& relative = "") const { return (Folder / relative).string(); }

    std::filesystem::path Folder;

private:
    std::filesystem::path FHome;
};
