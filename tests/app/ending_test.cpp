// Ending the program: whatever tool windows are open, in whatever order they were opened and
// wherever they were kept, Esc in the main window (also after a menu was opened and closed), its
// close button and the desktop session's end leave no window on screen and end the event loop.

#include "app/betrachter.h"
#include "app/hilfe.h"
#include "app/histogramm.h"
#include "app/lupe.h"
#include "app/schritt.h"
#include "window_fixture.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <vector>

namespace {

enum class Tool { Kurzanleitung, Lupe, Betrachter, Histogramm, Schritt, Ueber };

struct Order {
    const char* name;
    std::vector<Tool> tools;
};

std::vector<QWidget*> visibleWindows()
{
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            shown.push_back(widget);
    }
    return shown;
}

} // namespace

class EndingTest : public WindowTest {
protected:
    // Places kept from an earlier run, overlapping each other and the main window; the step
    // window's does not fit on the test's screen.
    void keepPlacesFromAnEarlierRun()
    {
        QSettings settings(QStringLiteral("Farblabor"), QStringLiteral("Farblabor"));
        const std::pair<const char*, QPoint> kept[] = {
            { "Lupe", QPoint(20, 30) },
            { "Betrachter", QPoint(60, 40) },
            { "Histogramm", QPoint(100, 50) },
            { "SchrittFuerSchritt", QPoint(300, 300) },
            { "Kurzanleitung", QPoint(0, 0) },
            { "UeberFarblabor", QPoint(140, 60) },
        };
        for (const auto& [name, place] : kept)
            settings.setValue(QStringLiteral("werkzeugfenster/") + QLatin1String(name), place);
    }

    // Opens a tool window as a user does, from the main window; the window is watched.
    void open(Tool tool)
    {
        QWidget* shown = nullptr;
        switch (tool) {
        case Tool::Kurzanleitung:
            shown = &openWith(Qt::Key_F1, &ToolWindows::kurzanleitung);
            break;
        case Tool::Lupe:
            shown = &openWith(Qt::Key_F2, &ToolWindows::lupe);
            break;
        case Tool::Betrachter:
            shown = &openWith(Qt::Key_F3, &ToolWindows::betrachter);
            break;
        case Tool::Histogramm:
            shown = &openWith(Qt::Key_F4, &ToolWindows::histogramm);
            break;
        case Tool::Schritt:
            shown = &openWith(Qt::Key_F5, &ToolWindows::schritt);
            break;
        case Tool::Ueber:
            window->ueberItem->trigger();
            shown = window->toolWindows().ueber();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
            break;
        }
        opened.append(shown);
    }

    // Esc in the main window, with the focus in the grid.
    void escInTheWindow()
    {
        activate(*window);
        window->SG1->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_Escape);
    }

    // Runs `steps` inside the application's event loop, as the program's main does, and tells
    // whether the loop then ended by itself; one still running after some seconds is stopped.
    bool endsTheEventLoop(const std::function<void()>& steps)
    {
        bool aboutToQuit = false;
        const QMetaObject::Connection seen = QObject::connect(
            qApp, &QCoreApplication::aboutToQuit, [&aboutToQuit] { aboutToQuit = true; });
        bool stopped = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&stopped] {
            stopped = true;
            QCoreApplication::exit(1);
        });
        QTimer::singleShot(0, [&] {
            steps();
            watchdog.start(5000);
        });
        const int result = QApplication::exec();
        QObject::disconnect(seen);
        return result == 0 && !stopped && aboutToQuit;
    }

    // After the loop: nothing on screen, and the tool windows go with the main window.
    void expectEverythingGone()
    {
        for (QWidget* shown : visibleWindows())
            ADD_FAILURE() << "still on screen: " << shown->objectName().toStdString();
        window.reset();
        for (const QPointer<QWidget>& tool : opened)
            EXPECT_TRUE(tool.isNull());
    }

    QList<QPointer<QWidget>> opened;
};

class EndingOrderTest : public EndingTest, public ::testing::WithParamInterface<Order> { };

TEST_P(EndingOrderTest, EscInTheMainWindowEndsTheProgramWithEveryToolWindow)
{
    keepPlacesFromAnEarlierRun();
    const bool ended = endsTheEventLoop([this] {
        for (const Tool tool : GetParam().tools)
            open(tool);
        escInTheWindow();
    });
    EXPECT_TRUE(ended);
    expectEverythingGone();
}

INSTANTIATE_TEST_SUITE_P(InAnyOrder, EndingOrderTest,
    ::testing::Values(Order { "LupeThenBetrachter", { Tool::Lupe, Tool::Betrachter } },
        Order { "LupeThenHistogramm", { Tool::Lupe, Tool::Histogramm } },
        Order { "BetrachterThenLupe", { Tool::Betrachter, Tool::Lupe } },
        Order { "F2F3F4F5", { Tool::Lupe, Tool::Betrachter, Tool::Histogramm, Tool::Schritt } },
        Order { "AllBackwards",
            { Tool::Ueber, Tool::Schritt, Tool::Histogramm, Tool::Betrachter, Tool::Lupe,
                Tool::Kurzanleitung } },
        Order { "HelpFirst",
            { Tool::Kurzanleitung, Tool::Ueber, Tool::Lupe, Tool::Schritt, Tool::Betrachter,
                Tool::Histogramm } }),
    [](const ::testing::TestParamInfo<Order>& order) { return std::string(order.param.name); });

