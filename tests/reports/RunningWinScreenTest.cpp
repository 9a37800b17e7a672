// The wait window as a real Qt window under a private Xvfb display: its clip turns while the
// window is shown and the animation active, and rests on its stop frame otherwise.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "platform/qt/QtWidgetSet.h"
#include "reports/RunningWin.h"
#include "tests/ScratchTest.h"

namespace {

void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        Application->ProcessMessages();
    }
}

// One tick of the clip's timer, as the timer itself would give it.
void Tick(QTimer* timer) {
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    Pump();
}

class RunningWinScreen : public TScratchTest {};

TEST_F(RunningWinScreen, TheClipTurnsWhileTheWindowIsShown) {
    auto* wait = NewComponent<TfrmRunningWinC>(Application);
    wait->ShowRunning();
    QWidget* window = QtWidget(wait);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    Pump();
    ASSERT_TRUE(window->grab().toImage().save("running-window.png"));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->grab().toImage().pixelColor(2, 2), QColor(0, 255, 255)); // aqua

    QWidget* clip = QtWidget(wait->Animate1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->size(), QSize(16, 16));
    auto* timer = clip->findChild<QTimer*>("animationTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // The test gives the ticks itself: the timer stays on but would fire again only in a day, so a
    // slow machine cannot slip a tick of its own between two frames.
    timer->setInterval(24 * 3600 * 1000);
    ASSERT_TRUE(timer->isActive());

    // Twelve frames, all different, and round again to the first.
    std::vector<QImage> frames{clip->grab().toImage()};
    for (int i = 1; i <= 12; ++i) {
        Tick(timer);
        frames.push_back(clip->grab().toImage());
    }
    EXPECT_EQ(frames[12], frames[0]);
    for (int i = 1; i < 12; ++i) EXPECT_NE(frames[i], frames[i - 1]) << i;

    // Stopped, it rests on frame 8 and no longer ticks.
    wait->Animate1->SetActive(false);
    Pump();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(clip->grab().toImage(), frames[8]);
    // Hidden, it does not turn even when active.
    wait->Animate1->SetActive(true);
    wait->Hide();
    Pump();
    EXPECT_FALSE(timer->isActive());
    wait->Free();
    Pump();
}

} // namespace
