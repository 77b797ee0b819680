// Where the tool windows open: beside the main window and each other where the screen has room,
// and where the user left them, also in the next run.

#include "betrachter.h"
#include "histogramm.h"
#include "lupe.h"
#include "placement.h"
#include "window_fixture.h"

class ToolWindowsTest : public WindowTest { };

TEST_F(ToolWindowsTest, OnAFullHdScreenTheThreeOpenBesideTheWindowAndEachOther)
{
    // The real windows' sizes, placed on a 1920 x 1080 screen with the main window centred.
    const QList<QSize> sizes = {
        openWith(Qt::Key_F2, &ToolWindows::lupe).frameGeometry().size(),
        openWith(Qt::Key_F3, &ToolWindows::betrachter).frameGeometry().size(),
        openWith(Qt::Key_F4, &ToolWindows::histogramm).frameGeometry().size(),
    };
    const QRect screen(0, 0, 1920, 1040); // less a panel
    QRect main(QPoint(0, 0), window->frameGeometry().size());
    main.moveCenter(screen.center());
    const QRect view(main.left() + 201, main.bottom() - 723, 807, 723);
    QList<QRect> open;
    for (const QSize size : sizes) {
        const QRect place(placeToolWindow(screen, main, view, open, size), size);
        EXPECT_TRUE(screen.contains(place));
        EXPECT_FALSE(place.intersects(main));
        for (const QRect& other : open)
            EXPECT_FALSE(place.intersects(other));
        open.append(place);
    }
}

TEST(ToolWindowPlacement, RightThenLeftThenBelowAndOnASmallScreenOffTheView)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect main(100, 50, 700, 500);
    const QRect view(300, 80, 500, 470);
    const QSize size(300, 400);
    EXPECT_EQ(placeToolWindow(screen, main, view, {}, size), QPoint(808, 0));
    // Below the first; with the right side full, left of the window, which is too narrow there,
    // so below it.
    const QRect right(808, 0, 300, 400);
    EXPECT_EQ(placeToolWindow(screen, main, view, { right }, size), QPoint(808, 408));
    const QRect below(808, 408, 300, 400);
    EXPECT_EQ(placeToolWindow(screen, main, view, { right, below }, size), QPoint(100, 558));
    // A screen no larger than the window: the tool window covers the panel, not the view.
    const QRect small(0, 0, 800, 600);
    const QRect whole(0, 0, 800, 600);
    const QRect panelOnly(200, 0, 600, 600);
    const QPoint p = placeToolWindow(small, whole, panelOnly, {}, QSize(180, 300));
    EXPECT_EQ(QRect(p, QSize(180, 300)).intersected(panelOnly).width(), 0);
}

TEST_F(ToolWindowsTest, AMovedToolWindowOpensWhereTheUserLeftItAlsoInTheNextRun)
{
    Lupe& lupe = openWith(Qt::Key_F2, &ToolWindows::lupe);
    lupe.move(37, 41);
    QTest::qWait(20);
    lupe.hide();
    startWindow();
    Lupe& again = openWith(Qt::Key_F2, &ToolWindows::lupe);
    EXPECT_EQ(again.pos(), QPoint(37, 41));
}