TEST_F(EndingTest, TheCloseButtonAndTheSessionsEndEndItToo)
{
    const std::vector<Tool> every { Tool::Lupe, Tool::Betrachter, Tool::Histogramm, Tool::Schritt,
        Tool::Kurzanleitung, Tool::Ueber };
    keepPlacesFromAnEarlierRun();
    const bool closed = endsTheEventLoop([&] {
        for (const Tool tool : every)
            open(tool);
        window->windowHandle()->close();
    });
    EXPECT_TRUE(closed);
    expectEverythingGone();

    // The desktop session ending asks the application to quit.
    opened.clear();
    startWindow();
    const bool quit = endsTheEventLoop([&] {
        for (const Tool tool : every)
            open(tool);
        QCoreApplication::quit();
    });
    EXPECT_TRUE(quit);
    expectEverythingGone();
}

TEST_F(EndingTest, TheToolWindowsAreTheMainWindowsOwnAndGoWithItAtOnce)
{
    for (const Tool tool : { Tool::Lupe, Tool::Betrachter, Tool::Histogramm, Tool::Schritt,
             Tool::Kurzanleitung, Tool::Ueber })
        open(tool);
    for (const QPointer<QWidget>& tool : opened) {
        EXPECT_EQ(tool->parentWidget(), window.get());
        EXPECT_TRUE(tool->isWindow());
    }
    // Before the event loop has had a turn, while the work is still being kept.
    escInTheWindow();
    EXPECT_FALSE(window->isVisible());
    for (QWidget* shown : visibleWindows())
        ADD_FAILURE() << "still on screen: " << shown->objectName().toStdString();
}

TEST_F(EndingTest, EscEndsItAfterAMenuWasOpenedAndClosed)
{
    open(Tool::Lupe);
    open(Tool::Betrachter);
    const bool ended = endsTheEventLoop([this] {
        activate(*window);
        window->Edit1->setFocus(Qt::OtherFocusReason);
        // Opened with a click and closed with Esc: the menu bar keeps the keyboard.
        QMenuBar& bar = *window->MM1;
        QTest::mouseClick(
            &bar, Qt::LeftButton, {}, bar.actionGeometry(window->viewMenu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->viewMenu->isVisible(); }));
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->viewMenu->isVisible(); }));
        ASSERT_TRUE(window->isVisible());
        press(Qt::Key_Escape);
    });
    EXPECT_TRUE(ended);
    expectEverythingGone();
}

struct FocusCase {
    const char* name;
    std::function<void(Tgfilter&)> focus;
};

class EscFocusTest : public WindowTest, public ::testing::WithParamInterface<FocusCase> { };

// The kinds of control beyond those of the window's own keyboard tests.
TEST_P(EscFocusTest, EscEndsItWhateverHasTheFocus)
{
    GetParam().focus(*window);
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, EnterInTheMenuBarOpensTheMenuItHighlightsAndAppliesNoFilter)
{
    setKernel({ "0", "0", "0", "0", "0", "0", "0", "0", "0" }, "1");
    const QImage before = imageOf(view());
    press(Qt::Key_Alt);
    ASSERT_EQ(window->MM1->activeAction(), window->M5->menuAction());
    press(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->M5->isVisible(); }));
    EXPECT_TRUE(imageOf(view()) == before);
    // Esc closes the menu first, as before.
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->M5->isVisible(); }));
    EXPECT_TRUE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Focus, EscFocusTest,
    ::testing::Values(FocusCase { "MenuBarAfterAlt",
                          [](Tgfilter& w) {
                              QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Alt);
                              ASSERT_TRUE(w.MM1->hasFocus());
                              ASSERT_NE(w.MM1->activeAction(), nullptr);
                          } },
        FocusCase { "MenuBarLeftFocused",
            [](Tgfilter& w) {
                w.MM1->setFocus(Qt::OtherFocusReason);
                ASSERT_TRUE(w.MM1->hasFocus());
            } },
        FocusCase { "Nothing",
            [](Tgfilter&) {
                QApplication::focusWidget()->clearFocus();
                ASSERT_EQ(QApplication::focusWidget(), nullptr);
            } },
        FocusCase { "PresetField",
            [](Tgfilter& w) {
                w.C1->lineEdit()->setFocus(Qt::OtherFocusReason);
                ASSERT_TRUE(w.C1->lineEdit()->hasFocus());
            } }),
    [](const ::testing::TestParamInfo<FocusCase>& focusCase) {
        return std::string(focusCase.param.name);
    });
