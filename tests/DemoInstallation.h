#pragma once
// A demo installation of the suite for a test program: laid out in a new folder under the test's
// temporary folder, with the registry pointed at it and the code page read again from it.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/CodePage.h"
#include "suite/data/DemoInstall.h"
#include "suite/store/Store.h"

// Folder becomes the new folder (named from prefix); the installation is Folder + "/installation".
inline void LayOutTestDemo(const char* prefix, std::string& folder) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    folder = buffer.data();
    ASSERT_EQ(LayOutDemo({folder + "/installation", std::string(KR_BINARY_DIR) + "/bin", false}), "");
    setenv("KRV_REGISTRY", DemoRegistryFile(folder + "/installation").c_str(), 1);
    GetACP();
}

// The job description the application server stored under number, as it was sent; Unassigned
// when there is no such job.
inline Variant StoredJob(TStore& store, const AnsiString& number) {
    auto rows = store.Run(
        [&](TStoreSession& s) { return s.Query("SELECT description FROM jobs WHERE job_no = :j", {number}); });
    if (rows.size() != 1) return Variant();
    return DecodeVariantTree(rows[0][0].AsString());
}
