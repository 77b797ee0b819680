// Where the tool windows open: beside the main window and each other where the screen has room,
// else over the view, never over the controls and never off the screen; where the user left them,
// also in the next run, if that place lies on a screen there; and afresh once more on
// "Werkzeugfenster neu anordnen".

#include "app/betrachter.h"
#include "app/hilfe.h"
#include "app/histogramm.h"
#include "app/lupe.h"
#include "app/placement.h"
#include "app/schritt.h"
#include "window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace {

QSettings userSettings()
{
    return QSettings(QStringLiteral("Farblabor"), QStringLiteral("Farblabor"));
}

struct ScreenCase {
    const char* name;
    QRect screen; // the available area
};

} // namespace

class ToolWindowsTest : public WindowTest {
protected:
    // The five tool windows of F1 … F5, each opened once, with the frame sizes they were made at
    // and the least they can shrink to.
    struct Tool {
        QString name;
        QSize size;
        QSize minimum;
    };
    QList<Tool> openAllFive()
    {
        QList<QWidget*> shown { &openWith(Qt::Key_F2, &ToolWindows::lupe),
            &openWith(Qt::Key_F3, &ToolWindows::betrachter),
            &openWith(Qt::Key_F4, &ToolWindows::histogramm),
            &openWith(Qt::Key_F5, &ToolWindows::schritt),
            &openWith(Qt::Key_F1, &ToolWindows::kurzanleitung) };
        QList<Tool> tools;
        for (QWidget* tool : shown) {
            const QSize margins = tool->frameGeometry().size() - tool->size();
            tools.append({ tool->objectName(), window->toolWindows().firstSize(*tool) + margins,
                tool->minimumSizeHint().expandedTo(tool->minimumSize()) + margins });
        }
        return tools;
    }

    // The main window's surroundings as they would be on `screen`, with the window centred on
    // it as at the program's start.
    ToolWindowSurroundings centredOn(const QRect& screen)
    {
        ToolWindowSurroundings around = window->toolWindows().surroundings();
        QRect centred = around.main;
        centred.moveCenter(screen.center());
        const QPoint shift = centred.topLeft() - around.main.topLeft();
        around.screen = screen;
        around.main.translate(shift);
        around.controls.translate(shift);
        around.view.translate(shift);
        return around;
    }
};

class ToolWindowScreenTest : public ToolWindowsTest,
                             public ::testing::WithParamInterface<ScreenCase> { };

TEST_P(ToolWindowScreenTest, AllFiveOpenTogetherBesideOrOverTheViewButNeverOverTheControls)
{
    const QList<Tool> tools = openAllFive();
    // The controls: the left panel with the grid, the factor, the border options and the
    // buttons, and the menus above it.
    const ToolWindowSurroundings real = window->toolWindows().surroundings();
    EXPECT_TRUE(
        real.controls.contains(QRect(window->P5->mapToGlobal(QPoint(0, 0)), window->P5->size())));
    const QMenuBar& bar = *window->MM1;
    EXPECT_TRUE(real.controls.contains(
        bar.actionGeometry(window->helpMenu->menuAction()).translated(bar.mapToGlobal(QPoint()))));

    const ToolWindowSurroundings around = centredOn(GetParam().screen);

    QList<QRect> open;
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name.toStdString());
        const QRect place = placeToolWindow(around, open, tool.size, tool.minimum);
        EXPECT_TRUE(around.screen.contains(place))
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        EXPECT_FALSE(place.intersects(around.controls));
        EXPECT_GE(place.width(), tool.minimum.width());
        EXPECT_GE(place.height(), tool.minimum.height());
        // Shrunk only where the screen leaves no room for its size.
        if (place.size() != tool.size.boundedTo(around.screen.size())) {
            EXPECT_TRUE(place.intersects(around.view));
        }
        open.append(place);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ToolWindowScreenTest,
    ::testing::Values(ScreenCase { "Sxga", QRect(0, 0, 1280, 1024) },
        ScreenCase { "FullHd", QRect(0, 0, 1920, 1080) },
        ScreenCase { "FullHdWithAPanel", QRect(0, 0, 1920, 1040) },
        ScreenCase { "SecondScreenRightOfAnother", QRect(1920, 0, 1280, 1024) }),
    [](const ::testing::TestParamInfo<ScreenCase>& screen) {
        return std::string(screen.param.name);
    });

