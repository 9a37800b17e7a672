/*
 * Loads small libraries by name and by path and checks which copy was found, which error a failure
 * leaves and which file name a module reports. Copies of the probe library return different
 * numbers from KrProbeOrigin, and OriginOf reads that number. The search depends on the calling
 * module, so tests call LoadLibrary either directly, as the program, or through an export of a
 * library in another folder.
 */
#include "platform/win/Modules.h"

#include <climits>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win/System.h"

namespace {

using TOrigin = int (*)();
using TCallerLoad = HMODULE (*)(const char*);
using TCallerFileName = void (*)(AnsiString*);

// A failed load gives -1 too, because GetProcAddress returns null for a null module.
int OriginOf(HMODULE module) {
    auto origin = reinterpret_cast<TOrigin>(GetProcAddress(module, "KrProbeOrigin"));
    return origin ? origin() : -1;
}

// Loaded libraries are freed when the test ends.
class ModulesTest : public ::testing::Test {
protected:
    ~ModulesTest() override {
        // One FreeLibrary for each successful load: a library loaded twice is in the list twice.
        for (HMODULE module : FLoaded)
            FreeLibrary(module);
    }
    // Returns the handle unchanged, so a load can be wrapped in place. Null is not stored, as
    // freeing it would fail.
    HMODULE Keep(HMODULE module) {
        if (module) FLoaded.push_back(module);
        return module;
    }
    HMODULE Caller() {
        HMODULE caller = Keep(LoadLibrary(KR_WIN_CALLER));
        EXPECT_NE(caller, nullptr) << GetLastErrorText();
        return caller;
    }
    // LoadLibrary is called from the other library's code, which makes that library's folder the
    // caller's folder in the search. Null means that the export or the requested library was not
    // found.
    HMODULE LoadThroughCaller(const char* name) {
        auto load = reinterpret_cast<TCallerLoad>(GetProcAddress(Caller(), "KrCallerLoad"));
        return load ? Keep(load(name)) : nullptr;
    }
    std::vector<HMODULE> FLoaded;
};

TEST_F(ModulesTest, BareNameIsFoundInTheProgramsFolderFirst) {
    EXPECT_EQ(OriginOf(Keep(LoadLibrary("KrWinProbe.dll"))), 1);
    // Still copy 1: the program's folder is searched before the caller's.
    EXPECT_EQ(OriginOf(LoadThroughCaller("KrWinProbe.dll")), 1);
}

TEST_F(ModulesTest, BareNameIsFoundInTheCallingModulesFolder) {
    EXPECT_EQ(OriginOf(LoadThroughCaller("KrWinCallerOnly.dll")), 3);
    // The test program lives elsewhere: for its own call the library is nowhere to be found.
    EXPECT_EQ(Keep(LoadLibrary("KrWinCallerOnly.dll")), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(GetLastErrorText().find("KrWinCallerOnly.dll"), std::string::npos) << GetLastErrorText();
}

TEST_F(ModulesTest, BareNameIsFoundOnTheLoadersPath) {
    HMODULE libm = Keep(LoadLibrary("libm.so.6"));
    ASSERT_NE(libm, nullptr) << GetLastErrorText();
    EXPECT_NE(GetProcAddress(libm, "cos"), nullptr);
}

TEST_F(ModulesTest, PathIsLoadedAsItIs) {
    // A path skips the search, so this gets copy 2 although the bare name leads to copy 1.
    EXPECT_EQ(OriginOf(Keep(LoadLibrary(KR_WIN_CALLER_PROBE))), 2);
    EXPECT_EQ(Keep(LoadLibrary("./no/such/library.dll")), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(GetLastErrorText().empty());
}

TEST_F(ModulesTest, MissingOrBrokenLibraryFails) {
    // A name found nowhere, an empty name and an existing file that is no library all end in the
    // same error.
    for (const char* name : {"NoSuchLibrary.dll", "", "/proc/self/status"}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(Keep(LoadLibrary(name)), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
        EXPECT_FALSE(GetLastErrorText().empty()) << name;
    }
}

TEST_F(ModulesTest, GetProcAddressFindsOnlyTheModulesOwnExports) {
    HMODULE caller = Caller();
    EXPECT_NE(GetProcAddress(caller, "KrCallerLoad"), nullptr);
    EXPECT_EQ(GetProcAddress(caller, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // An export of kr_win, which the caller links: not the caller's.
    EXPECT_EQ(GetProcAddress(caller, "LoadLibraryFrom"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "KrCallerLoad"), nullptr);
}

TEST_F(ModulesTest, ModuleFileNames) {
    HMODULE probe = Keep(LoadLibrary("KrWinProbe.dll"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(GetModuleFileName(probe), KR_WIN_PROBE);
    EXPECT_EQ(GetModuleFileNameOf(reinterpret_cast<const void*>(GetProcAddress(probe, "KrProbeOrigin"))),
              KR_WIN_PROBE);

    char self[PATH_MAX] = {};
    // readlink writes no terminating zero; the zeroed buffer and the byte held back provide it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(GetModuleFileName(nullptr), self);
    // Equal to the program's path because the call is made from the program; the same call inside
    // the caller library gives that library's path.
    EXPECT_EQ(ThisModuleFileName(), self);

    AnsiString callerName;
    auto fileName = reinterpret_cast<TCallerFileName>(GetProcAddress(Caller(), "KrCallerFileName"));
    ASSERT_NE(fileName, nullptr);
    fileName(&callerName);
    EXPECT_EQ(callerName, KR_WIN_CALLER);
    EXPECT_EQ(GetModuleFileNameOf(nullptr), "");
}

TEST_F(ModulesTest, FreeLibrary) {
    // Not passed to Keep, since the fixture would then free the handle a second time.
    HMODULE probe = LoadLibrary("KrWinProbe.dll");
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(FreeLibrary(probe));
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
