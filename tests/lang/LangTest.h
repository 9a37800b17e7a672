#pragma once
// A machine of the test's own: the ANSI code page, a client and server installation in app/ and
// the code pages their configuration files name.
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/win/CodePage.h"
#include "tests/FormTest.h"
#include "tests/ScratchTest.h"


inline AnsiString Big5(const char16_t* text) {
    return WideCharToMultiByte(950, text);
}
inline AnsiString GB(const char16_t* text) {
    return WideCharToMultiByte(936, text);
}

class TLangTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        GetACP();
        HeadlessWidgetSet()->Reset();
    }
    void TearDown() override {
        TScratchTest::TearDown();
        GetACP();
        HeadlessWidgetSet()->Reset();
    }

    // uiCodePage nullptr leaves the key out, so the interface follows the ANSI code page.
    void Configure(const char* acp, const char* uiCodePage, const char* dbCodePage = "936") {
        Base = Path("app/");
        SetRegistry(Key("SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", Value("ACP", acp)) +
                    Key("Software\\KRV\\Schedra", Value("ClientPath", Base) + Value("ServerPath", Base)));
        std::string file = "[CodePage]\nDBCodePage=" + std::string(dbCodePage) + "\n";
        if (uiCodePage) file += "UICodePage=" + std::string(uiCodePage) + "\n";
        WriteFile(Folder / "app" / "SchedraC.ini", file);
        WriteFile(Folder / "app" / "SchedraS.ini", file);
        GetACP();
    }
    // A Chinese interface on a Chinese Windows: texts are converted GB to Big5.
    void ConfigureBig5Interface() { Configure("936", "950"); }

    AnsiString Base;
};
