// The manager's three windows as real Qt windows on the tests' private Xvfb display: a
// screenshot of each, its Chinese texts drawn with real glyphs, and the user's clicks answered.
#include <QRawFont>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>

#include "platform/qt/QtWidgetSet.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "tests/suite/manager/ManagerTest.h"

namespace {

QString Q(const AnsiString& text) {
    return QString::fromStdString(AnsiToUtf8(text));
}

TCustomForm* ShownForm(const char* className) {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->Visible() && Screen->Forms(i)->ClassName() == className) return Screen->Forms(i);
    return nullptr;
}

class F2WindowGuiTest : public TManagerTest {
protected:
    void SetUp() override {
        TManagerTest::SetUp();
        F2 = OleGet(Manager, "Com_F2Window");
    }

    // Once the window of className shows: a picture of it under picture's name, a check that
    // the font of control draws each character of text, then act.
    void WhenShown(const char* className, const char* picture, const char* control, const AnsiString& text,
                   std::function<void(TCustomForm&)> act) {
        QTimer::singleShot(0, [=, this] {
            TCustomForm* form = ShownForm(className);
            ASSERT_NE(form, nullptr) << className;
            QWidget* window = QtWidget(form);
            ASSERT_NE(window, nullptr);
            const QImage image = window->grab().toImage();
            Pictured = image.save(QString(KR_BINARY_DIR) + "/" + picture);
            Colours = 0;
            const QRgb first = image.pixel(0, 0);
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    if (image.pixel(x, y) != first) ++Colours;
            auto* part = dynamic_cast<TWinControl*>(form->FindComponent(control));
            QWidget* widget = part ? QtWidget(part) : window;
            const QList<quint32> glyphs = QRawFont::fromFont(widget->font()).glyphIndexesForString(Q(text));
            Glyphs = static_cast<int>(glyphs.size());
            for (quint32 glyph : glyphs)
                if (glyph == 0) Glyphs = -1;
            act(*form);
        });
    }

    static void Click(TCustomForm& form, const char* name) {
        auto* control = dynamic_cast<TWinControl*>(form.FindComponent(name));
        ASSERT_NE(control, nullptr) << name;
        QTest::mouseClick(QtWidget(control), Qt::LeftButton);
    }

    Variant F2;
    bool Pictured = false;
    int Colours = 0;
    int Glyphs = 0;
};

TEST_F(F2WindowGuiTest, TheLookupWindowShowsTheRowsAndAnswersTheClickedOne) {
    WhenShown("TfrmF2Lookup", "manager-lookup.png", "lvData", "会计凭证", [](TCustomForm& form) {
        dynamic_cast<TListView*>(form.FindComponent("lvData"))->UserSelect(1);
        Click(form, "btnOk");
    });
    const Variant rows = OleCall(F2, "F2GetData", {VarArrayOf({"CMSMQ", "10", VarArrayOf({"9"}), false, "", "KRV", "KRV", 0,
                                                               1, false, 3, "", "", "", "", true, true, Manager, "796"})});
    EXPECT_TRUE(Pictured);
    EXPECT_GT(Colours, 1000);
    EXPECT_EQ(Glyphs, 4);
    ASSERT_TRUE(rows.IsArray());
    EXPECT_EQ(VarToStr(rows[0][0]), "9020");
}

TEST_F(F2WindowGuiTest, TheCalendarAnswersTheClickedDay) {
    WhenShown("TfrmInputDay", "manager-calendar.png", "btnOk", "民国年月日确定", [](TCustomForm& form) {
        for (int i = 0; i < 42; ++i) {
            auto* day = dynamic_cast<TSpeedButton*>(form.FindComponent("btnDay" + IntToStr(i)));
            if (day && day->Tag() == 20) UserInput::Click(day);
        }
        Click(form, "btnOk");
    });
    EXPECT_EQ(VarToStr(OleCall(F2, "ShowInputDay", {VarArrayOf({true, "20240305", "KRV"})})), "20240320");
    EXPECT_TRUE(Pictured);
    EXPECT_GT(Colours, 1000);
    EXPECT_EQ(Glyphs, 7);
}

TEST_F(F2WindowGuiTest, ThePhraseWindowAnswersTheChosenPhraseAndCancelGivesNothing) {
    WhenShown("TfrmPhrase", "manager-phrases.png", "lbPhrases", "每周一例行报表", [](TCustomForm& form) {
        Click(form, "btnOk");
    });
    Variant user = "796", db = "KRV";
    EXPECT_EQ(VarToStr(OleCall(F2, "GetPhrase", {Variant::ByRef(user), Variant::ByRef(db), 0})), "每周一例行报表");
    EXPECT_TRUE(Pictured);
    EXPECT_GT(Colours, 500);
    EXPECT_EQ(Glyphs, 7);
    WhenShown("TfrmPhrase", "manager-phrases.png", "lbPhrases", "", [](TCustomForm& form) { Click(form, "btnCancel"); });
    EXPECT_EQ(VarToStr(OleCall(F2, "GetPhrase", {Variant::ByRef(user), Variant::ByRef(db), 0})), "");
}

TEST_F(F2WindowGuiTest, EnterAndEscAtTheKeyboardChooseAndCancel) {
    // Typed into the search box: the list follows, Enter takes its only row.
    WhenShown("TfrmF2Lookup", "manager-lookup-typed.png", "edSearch", "", [](TCustomForm& form) {
        QWidget* search = QtWidget(dynamic_cast<TWinControl*>(form.FindComponent("edSearch")));
        QTest::keyClicks(search, "9070");
        QTest::keyClick(search, Qt::Key_Return);
    });
    const Variant request = VarArrayOf({"CMSMQ", "10", VarArrayOf({""}), false, "", "KRV", "KRV", 0, 1, false, 3, "",
                                        "", "", "", true, true, Manager, "796"});
    const Variant rows = OleCall(F2, "F2GetData", {request});
    ASSERT_TRUE(rows.IsArray());
    EXPECT_EQ(VarToStr(rows[0][1]), "折旧单");
    WhenShown("TfrmInputDay", "manager-calendar.png", "", "", [](TCustomForm& form) {
        QTest::keyClick(QtWidget(&form), Qt::Key_Escape);
    });
    EXPECT_EQ(VarToStr(OleCall(F2, "ShowInputDay", {VarArrayOf({false, "20240305", "KRV"})})), "");
}

} // namespace
