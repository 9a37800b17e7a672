#pragma once
// A fresh, empty current folder for one test, removed afterwards, so runs never see each
// other's files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

class ScratchFolder : public testing::Test {
protected:
    void SetUp() override {
        FHome = std::filesystem::current_path();
        std::string pattern = (FHome / "scratch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        std::filesystem::current_path(FDir);
    }
    void TearDown() override {
        std::filesystem::current_path(FHome);
        std::filesystem::remove_all(FDir);
    }

private:
    std::filesystem::path FHome, FDir;
};
