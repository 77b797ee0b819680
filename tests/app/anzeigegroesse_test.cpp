// "Ansicht → Anzeigegröße": the sizes a screen is offered, the size chosen at start from the kept
// setting, and the submenu that keeps the choice.

#include "app/anzeigegroesse.h"
#include "window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSettings>

namespace {

QSettings userSettings()
{
    return QSettings(QStringLiteral("Farblabor"), QStringLiteral("Farblabor"));
}

} // namespace

class AnzeigegroesseTest : public WindowTest {
protected:
    QMenu& sizeMenu() const
    {
        return *window->viewMenu->findChild<QMenu*>(QStringLiteral("Anzeigegroesse"));
    }
    // The sizes the submenu offers as shown when it opens, the chosen one marked with "*".
    QStringList offered() const
    {
        QMenu& menu = sizeMenu();
        emit menu.aboutToShow();
        QStringList items;
        for (const QAction* item : menu.actions()) {
            if (item->isVisible() && item->isCheckable())
                items << item->text() + (item->isChecked() ? QStringLiteral("*") : QString());
        }
        return items;
    }
};

TEST_F(AnzeigegroesseTest, TheWindowIsOfferedTheSizesAtWhichItFitsTheClassroomScreens)
{
    // The window's own size at 100 %, and the free area of screens with a task bar of 40 pixels.
    const QSize size = window->frameGeometry().size();
    struct Case {
        QSize screen;
        std::vector<int> offered;
    };
    const Case cases[] = {
        { { 1024, 728 }, { 100 } }, // smaller than the window itself: 100 % stays
        { { 1280, 984 }, { 100, 125 } },
        { { 1920, 1040 }, { 100, 125 } },
        { { 2560, 1400 }, { 100, 125, 150 } },
        { { 3840, 2120 }, { 100, 125, 150, 200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        EXPECT_EQ(fittingSizes(size, c.screen), c.offered);
    }
}

TEST(Anzeigegroesse, FitsCountsWholeDevicePixelsAtEachEdge)
{
    EXPECT_EQ(fittingSizes({ 100, 80 }, { 125, 100 }), (std::vector<int> { 100, 125 }));
    EXPECT_EQ(fittingSizes({ 100, 80 }, { 124, 100 }), std::vector<int> { 100 });
    EXPECT_EQ(fittingSizes({ 100, 80 }, { 125, 99 }), std::vector<int> { 100 });
    // 101 × 1.25 = 126.25 takes 127 device pixels.
    EXPECT_EQ(fittingSizes({ 101, 80 }, { 126, 100 }), std::vector<int> { 100 });
    EXPECT_EQ(fittingSizes({ 100, 80 }, { 200, 160 }), (std::vector<int> { 100, 125, 150, 200 }));
}

TEST(Anzeigegroesse, TheKeptSettingChoosesTheScaleFactorAtStart)
{
    const QSize window { 1008, 742 };
    const QSize fullHd { 1920, 1040 };
    const QSize uhd { 3840, 2120 };
    struct Case {
        const char* setting;
        QSize screen;
        int size;
        const char* factor; // QT_SCALE_FACTOR; empty: none is set
    };
    const Case cases[] = {
        { "", fullHd, 100, "" }, // nothing kept: the window as it has always been
        { "100", uhd, 100, "" },
        { "125", fullHd, 125, "1.25" },
        { "150", uhd, 150, "1.5" },
        { "200", uhd, 200, "2" },
        // Kept on a larger screen: the largest that fits this one.
        { "200", fullHd, 125, "1.25" },
        { "150", { 1024, 728 }, 100, "" },
        // Not one of the sizes: 100 %.
        { "130", uhd, 100, "" },
        { "1.5", uhd, 100, "" },
        { "groß", uhd, 100, "" },
        { "-125", uhd, 100, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const int size = startSize(keptSize(QString::fromUtf8(c.setting)), window, c.screen);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(scaleFactorFor(size), QByteArray(c.factor));
    }
}

TEST_F(AnzeigegroesseTest, TheMenuKeepsTheChoiceForTheNextStartAndSaysSo)
{
    // The offscreen screen is smaller than the window: only 100 % fits there.
    EXPECT_EQ(offered(), QStringList { QStringLiteral("100 %*") });
    const QAction* note = window->findChild<QAction*>(QStringLiteral("AnzeigegroesseHinweis"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("(wirkt beim nächsten Start)"));
    EXPECT_FALSE(note->isEnabled());

    // Chosen on a larger screen, as the next start reads it.
    QAction* item150 = window->findChild<QAction*>(QStringLiteral("Anzeigegroesse150"));
    ASSERT_NE(item150, nullptr);
    item150->trigger();
    EXPECT_EQ(userSettings().value(anzeigegroesseKey()).toInt(), 150);
    EXPECT_EQ(readKeptSize(), 150);
    // One size at a time.
    int checked = 0;
    for (const QAction* item : sizeMenu().actions())
        checked += item->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);

    // Started again where it does not fit: the size in use is shown as chosen, and the kept one
    // stays for the larger screen.
    startWindow();
    EXPECT_EQ(offered(), QStringList { QStringLiteral("100 %*") });
    EXPECT_EQ(readKeptSize(), 150);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}
