// The job form with the suite's real work-center manager of a demo installation: the catalogue's
// texts, the company's system information and date style, and the manager's calendar window.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/com/ComObj.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "platform/win/System.h"
#include "suite/data/DemoInstall.h"
#include "tests/DemoInstallation.h"
#include "tests/framework/GeneTest.h"

namespace {
using namespace UserInput;

class ManagerEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LayOutTestDemo("kr-jobform", Folder);
        if (HasFatalFailure()) return;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Folder); }
    void SetUp() override { HeadlessWidgetSet()->Reset(); }
    void TearDown() override {
        Form.reset();
        Application->ProcessMessages();
        HeadlessWidgetSet()->Reset();
    }
    // A window of MERX52C.dll with the manager the host would hand it, for the demo company.
    TfrmGeneProbe* Launched() {
        auto* form = NewComponent<TfrmGeneProbe>(nullptr);
        Form.reset(form);
        form->SetModulePath("/opt/krv/MERX52C.dll");
        form->SetManager(CreateOleObject("VexaWorkCenter.Manager"));
        EXPECT_TRUE(form->InitFromLaunchParams(VarArrayOf({"U01", "KRV", "KRV", 0, "extra"}))) << form->MessageTexts();
        return form;
    }
    static std::vector<TShownModal> Dialogs() {
        std::vector<TShownModal> dialogs;
        for (const TShownModal& shown : HeadlessWidgetSet()->Shown())
            if (shown.IsMessageDialog) dialogs.push_back(shown);
        return dialogs;
    }
    static AnsiString Gb(const char16_t* text) { return WideCharToMultiByte(936, text); }
    static inline std::string Folder;
    TOwned<TfrmGeneProbe> Form;
};

// The job form's environment comes from the manager: the company's name in the caption, the date
// style of its system information, the job description; no conditions is the catalogue's I 000003.
TEST_F(ManagerEndToEndTest, TheJobFormReadsItsEnvironmentFromTheManager) {
    TfrmGeneProbe* form = Launched();
    EXPECT_EQ(form->ProductID(), 3);
    EXPECT_EQ(form->CompanyName(), Gb(u"华新示范科技股份有限公司"));
    form->Show();
    EXPECT_EQ(form->ProgramName(), Gb(u"单据性质信息表")) << "the program master record";
    EXPECT_EQ(form->Caption(), Gb(u"单据性质信息表") + "[" + Gb(u"华新示范科技股份有限公司") + "]");
    EXPECT_EQ(form->DateFormatCode(), 1);
    EXPECT_EQ(form->DateMask(), "9999/99/99;1; ");
    form->edPrintDate->SetText("2024/01/31");
    ASSERT_TRUE(form->BuildJob());
    EXPECT_EQ(form->JobVariant()[0][4].AsString(), "KRV");
    EXPECT_EQ(form->JobVariant()[2][1].AsString(), "20240131");
    form->SetEnvCount(0);
    EXPECT_FALSE(form->BuildJob());
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, Gb(u"没有任何条件, 无法产生作业! "));
    EXPECT_EQ(Dialogs()[0].DlgType, mtInformation);
}

// A coded message shows the catalogue's text with the dialog kind of its letter.
TEST_F(ManagerEndToEndTest, CodedMessagesShowTheCataloguesText) {
    TfrmGeneProbe* form = Launched();
    form->ShowCodedMessage("E;000038");
    form->ShowCodedMessage("E;-000037");
    const auto dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, Gb(u"启动参数不完整, 本程序无法执行!"));
    EXPECT_EQ(dialogs[0].DlgType, mtError);
    ASSERT_EQ(dialogs[0].Buttons.size(), 1u);
    EXPECT_EQ(dialogs[0].Buttons[0].Caption, Gb(u"确定"));
    EXPECT_EQ(form->MessageCodes(), "E;000038; E;-000037; ");
    EXPECT_EQ(form->MessageTexts(),
              Gb(u"启动参数不完整, 本程序无法执行!") + "; " + Gb(u"必填字段不可空白, 请输入!") + "; ");
}

// A wrong print date is refused with the catalogue's E 000005; F2 opens the manager's calendar.
TEST_F(ManagerEndToEndTest, ThePrintDateIsCheckedAndPickedThroughTheManager) {
    TfrmGeneProbe* form = Launched();
    form->Show();
    ASSERT_TRUE(form->pgOption->UserSelect(1));
    Type("20241345");
    PressKey(VK_TAB);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, Gb(u"日期格式错误, 请重新输入! "));
    EXPECT_EQ(FocusedControl(), form->edPrintDate);
    form->edPrintDate->SetText("2024/01/31");
    AnsiString calendar;
    HeadlessWidgetSet()->SetResponder([&calendar](TCustomForm& window) {
        calendar = window.ClassName();
        ClickButton(window, "btnNextYear");
        ClickButton(window, "btnOk");
        return mrOk;
    });
    PressKey(VK_F2);
    EXPECT_EQ(calendar, "TfrmInputDay");
    EXPECT_EQ(form->edPrintDate->Text(), "2025/01/31");
}
} // namespace
