// The server library contract: the operations sit where callers look for them, and a library
// built on the header (PROBES.DLL) is loaded and driven through it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/rtl/Exception.h"
#include "platform/win/Modules.h"
#include "suite/merx52s/SvrController.h"

namespace {

// Slot of a virtual operation in the table, counting from the first entry the object points at.
template <class M> std::ptrdiff_t Slot(M member) {
    std::ptrdiff_t raw[2];
    static_assert(sizeof(member) == sizeof(raw));
    std::memcpy(raw, &member, sizeof raw);
    return (raw[0] - 1) / std::ptrdiff_t(sizeof(void*)); // the ABI stores 1 + the byte offset
}

TEST(SvrContract, OperationsInTheirPlaces) {
    // TObject's destructor pair and ClassType come first (slots 0-2).
    EXPECT_EQ(Slot(&TSvrController::ClassType), 2);
    EXPECT_EQ(Slot(&TSvrController::GetVersion), 3);
    EXPECT_EQ(Slot(&TSvrController::SetEnvironment), 4);
    EXPECT_EQ(Slot(&TSvrController::GetErrorText), 5); // the third operation of the controller
    EXPECT_EQ(Slot(&TSvrController::Run), 6);          // the fourth
    EXPECT_EQ(Slot(&TSvrController::GetOutputs), 7);
}

class ProbeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        Module = LoadLibrary(KR_PROBE_LIBRARY);
        ASSERT_NE(Module, nullptr);
        auto get = reinterpret_cast<TGetSvrController>(GetProcAddress(Module, GetSvrControllerName));
        ASSERT_NE(get, nullptr);
        Controller = get();
        ASSERT_NE(Controller, nullptr);
    }
    void TearDown() override { delete Controller; }
    Variant Kind(const char* what) {
        return VarArrayOf({"J1", "", "DEMO", "DS", "DB", VarArrayOf({what}), 1, "R", "J10001", 9, 1, "936"});
    }
    HMODULE Module = nullptr;
    TSvrController* Controller = nullptr;
};

TEST_F(ProbeLibrary, RunsAndReportsThroughTheHeader) {
    WideString version;
    Controller->GetVersion(version);
    EXPECT_EQ(version, u"probe 1");
    EXPECT_EQ(Controller->Run(Kind("ok")), 0);
    EXPECT_EQ(Controller->GetErrorText(), u"");
    Variant outputs;
    Controller->GetOutputs(outputs);
    ASSERT_TRUE(outputs.IsArray());
    EXPECT_EQ(outputs[0][0].AsInteger(), 1);
    EXPECT_EQ(Controller->Run(Kind("fail")), -1);
    EXPECT_EQ(Controller->GetErrorText(), u"probe failed");
    EXPECT_EQ(Controller->Run(VarArrayOf({"J1", "DEMO", "DS", VarArrayOf({"note"}), "DB", "0001", 9})), 0);
    EXPECT_EQ(Controller->GetErrorText(), u"probe note");
    // an exception crosses the library's border as itself
    try {
        Controller->Run(Kind("raise"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "probe raised");
    }
}

} // namespace