TEST_F(ToolWindowsTest, OnAFullHdScreenTheSmallOnesOpenBesideTheMainWindow)
{
    const QList<Tool> tools = openAllFive();
    const ToolWindowSurroundings around = centredOn(QRect(0, 0, 1920, 1080));
    QList<QRect> open;
    for (const Tool& tool : tools.mid(0, 3)) {
        SCOPED_TRACE(tool.name.toStdString());
        const QRect place = placeToolWindow(around, open, tool.size, tool.minimum);
        EXPECT_EQ(place.size(), tool.size);
        EXPECT_FALSE(place.intersects(around.main));
        for (const QRect& other : open)
            EXPECT_FALSE(place.intersects(other));
        open.append(place);
    }
}

TEST(ToolWindowPlacement, RightThenLeftThenBelowThenOverTheViewShrunkToTheScreen)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect main(100, 50, 700, 500);
    const QRect controls(100, 50, 200, 500);
    const QRect view(300, 80, 500, 470);
    const ToolWindowSurroundings around { screen, main, controls, view };
    const QSize size(300, 400);
    EXPECT_EQ(placeToolWindow(around, {}, size, size), QRect(QPoint(808, 0), size));
    // Below the first; with the right side full, left of the window, which is too narrow there,
    // so below it.
    const QRect right(808, 0, 300, 400);
    EXPECT_EQ(placeToolWindow(around, { right }, size, size), QRect(QPoint(808, 408), size));
    const QRect below(808, 408, 300, 400);
    EXPECT_EQ(placeToolWindow(around, { right, below }, size, size), QRect(QPoint(100, 558), size));

    // Too wide for any place beside: over the view, right of the controls, as wide as the screen
    // leaves it there and on no open window.
    const QRect wide = placeToolWindow(around, {}, QSize(1180, 760), QSize(600, 400));
    EXPECT_EQ(wide, QRect(300, 1024 - 760, 980, 760)); // low: the view reaches down to 549 only
    // Where it cannot shrink that far, it keeps its least size and covers what it must beside the
    // controls rather than them.
    const QRect tall = placeToolWindow(around, { right, below }, QSize(900, 1100), QSize(900, 500));
    EXPECT_EQ(tall.size(), QSize(900, 1024));
    EXPECT_FALSE(tall.intersects(controls));
    EXPECT_TRUE(screen.contains(tall));
}

TEST(ToolWindowPlacement, AScreenTooSmallForTheControlsAndTheWindowCoversTheViewLeast)
{
    // The main window fills the screen; a window wider than the view's side covers the controls
    // as little as it can.
    const QRect screen(0, 0, 800, 600);
    const ToolWindowSurroundings around { screen, QRect(0, 0, 800, 600), QRect(0, 0, 200, 600),
        QRect(200, 0, 600, 600) };
    const QRect place = placeToolWindow(around, {}, QSize(700, 300), QSize(700, 300));
    EXPECT_EQ(place.size(), QSize(700, 300));
    EXPECT_EQ(place.intersected(around.controls).width(), 100);
    EXPECT_TRUE(screen.contains(place));
}

TEST(ToolWindowPlacement, OnScreenOnlyWhenWhollyOnOne)
{
    const QList<QRect> screens { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080) };
    EXPECT_TRUE(onScreen(QRect(1300, 40, 440, 600), screens));
    EXPECT_TRUE(onScreen(QRect(0, 0, 1280, 1024), screens));
    // Across the two, or partly off both.
    EXPECT_FALSE(onScreen(QRect(1000, 40, 440, 600), screens));
    EXPECT_FALSE(onScreen(QRect(1000, 900, 200, 200), screens));
    EXPECT_FALSE(onScreen(QRect(-10, 0, 100, 100), screens));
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

