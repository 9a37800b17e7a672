// QueueManagerC.dll, as the report window reaches it: both objects created by ProgID through the
// registry's InprocServer32 keys, the library never linked.
#include <gtest/gtest.h>

#include "platform/com/ComObj.h"
#include "tests/suite/queuemgr/ReportSamples.h"

namespace {

class QueueManagerLibrary : public TScratchTest {};

// The demo installation names the library for both ProgIDs.
TEST_F(QueueManagerLibrary, BothObjectsAreCreatedByProgIDFromTheLibrary) {
    const std::string library = std::string(KR_BINARY_DIR) + "/bin/QueueManagerC.dll";
    const std::string server = (Folder / "server").string() + "/";
    WriteFile(server + "SchedraS.ini", "[DBE Setting]\r\nMainDBType=SQLITE\r\n");
    WriteRun(server + "Output/", "KRV", "20261225000001", "202612250001", true, false);
    SetRegistry(Key("Software\\KRV\\Schedra", Value("ServerPath", server)) + "[HKEY_CLASSES_ROOT\\QueueManagerC.Class1\\InprocServer32]\r\n@=\"" + library +
                "\"\r\n\r\n[HKEY_CLASSES_ROOT\\InternetExplorer.Application\\InprocServer32]\r\n@=\"" + library +
                "\"\r\n\r\n");
    Variant manager = CreateOleObject("QueueManagerC.Class1");
    // The server's output folder, from this machine's SchedraS.ini.
    auto open = [&](const char* job) {
        return OleCall(manager, "OpenReport", {VarArrayOf({VarArrayOf({job, "202612250001", "ADMIN", 3}), "ADMIN", false})})
            .AsInteger();
    };
    EXPECT_EQ(open("20261225000001"), 0);
    EXPECT_EQ(open("20261225000003"), 1);
    Variant ie = CreateOleObject("InternetExplorer.Application");
    OleSet(ie, "Width", 800);
    EXPECT_EQ(OleGet(ie, "Width").AsInteger(), 800);
    EXPECT_THROW(CreateOleObject("QueueManagerC.Class2"), EOleSysError);
}

} // namespace
