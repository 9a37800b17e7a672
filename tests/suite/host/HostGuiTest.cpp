// krhost --gui against the built MERX52C.dll, on the Qt tests' private Xvfb display: after the
// script the user has the window, and the results come once the window is gone.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>

#include "platform/qt/QtWidgetSet.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "suite/host/Host.h"
#include "tests/suite/host/HostInstallation.h"
#include "tests/suite/host/HostOutput.h"

namespace {
class HostGuiTest : public ::testing::Test {
protected:
    int Run(std::vector<AnsiString> args) {
        args.insert(args.end(), {"--gui", "--library", AnsiString(KR_BINARY_DIR) + "/bin/MERX52C.dll"});
        THostOptions options;
        AnsiString error;
        EXPECT_TRUE(ParseHostOptions(args, options, error)) << error;
        return RunHost(options, Out, Err);
    }

    static TCustomForm* ShownForm() {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Visible()) return Screen->Forms(i);
        return nullptr;
    }

    std::ostringstream Out, Err;
};

TEST_F(HostGuiTest, TheUserHasTheWindowAfterTheScriptAndTheResultsComeWhenItIsGone) {
    bool waited = false, grabbed = false;
    // The user acts once the host waits for the display's events, which only its display loop
    // does: a picture, then the close box (Qt's close event, as the window manager sends it).
    QObject user; // the connections die with the test
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &user, [&] {
            if (std::exchange(waited, true)) return;
            QTimer::singleShot(0, &user, [&] {
                TCustomForm* form = ShownForm();
                QWidget* window = form ? QtWidget(form) : nullptr;
                if (!window) return;
                QImage picture = window->grab().toImage();
                grabbed = !picture.isNull() && picture.save(QString(KR_BINARY_DIR) + "/krhost-merx52.png");
                Out << "the user closes the window\n";
                window->close();
            });
        });
    EXPECT_EQ(Run({"--script", "show,visible"}), 0);
    EXPECT_EQ(Out.str(), OpenedAndShown + "visible -1\nthe user closes the window\n" + HiddenAndGone);
    EXPECT_TRUE(grabbed) << "no picture of the window in " << KR_BINARY_DIR;
    EXPECT_EQ(Err.str(), "");
}

// The user turns to the system page: it is laid out the first time it shows, the print date's label
// left of the edit and the date button right of it; a picture of it is kept beside the window's.
TEST_F(HostGuiTest, TheSystemPageAsTheUserSeesIt) {
    bool waited = false, grabbed = false;
    TRect label, edit, button;
    QRect editWidget;
    QObject user;
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &user, [&] {
            if (std::exchange(waited, true)) return;
            QTimer::singleShot(0, &user, [&] {
                TCustomForm* form = ShownForm();
                QWidget* window = form ? QtWidget(form) : nullptr;
                auto* pages = form ? dynamic_cast<TPageControl*>(form->FindComponent("pgOption")) : nullptr;
                if (!window || !pages) return;
                pages->UserSelect(1);
                QCoreApplication::processEvents();
                auto* edPrintDate = dynamic_cast<TWinControl*>(form->FindComponent("edPrintDate"));
                label = dynamic_cast<TControl*>(form->FindComponent("lblToday"))->BoundsRect();
                edit = edPrintDate->BoundsRect();
                button = dynamic_cast<TControl*>(form->FindComponent("btnPrintDate"))->BoundsRect();
                if (QWidget* widget = QtWidget(edPrintDate)) editWidget = widget->geometry();
                QImage picture = window->grab().toImage();
                grabbed = !picture.isNull() && picture.save(QString(KR_BINARY_DIR) + "/krhost-merx52-system.png");
                window->close();
            });
        });
    EXPECT_EQ(Run({"--script", "show"}), 0);
    EXPECT_TRUE(grabbed) << "no picture of the system page in " << KR_BINARY_DIR;
    EXPECT_EQ(label.Left, 8);
    EXPECT_EQ(label.Top, 9); // as the report layer lays the system page out
    EXPECT_LE(label.Right, edit.Left) << "the label does not overlap the edit";
    EXPECT_EQ(edit.Left, 70);
    EXPECT_EQ(edit.Top, 5);
    EXPECT_EQ(edit.Width(), 75);
    EXPECT_EQ(button.Left, edit.Right + 2);
    EXPECT_EQ(editWidget, QRect(70, 5, 75, edit.Height())) << "where the Qt window shows it";
}

TEST_F(HostGuiTest, AScriptThatClosesTheWindowLeavesTheUserNothing) {
    EXPECT_EQ(Run({"--script", "show,close"}), 0);
    EXPECT_EQ(Out.str(), OpenedAndShown + HiddenAndGone);
}
} // namespace
