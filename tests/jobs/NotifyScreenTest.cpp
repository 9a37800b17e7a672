// TfrmNotify as a real window under a private Xvfb display: a screenshot whose Chinese texts are
// drawn as glyphs (different characters, different pixels), not as boxes. The Qt widget set and the
// display come from the Qt tests' environment.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "jobs/Notify.h"
#include "platform/qt/QtWidgetSet.h"

namespace {
void Pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        Application->ProcessMessages();
    }
}

// A cell's pixels inside its lines.
QImage CellImage(const QImage& grid, TStringAlignGrid* model, int col, int row) {
    TRect r = model->CellRect(col, row);
    return grid.copy(r.Left + 1, r.Top + 1, r.Right - r.Left - 2, r.Bottom - r.Top - 2);
}

int Ink(const QImage& image) {
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != background;
    return ink;
}

TEST(NotifyScreen, TheDialogShowsItsChineseTextsAsGlyphs) {
    auto* form = new TfrmNotify(Application, "", "");
    form->AfterConstruction();
    form->LoadList("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
                   "<R1 ID=\"U001\" Name=\"王小明\" Mob=\"13900000000\" Mail=\"wang@example.com\" Type=\"1\" "
                   "Msg=\"YNY\"/>"
                   "<R2 ID=\"U002\" Name=\"陈美玲\" Type=\"1\" Msg=\"NYN\"/></Root>");
    form->grReceive->FocusCell(3, 2); // the highlight away from the cells compared below
    form->Show();
    QWidget* window = QtWidget(form);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    Pump();
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save("notify-dialog.png")); // in the test's own folder
    QWidget* gridWidget = QtWidget(form->grReceive);
    ASSERT_NE(gridWidget, nullptr);
    const QImage grid = gridWidget->grab().toImage();
    TStringAlignGrid* model = form->grReceive;

    // Same width, same number of characters: only the characters differ.
    const struct { int Col1, Row1, Col2, Row2; } pairs[] = {{1, 1, 1, 2}, {6, 0, 7, 0}, {4, 1, 4, 0}};
    for (const auto& p : pairs) {
        QImage a = CellImage(grid, model, p.Col1, p.Row1), b = CellImage(grid, model, p.Col2, p.Row2);
        EXPECT_GT(Ink(a), 30) << p.Col1 << "," << p.Row1;
        EXPECT_GT(Ink(b), 30) << p.Col2 << "," << p.Row2;
        if (p.Col1 == p.Col2 || model->ColWidths(p.Col1) == model->ColWidths(p.Col2)) {
            EXPECT_NE(a, b);
        }
    }
    // The caption of OK is drawn too.
    const QImage ok = QtWidget(form->BitBtn1)->grab().toImage();
    EXPECT_GT(Ink(ok), 30);
    form->Free();
    Pump();
}
} // namespace
