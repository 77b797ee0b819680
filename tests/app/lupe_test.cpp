// The Pixel-Lupe: opened by F2 beside the window, following the pointer over the view, pinning a
// pixel, reading the grid as it is typed, and the calculation it copies for worksheets.

#include "app/lupe.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>

class LupeTest : public WindowTest {
protected:
    Lupe& openLupe() { return openWith(Qt::Key_F2, &ToolWindows::lupe); }
    // The part "Nächster Filter", and the part "Wie die Ansicht entstand".
    QString shownText(Lupe& lupe)
    {
        return lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))->toPlainText();
    }
    QString shownOrigin(Lupe& lupe)
    {
        return lupe.findChild<QPlainTextEdit*>(QStringLiteral("Entstehung"))->toPlainText();
    }
    // The number after "Ergebnis" on the line of a channel ("Rot", "Grün", "Blau").
    static int resultOf(const QString& text, const QString& channel)
    {
        const QRegularExpression line(QStringLiteral("^%1: .*Ergebnis (\\d+)$").arg(channel),
            QRegularExpression::MultilineOption);
        return line.match(text).captured(1).toInt();
    }
};

TEST_F(LupeTest, F2OpensItBesideTheWindowAndEscOrClosingHidesIt)
{
    Lupe& lupe = openLupe();
    EXPECT_TRUE(lupe.isVisible());
    EXPECT_EQ(lupe.windowTitle(), QStringLiteral("Pixel-Lupe"));
    EXPECT_EQ(window->lupeItem->shortcut(), QKeySequence(Qt::Key_F2));
    // Beside the window, on the screen.
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(lupe.frameGeometry().left() >= window->frameGeometry().right()
        || lupe.frameGeometry().right() <= screen.right() + 1);
    EXPECT_GE(lupe.x(), screen.left());

    QTest::keyClick(&lupe, Qt::Key_Escape);
    EXPECT_FALSE(lupe.isVisible());
    EXPECT_TRUE(window->isVisible());
    openLupe();
    lupe.close();
    EXPECT_FALSE(lupe.isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LupeTest, FollowsThePointerPinsOnClickAndMovesWithTheArrowKeys)
{
    Lupe& lupe = openLupe();
    QTest::mouseMove(window->I1, QPoint(10, 20));
    ASSERT_TRUE(lupe.pixel().has_value());
    EXPECT_EQ(*lupe.pixel(), QPoint(10, 20));
    EXPECT_FALSE(lupe.pinned());

    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_TRUE(lupe.pinned());
    EXPECT_EQ(window->I1->marker(), std::optional<QPoint>(QPoint(30, 40)));
    QTest::mouseMove(window->I1, QPoint(50, 60));
    EXPECT_EQ(*lupe.pixel(), QPoint(30, 40));

    QTest::keyClick(&lupe, Qt::Key_Right);
    QTest::keyClick(&lupe, Qt::Key_Down);
    QTest::keyClick(&lupe, Qt::Key_Down);
    EXPECT_EQ(*lupe.pixel(), QPoint(31, 42));
    EXPECT_EQ(window->I1->marker(), std::optional<QPoint>(QPoint(31, 42)));

    // A click on the pinned pixel frees it.
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(31, 42));
    EXPECT_FALSE(lupe.pinned());
    EXPECT_FALSE(window->I1->marker().has_value());

    // After a turn the view lies elsewhere in the panel; the pixel is still the one pointed at.
    click(window->S3);
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(5, 600));
    EXPECT_EQ(*lupe.pixel(), QPoint(5, 600));
    EXPECT_TRUE(shownOrigin(lupe).startsWith(QStringLiteral("Pixel (5, 600) – Vierteldrehung")));
}

