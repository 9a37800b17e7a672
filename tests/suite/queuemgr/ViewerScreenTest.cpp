// The report viewer as a real Qt window under a private Xvfb display: the screenshot shows the
// report's Chinese text as glyphs, and another page shows other pixels.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "platform/qt/QtWidgetSet.h"
#include "suite/queuemgr/QueueManager.h"
#include "tests/suite/queuemgr/ReportSamples.h"

namespace {

// Qt's events and the application's own messages are handled in turn, several times over, because
// work done for one queue can add to the other.
void Pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        Application->ProcessMessages();
    }
}

// Takes the bottom right pixel as the background and counts the pixels that differ from it. An
// evenly coloured image gives 0, so a positive count means something was drawn. The image must not
// be empty.
int Ink(const QImage& image) {
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != background;
    return ink;
}

class ViewerScreen : public TScratchTest {};

TEST_F(ViewerScreen, TheViewerShowsTheReportsPagesAsGlyphs) {
    const std::string output = (Folder / "Output").string() + "/";
    WriteRun(output, "KRV", "20261225000001", "202612250001", true, true);
    Variant manager(static_cast<IDispatch*>(new TQueueManager(output)));
    ASSERT_EQ(OleCall(manager, "OpenReport",
                      {VarArrayOf({VarArrayOf({"20261225000001", "202612250001", "ADMIN", 3}), "ADMIN", true})})
                  .AsInteger(),
              orOpened);
    TfrmReportViewer* viewer = nullptr;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* v = dynamic_cast<TfrmReportViewer*>(Screen->Forms(i))) viewer = v;
    ASSERT_NE(viewer, nullptr);
    QWidget* window = QtWidget(viewer);
    ASSERT_NE(window, nullptr);
    // A window not yet on the display may have nothing painted, so the test waits up to 20 seconds
    // for it before taking pictures.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    Pump();
    ASSERT_TRUE(window->grab().toImage().save("report-viewer.png")); // in the test's own folder
    // Just the text box is grabbed, so the frame, buttons and page list cannot add to the count.
    const QImage first = QtWidget(viewer->memPage)->grab().toImage();
    EXPECT_GT(Ink(first), 200);
    viewer->lstPages->SetItemIndex(1);
    viewer->lstPagesClick(viewer->lstPages);
    Pump();
    const QImage second = QtWidget(viewer->memPage)->grab().toImage();
    EXPECT_GT(Ink(second), 200);
    EXPECT_NE(first, second);
    const QImage pages = QtWidget(viewer->lstPages)->grab().toImage();
    EXPECT_GT(Ink(pages), 60); // "第 1 页", "第 2 页"
    // Freed while the scratch folder still exists, with a last round of events for whatever the
    // closing left queued.
    viewer->Free();
    Pump();
}

} // namespace
