/*
 * Runs a TCodeConverter's message box against a headless widget set, which answers modal dialogs
 * from a queue and records what was shown. One body runs over a table of ANSI and interface code
 * pages, and a second test covers empty text. Each test calls Configure before it creates the
 * converter, and the answer is pushed before the dialog is asked for.
 */
#include "lang/CodeConverter.h"

#include "tests/lang/LangTest.h"

namespace {

// Padded marks the rows whose interface page is named and differs from the ANSI page. A null UI
// follows the ANSI page, so the text stays as it is.
struct TDialogCase {
    const char* Acp;
    const char* UI;
    bool Padded;
    TFontCharset Charset;
};

class ShowMessageDlgTest : public TLangTest, public ::testing::WithParamInterface<TDialogCase> {};

TEST_P(ShowMessageDlgTest, CaptionFontAndPadding) {
    const TDialogCase& c = GetParam();
    Configure(c.Acp, c.UI);
    TOwned<TForm> form(NewComponent<TForm>(nullptr));
    form->SetCaption("Owner");
    // Starts minimized so that the wsNormal check below proves the call restored the owner.
    form->SetWindowState(wsMinimized);
    auto* converter = NewComponent<TCodeConverter>(form.get());
    HeadlessWidgetSet()->PushAnswer(mrYes);
    EXPECT_EQ(converter->ShowMessageDlg("Sure?", mtConfirmation, {mbYes, mbNo}), mrYes);
    ASSERT_EQ(HeadlessWidgetSet()->Shown().size(), 1u);
    const TShownModal& shown = HeadlessWidgetSet()->Shown()[0];
    EXPECT_EQ(shown.Text, c.Padded ? "Sure?      " : "Sure?");
    EXPECT_EQ(shown.Caption, "Owner");
    EXPECT_EQ(shown.DlgType, mtConfirmation);
    EXPECT_EQ(shown.FontName, "SimSun");
    EXPECT_EQ(shown.FontCharset, c.Charset);
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(Screen->FormCount(), 1) << "the dialog is freed";
}

INSTANTIATE_TEST_SUITE_P(Table, ShowMessageDlgTest,
                         ::testing::Values(TDialogCase{"936", "950", true, CHINESEBIG5_CHARSET},
                                           TDialogCase{"950", nullptr, false, CHINESEBIG5_CHARSET},
                                           TDialogCase{"950", "936", true, GB2312_CHARSET},
                                           TDialogCase{"1252", nullptr, false, GB2312_CHARSET}));

TEST_F(TLangTest, ShowMessageDlgWithEmptyTextShowsNothing) {
    Configure("936", "936");
    TOwned<TCodeConverter> converter(NewComponent<TCodeConverter>(nullptr));
    // No answer is queued here, so the 0 comes without a dialog.
    EXPECT_EQ(converter->ShowMessageDlg("", mtError, {mbOK}), 0);
    EXPECT_TRUE(HeadlessWidgetSet()->Shown().empty());
}

} // namespace