TEST_F(LupeTest, ReadsTheGridAsItIsTypedAndNamesAnEntryThatDoesNotConvert)
{
    Lupe& lupe = openLupe();
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(lupe.rechenweg().contains(QStringLiteral("(-1)·")));
    window->SG1->setCell(0, 0, QStringLiteral("7"));
    EXPECT_TRUE(lupe.rechenweg().contains(QStringLiteral(": 7·")));

    window->SG1->setCell(2, 2, QStringLiteral("x"));
    EXPECT_EQ(shownText(lupe), QStringLiteral("'x' is not a valid integer value."));
    window->Edit1->setText(QStringLiteral("0x"));
    EXPECT_TRUE(messages.isEmpty()); // named in the Lupe, no box
    window->SG1->setCell(2, 2, QStringLiteral("1"));
    EXPECT_EQ(shownText(lupe), QStringLiteral("'0x' is not a valid integer value."));
}

TEST_F(LupeTest, CopiesTheCalculationThatFilterAnwendenThenShows)
{
    load(writePicture(QStringLiteral("klein.bmp"), 5, 4,
        [](int x, int y) { return qRgb(40 * x + 10, 50 * y + 20, (x * 37 + y * 91) % 256); }));
    setKernel({ "1", "2", "-1", "0", "3", "1", "-2", "1", "4" }, "3");
    Lupe& lupe = openLupe();
    struct Case {
        int border;
        const char* name;
    };
    for (const Case border :
        { Case { 0, "Spiegeln" }, Case { 1, "Erweitern" }, Case { 2, "Ignorieren" } }) {
        window->filterPanel().setBorderOption(border.border);
        for (const QPoint p : { QPoint(2, 1), QPoint(4, 2), QPoint(0, 3) }) {
            SCOPED_TRACE(std::string(border.name) + " at " + std::to_string(p.x()) + ", "
                + std::to_string(p.y()));
            click(window->D3);
            lupe.showPixel(p, true);
            QApplication::clipboard()->clear();
            click(lupe.findChild<QPushButton*>(QStringLiteral("Kopieren")));
            const QString copied = QApplication::clipboard()->text();
            EXPECT_TRUE(copied.startsWith(QStringLiteral("Pixel (%1, %2) – Rand: %3 – Faktor 3\n")
                                              .arg(p.x())
                                              .arg(p.y())
                                              .arg(QLatin1String(border.name))));
            // Each computed channel divides with its remainder, which completes the division.
            const QRegularExpression division(
                QStringLiteral("^(Rot|Grün|Blau): .* = (-?\\d+); \\2 / 3 = (-?\\d+) Rest (-?\\d+); "
                               "Ergebnis \\d+$"),
                QRegularExpression::MultilineOption);
            int divisions = 0;
            for (const QRegularExpressionMatch& m : division.globalMatch(copied)) {
                ++divisions;
                EXPECT_EQ(m.captured(3).toInt() * 3 + m.captured(4).toInt(), m.captured(2).toInt())
                    << m.captured(0).toStdString();
            }
            const bool unchanged = border.border == 2 && p != QPoint(2, 1);
            EXPECT_EQ(divisions, unchanged ? 0 : 3) << copied.toStdString();
            QApplication::clipboard()->clear();
            QTest::keyClick(&lupe, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), copied);
            // The values the border option took from elsewhere are named beside the calculation.
            EXPECT_EQ(shownText(lupe).contains(QStringLiteral("Vom Rand genommen")),
                border.border != 2 && p != QPoint(2, 1));
            click(window->D2);
            const QRgb shown = pixelOf(view(), p.x(), p.y());
            EXPECT_EQ(resultOf(copied, QStringLiteral("Rot")), qRed(shown)) << copied.toStdString();
            EXPECT_EQ(resultOf(copied, QStringLiteral("Grün")), qGreen(shown));
            EXPECT_EQ(resultOf(copied, QStringLiteral("Blau")), qBlue(shown));
            if (border.border == 2 && p != QPoint(2, 1)) {
                EXPECT_TRUE(copied.contains(QStringLiteral("Randpixel bleibt unverändert")));
            }
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LupeTest, EnteringACellSelectsItAndAWrongEntryHasTheFocusAfterItsMessage)
{
    // A click into a cell selects its text, so typing replaces it.
    QLineEdit* cell = window->SG1->editor(1, 1);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(cell->hasFocus());
    EXPECT_EQ(cell->selectedText(), QStringLiteral("9"));
    QTest::keyClicks(nullptr, QStringLiteral("5"));
    EXPECT_EQ(cell->text(), QStringLiteral("5"));
    // A second click places the cursor as usual.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(cell->selectedText().isEmpty());
    press(Qt::Key_Tab);
    EXPECT_EQ(window->SG1->editor(2, 1)->selectedText(), QStringLiteral("-1"));

    struct Case {
        const char* what;
        std::function<QLineEdit*()> entry;
    };
    const Case cases[] = {
        { "cell", [&] { return window->SG1->editor(0, 2); } },
        { "factor", [&] { return window->Edit1; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setKernel({ "0", "0", "0", "0", "1", "0", "0", "0", "0" }, "1");
        c.entry()->setText(QStringLiteral("1 2"));
        window->D4->setFocus(Qt::OtherFocusReason);
        messages.clear();
        click(window->D2);
        EXPECT_EQ(messages, QStringList { QStringLiteral("'1 2' is not a valid integer value.") });
        EXPECT_EQ(QApplication::focusWidget(), c.entry());
        EXPECT_EQ(c.entry()->selectedText(), QStringLiteral("1 2"));
    }
}

TEST_F(LupeTest, ShowsHowTheViewCameToBeBesideTheNextFilterAlsoAfterTouchedSettingsAndUndo)
{
    Lupe& lupe = openLupe();
    const QPoint p(120, 45);
    lupe.showPixel(p, true);
    EXPECT_EQ(shownOrigin(lupe), QStringLiteral("Unverändert seit dem Laden."));

    // A touched setting, then a colour button: the grey formula made the view, the typed
    // settings make the next filter.
    window->filterPanel().setBorderOption(1);
    window->SG1->setCell(0, 0, QStringLiteral("2"));
    click(window->D4);
    const QRgb before = pixelOf(window->savedPicture(), p.x(), p.y());
    const int grey = (77 * qRed(before) + 151 * qGreen(before) + 28 * qBlue(before)) >> 8;
    const QString greyLine = QStringLiteral("Rot: (77·%1 + 151·%2 + 28·%3) >> 8; Ergebnis %4")
                                 .arg(qRed(before))
                                 .arg(qGreen(before))
                                 .arg(qBlue(before))
                                 .arg(grey);
    EXPECT_TRUE(shownOrigin(lupe).contains(greyLine)) << shownOrigin(lupe).toStdString();
    EXPECT_TRUE(shownText(lupe).startsWith(
        QStringLiteral("Pixel (120, 45) – Rand: Erweitern – Faktor 1\nRot: 2·")));

    // Copied: the next filter first, in its header and three channel lines, then the origin.
    QApplication::clipboard()->clear();
    QTest::keyClick(&lupe, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Pixel (120, 45) – Rand: Erweitern – Faktor 1"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Rot: 2·")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Grün: 2·")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Blau: 2·")));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("Wie die Ansicht entstand:"));
    EXPECT_TRUE(lines.contains(greyLine));

    // After the filter and an undo back to the grey step, the grey formula again; after another
    // undo the view is the loaded one.
    click(window->D2);
    EXPECT_TRUE(shownOrigin(lupe).startsWith(QStringLiteral("Filter anwenden:\nPixel (120, 45)")));
    window->model().undo();
    EXPECT_TRUE(shownOrigin(lupe).contains(greyLine));
    window->model().undo();
    EXPECT_EQ(shownOrigin(lupe), QStringLiteral("Unverändert seit dem Laden."));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LupeTest, AnyKernelSumIsWrittenOutInFull)
{
    Lupe& lupe = openLupe();
    lupe.showPixel(QPoint(10, 10), true);
    setKernel({ "0", "0", "0", "0", "1073741824", "0", "0", "0", "0" }, "1");
    const QLabel* hint = nullptr;
    for (const QLabel* label : lupe.findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Summe der Matrix")))
            hint = label;
    }
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains(QStringLiteral("Flächen mal 1.073.741.824.")))
        << hint->text().toStdString();
    setKernel({ "0", "0", "0", "0", "1", "0", "0", "0", "0" }, "65535");
    EXPECT_TRUE(hint->text().contains(QStringLiteral("Flächen mal 0,000015.")))
        << hint->text().toStdString();
}
