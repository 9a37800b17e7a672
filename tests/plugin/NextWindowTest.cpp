// What a window reads from its files is kept while they stay as they were, and checked once per call
// of the host: a language package or a configuration changed after one window is seen by the next.
#include <filesystem>

#include "tests/ScratchTest.h"
#include "tests/StampTest.h"
#include "tests/plugin/ClientConfigTest.h"
#include "tests/plugin/WindowParts.h"
#include "tests/suite/host/HostInstallation.h"

namespace {

namespace fs = std::filesystem;

class NextWindowTest : public TClientConfigTest {
protected:
    void TearDown() override {
        TClientConfigTest::TearDown();
        fs::remove_all(Client() / "MultiLanguage");
    }
    fs::path Client() const { return fs::path(ClientIni).parent_path(); }

    // A package of the window's base class relabelling its scheme list's title.
    void WritePackage(const char* code, const char* caption) {
        const fs::path folder = Client() / "MultiLanguage" / code;
        fs::create_directories(folder);
        WriteFile(folder / "TfrmBaseGene.Lng", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><P>") +
                                                     "<lblCondition Caption='" + caption + "'/></P>");
        for (const fs::path& changed : {folder, folder.parent_path(), Client()}) Files.Touch(changed);
    }

    // Opened and shown as a host does it; the title of its scheme list, closed again.
    AnsiString NextWindowTitle() {
        delete Controller;
        NewController();
        EXPECT_EQ(Controller->OpenForm(LaunchArray(5)), 0) << DialogTexts();
        Controller->SetFormVisible(-1);
        const auto* title = Window() ? Part<TLabel>(Window(), "lblCondition") : nullptr;
        const AnsiString caption = title ? title->Caption() : AnsiString("(no window)");
        Controller->CloseForm();
        Application->ProcessMessages();
        return caption;
    }

    TSettledFiles Files;
};

TEST_F(NextWindowTest, ChangedPackagesAndConfigurationAreSeenByTheNextWindow) {
    Files.Touch(ClientIni);
    Files.Touch(Client());
    const AnsiString designed = NextWindowTitle();
    ASSERT_NE(designed, "(no window)");
    EXPECT_EQ(NextWindowTitle(), designed) << "nothing changed";

    WritePackage("CHS", "chs one");
    EXPECT_EQ(NextWindowTitle(), "chs one");
    WritePackage("CHS", "chs two, longer");
    EXPECT_EQ(NextWindowTitle(), "chs two, longer");

    WritePackage("CHT", "cht");
    EXPECT_EQ(NextWindowTitle(), "chs two, longer") << "the interface is still GB";
    std::string ini = SavedIni;
    const size_t at = ini.find("UICodePage=936");
    ASSERT_NE(at, std::string::npos);
    std::ofstream(ClientIni, std::ios::binary) << ini.replace(at, 14, "UICodePage=950");
    Files.Touch(ClientIni);
    EXPECT_EQ(NextWindowTitle(), "cht");

    fs::remove_all(Client() / "MultiLanguage");
    Files.Touch(Client());
    std::ofstream(ClientIni, std::ios::binary) << SavedIni;
    Files.Touch(ClientIni);
    EXPECT_EQ(NextWindowTitle(), designed);
}

} // namespace
