#pragma once
// A client installation of the test's own (code pages and language packages under app/) and the
// headless widget set, for the base form and job form tests.
#include "framework/BaseGene.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/win/CodePage.h"
#include "tests/FormTest.h"
#include "tests/ScratchTest.h"


class TFrameworkTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        Configure("936");
        HeadlessWidgetSet()->Reset();
    }
    void TearDown() override {
        Application->ProcessMessages();
        HeadlessWidgetSet()->Reset();
        TScratchTest::TearDown();
        GetACP();
    }

    // A Windows of code page acp whose client shows the interface in uiCodePage.
    void Configure(const char* uiCodePage, const char* acp = "936") {
        SetRegistry(Key("SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", Value("ACP", acp)) +
                    Key("Software\\KRV\\Schedra",
                        Value("ClientPath", Path("app/")) + Value("ServerPath", Path("app/"))));
        WriteFile(Folder / "app" / "SchedraC.ini",
                  "[CodePage]\nDBCodePage=936\nUICodePage=" + std::string(uiCodePage) + "\n");
        GetACP();
    }

    // A package of the interface language folder code, in UTF-8.
    void WritePackage(const char* code, const char* className, const std::string& xml) {
        WriteFile(Folder / "app" / "MultiLanguage" / code / (std::string(className) + ".Lng"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
    }

    static THeadlessWidgetSet& Headless() { return *HeadlessWidgetSet(); }
};