TEST_F(ToolWindowsTest, APlaceKeptFromALargerScreenIsRefusedAndTheWindowPlacedAfresh)
{
    const QRect screen = window->screen()->availableGeometry();
    // Where the window opens with nothing kept.
    Histogramm& fresh = openWith(Qt::Key_F4, &ToolWindows::histogramm);
    const QRect afresh = fresh.geometry();
    startWindow();

    // Kept on a 1920 x 1080 screen, beyond the right edge of this one, or partly over it; and,
    // as earlier runs kept them, only the place.
    for (const QVariant& kept :
        { QVariant(QRect(1460, 400, 440, 380)), QVariant(QRect(screen.right() - 100, 10, 440, 380)),
            QVariant(QPoint(screen.right() - 100, 10)) }) {
        SCOPED_TRACE(kept.toString().toStdString());
        userSettings().setValue(QStringLiteral("werkzeugfenster/Histogramm"), kept);
        startWindow();
        Histogramm& histogramm = openWith(Qt::Key_F4, &ToolWindows::histogramm);
        EXPECT_EQ(histogramm.geometry(), afresh);
        EXPECT_TRUE(screen.contains(histogramm.frameGeometry()));
    }

    // A place and size that fit are taken.
    userSettings().setValue(QStringLiteral("werkzeugfenster/Histogramm"), QRect(12, 34, 460, 480));
    startWindow();
    Histogramm& kept = openWith(Qt::Key_F4, &ToolWindows::histogramm);
    EXPECT_EQ(QRect(kept.pos(), kept.size()), QRect(12, 34, 460, 480));
}

TEST_F(ToolWindowsTest, AToolWindowGrowingWithItsTextStaysOnTheScreen)
{
    const QRect screen = window->screen()->availableGeometry();
    userSettings().setValue(QStringLiteral("werkzeugfenster/Lupe"), QPoint(300, 250));
    Lupe& lupe = openWith(Qt::Key_F2, &ToolWindows::lupe);
    ASSERT_EQ(lupe.pos(), QPoint(300, 250));
    ASSERT_TRUE(screen.contains(lupe.frameGeometry()));

    // As its layout makes it when a longer text wraps.
    lupe.resize(lupe.width(), lupe.height() + 100);
    EXPECT_TRUE(screen.contains(lupe.frameGeometry()));
    EXPECT_EQ(lupe.frameGeometry().bottom(), screen.bottom());
    EXPECT_EQ(lupe.x(), 300);
    // Not a place the user chose: the next run opens it where it was kept.
    lupe.hide();
    EXPECT_EQ(
        userSettings().value(QStringLiteral("werkzeugfenster/Lupe")).toPoint(), QPoint(300, 250));
}

TEST_F(ToolWindowsTest, NeuAnordnenPlacesTheOpenOnesAfreshAndForgetsTheKeptPlaces)
{
    EXPECT_TRUE(window->viewMenu->actions().contains(window->rearrangeItem));
    EXPECT_EQ(window->rearrangeItem->text(), QStringLiteral("Werkzeugfenster &neu anordnen"));
    Lupe& lupe = openWith(Qt::Key_F2, &ToolWindows::lupe);
    Betrachter& betrachter = openWith(Qt::Key_F3, &ToolWindows::betrachter);
    const QRect lupeAfresh = lupe.geometry();
    const QRect betrachterAfresh = betrachter.geometry();

    // Moved by the user, then hidden: the places are kept.
    lupe.move(lupeAfresh.topLeft() + QPoint(30, 20));
    betrachter.move(5, 6);
    QTest::qWait(20);
    betrachter.hide();
    EXPECT_EQ(userSettings().value(QStringLiteral("werkzeugfenster/Betrachter")).toRect(),
        QRect(QPoint(5, 6), betrachterAfresh.size()));

    window->rearrangeItem->trigger();
    EXPECT_EQ(lupe.geometry(), lupeAfresh);
    EXPECT_FALSE(betrachter.isVisible());
    EXPECT_FALSE(userSettings().contains(QStringLiteral("werkzeugfenster/Betrachter")));
    // Opened again, the Betrachter too is where and as large as at its first opening.
    openWith(Qt::Key_F3, &ToolWindows::betrachter);
    EXPECT_EQ(betrachter.geometry(), betrachterAfresh);
    lupe.hide();
    betrachter.hide();
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("werkzeugfenster"));
    EXPECT_TRUE(settings.childKeys().isEmpty()) << settings.childKeys().join(' ').toStdString();
    EXPECT_TRUE(messages.isEmpty());
}
