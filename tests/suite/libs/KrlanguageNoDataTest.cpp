// Runs with KRLANGUAGE_OPENCC_DIR naming a folder without the conversion tables.
#include "suite/libs/krlanguage/Krlanguage.h"
#include "tests/suite/libs/Library.h"

namespace {

using TConvert = decltype(GBtoBIG5);

TEST(KrlanguageNoData, MissingTablesGiveAnErrorResultEveryTime) {
    const TLibrary library("Krlanguage.dll");
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (const char* name : {"GBtoBIG5", "BIG5toGB"}) {
        TConvert* convert = library.Export<TConvert>(name);
        ASSERT_NE(convert, nullptr) << name;
        char buffer[16] = "keep";
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(convert("abc", buffer, sizeof buffer), -1) << name;
            EXPECT_STREQ(buffer, "keep") << name;
        }
    }
}

} // namespace
