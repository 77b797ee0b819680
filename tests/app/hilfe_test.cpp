// The menu "Hilfe": the Kurzanleitung (F1) with the keys of the real menus and a worked example
// whose numbers are the Pixel-Lupe's, and "Über Farblabor" with the version and the credits.
// What the page says is tested in tests/lesson.

#include "app/hilfe.h"
#include "app/lupe.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>

class HilfeTest : public WindowTest {
protected:
    Kurzanleitung& openKurzanleitung()
    {
        Kurzanleitung& hilfe = openWith(Qt::Key_F1, &ToolWindows::kurzanleitung);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&hilfe));
        return hilfe;
    }
};

TEST_F(HilfeTest, HilfeIsTheRightmostMenuF1OpensTheKurzanleitungAndEscClosesOnlyIt)
{
    EXPECT_EQ(window->MM1->actions().last(), window->helpMenu->menuAction());
    EXPECT_EQ(window->helpMenu->actions(),
        (QList<QAction*> { window->kurzanleitungItem, window->ueberItem }));

    Kurzanleitung& hilfe = openKurzanleitung();
    EXPECT_TRUE(hilfe.isVisible());
    EXPECT_EQ(hilfe.windowTitle(), QStringLiteral("Farblabor – Kurzanleitung"));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
    EXPECT_FALSE(hilfe.isVisible());
    // Esc in the tool window is not the main window's "Beenden".
    EXPECT_TRUE(window->isVisible());

    // Opened again, it is the same window; F1 still reaches it after the focus moved on.
    window->Edit1->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(&openKurzanleitung(), &hilfe);
    EXPECT_TRUE(hilfe.isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HilfeTest, KurzanleitungListsTheKeyOfEveryMenuItem)
{
    const QString text = openKurzanleitung().text();
    // Each key of a menu item, also of menus and items added later: the keys the help lists are
    // declared, and the menus must not have others.
    std::function<void(const QMenu&)> checkKeys = [&](const QMenu& menu) {
        for (const QAction* item : menu.actions()) {
            if (item->menu())
                checkKeys(*item->menu());
            if (!item->isVisible())
                continue;
            for (const QKeySequence& key : item->shortcuts()) {
                SCOPED_TRACE(key.toString().toStdString());
                EXPECT_TRUE(text.contains(key.toString(QKeySequence::NativeText)));
            }
        }
    };
    for (const QAction* menu : window->MM1->actions())
        checkKeys(*menu->menu());
    EXPECT_TRUE(text.contains(QStringLiteral("F1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Eingabetaste")));
}

TEST_F(HilfeTest, TheWorkedExampleIsWhatThePixelLupeShowsThere)
{
    const QString text = openKurzanleitung().text();

    // Done as the example tells: the preset chosen from the list, the pixel pinned in the Lupe.
    activate(*window);
    choosePreset(kBeispielVorgabe);
    window->SG1->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_F2);
    ASSERT_NE(window->toolWindows().lupe(), nullptr);
    Lupe& lupe = *window->toolWindows().lupe();
    lupe.showPixel(QPoint(kBeispielX, kBeispielY), true);

    // The next filter's part, before how the view came to be.
    const QString rechenweg = lupe.rechenweg().section(QStringLiteral("\nWie die Ansicht"), 0, 0);
    ASSERT_TRUE(
        rechenweg.startsWith(QStringLiteral("Pixel (%1, %2)").arg(kBeispielX).arg(kBeispielY)));
    for (const QString& line : rechenweg.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(text.contains(line));
    }
    // The sentence on the red channel divides as the Lupe does, with the remainder.
    const QRegularExpressionMatch red = QRegularExpression(
        QStringLiteral("\\nRot: .* = (-?\\d+); (\\1 / \\d+ = -?\\d+ Rest -?\\d+);"))
                                            .match(rechenweg);
    ASSERT_TRUE(red.hasMatch()) << rechenweg.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Summe: %1. Geteilt durch den Faktor: %2.")
                                  .arg(red.captured(1), red.captured(2))))
        << red.captured(2).toStdString();
    // The view holds the example's result: the example is the filter as it runs.
    EXPECT_TRUE(lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))
                    ->toPlainText()
                    .contains(QStringLiteral("Die Ansicht zeigt dieses Ergebnis.")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HilfeTest, UeberFarblaborShowsTheVersionAndTheCredits)
{
    window->ueberItem->trigger();
    ASSERT_NE(window->toolWindows().ueber(), nullptr);
    UeberFarblabor& ueber = *window->toolWindows().ueber();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ueber));
    EXPECT_EQ(ueber.windowTitle(), QStringLiteral("Über Farblabor"));
    const QString text = ueber.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Farblabor " FARBLABOR_VERSION)));
    EXPECT_FALSE(QStringLiteral(FARBLABOR_VERSION).isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Eileen Collins")));
    EXPECT_TRUE(text.contains(QStringLiteral("NASA")));
    EXPECT_TRUE(text.contains(QStringLiteral("Knopfsymbole")));

    QTest::keyClick(&ueber, Qt::Key_Escape);
    EXPECT_FALSE(ueber.isVisible());
    EXPECT_TRUE(window->isVisible());
}
