// Run from a folder whose Wscall.dll cannot be loaded or lacks WscallFx: the call answers nothing,
// shows nothing and leaves no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/WebService.h"
#include "platform/win/System.h"
#include "runtime/Common.h"
#include "runtime/Common90.h"
#include "tests/framework/FrameworkTest.h"

namespace {
class NoWscallTest : public TFrameworkTest {};

TEST_F(NoWscallTest, AnswersTheEmptyTextAndShowsNothing) {
    EXPECT_TRUE(FileExists(ExtractFilePath(ParamStr(0)) + "Wscall.dll"));
    EXPECT_EQ(WebServiceCall("http://127.0.0.1:1/PortalWS", "PORTAL.getAllUser", "<Request/>"), "");
    EXPECT_TRUE(Headless().Shown().empty());
    for (const auto& entry : std::filesystem::directory_iterator(GetLongTempPath()))
        EXPECT_NE(entry.path().filename().string().rfind("~Norva_", 0), 0u) << entry.path();
}
} // namespace
