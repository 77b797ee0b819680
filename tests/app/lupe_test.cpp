// The Pixel-Lupe: opened by F2 beside the window, following the pointer over the view, pinning a
// pixel, reading the grid as it is typed, showing and copying its texts (their content is tested
// with the lesson layer).

#include "app/lupe.h"
#include "lesson/lupe.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

// Opens the Pixel-Lupe with F2 and checks that it follows the mouse over the picture panel, the
// typed filter entries and the model's history. Its texts are read from its child widgets and,
// where the content matters, compared with what lupeTexts() returns for the same model and pixel.
// Mouse positions on the panel serve directly as pixel coordinates. Bad entries must be named
// inside the Lupe while typing, and give a message only when the filter is run.
class LupeTest : public WindowTest {
protected:
    Lupe& openLupe() { return openWith(Qt::Key_F2, &ToolWindows::lupe); }
    // The part "Nächster Filter", and the part "Wie die Ansicht entstand".
    QString shownText(Lupe& lupe)
    {
        // The child is found by its object name, so renaming the widget breaks this lookup.
        return lupe.findChild<QPlainTextEdit*>(QStringLiteral("Rechenweg"))->toPlainText();
    }
    QString shownOrigin(Lupe& lupe)
    {
        return lupe.findChild<QPlainTextEdit*>(QStringLiteral("Entstehung"))->toPlainText();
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
    // Either condition is enough, as a screen may have too little room to the right of the window.
    EXPECT_TRUE(lupe.frameGeometry().left() >= window->frameGeometry().right()
        || lupe.frameGeometry().right() <= screen.right() + 1);
    EXPECT_GE(lupe.x(), screen.left());

    QTest::keyClick(&lupe, Qt::Key_Escape);
    EXPECT_FALSE(lupe.isVisible());
    EXPECT_TRUE(window->isVisible());
    openLupe();
    lupe.close();
    // Closing only hides the window: the reference from the first opening is still used here.
    EXPECT_FALSE(lupe.isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LupeTest, FollowsThePointerPinsOnClickAndMovesWithTheArrowKeys)
{
    Lupe& lupe = openLupe();
    QTest::mouseMove(window->I1, QPoint(10, 20));
    // Stops the test before the optional is dereferenced in case the mouse move did not arrive.
    ASSERT_TRUE(lupe.pixel().has_value());
    EXPECT_EQ(*lupe.pixel(), QPoint(10, 20));
    EXPECT_FALSE(lupe.pinned());

    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_TRUE(lupe.pinned());
    EXPECT_EQ(window->I1->marker(), std::optional<QPoint>(QPoint(30, 40)));
    QTest::mouseMove(window->I1, QPoint(50, 60));
    // While a pixel is pinned, moving the mouse has no effect on it.
    EXPECT_EQ(*lupe.pixel(), QPoint(30, 40));

    QTest::keyClick(&lupe, Qt::Key_Right);
    QTest::keyClick(&lupe, Qt::Key_Down);
    QTest::keyClick(&lupe, Qt::Key_Down);
    // One step right and two down from (30, 40) give (31, 42), and the marker in the panel has to
    // move along.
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
    // The top left cell is the first factor of the sum, so its value directly follows the colon;
    // negative ones such as -1 are put in brackets.
    EXPECT_TRUE(lupe.rechenweg().contains(QStringLiteral(": 7·")));

    window->SG1->setCell(2, 2, QStringLiteral("x"));
    EXPECT_EQ(shownText(lupe), QStringLiteral("'x' is not a valid integer value."));
    window->Edit1->setText(QStringLiteral("0x"));
    EXPECT_TRUE(messages.isEmpty()); // named in the Lupe, no box
    window->SG1->setCell(2, 2, QStringLiteral("1"));
    // The cells are read before the factor. With both wrong the cell's error is named, and the
    // factor's appears once the cell converts.
    EXPECT_EQ(shownText(lupe), QStringLiteral("'0x' is not a valid integer value."));
}

TEST_F(LupeTest, ShowsAndCopiesTheLessonsTextsOfThePixelWithTheEntriesAsTyped)
{
    // Five by four pixels, small enough that the points below reach the edges. Red and green rise
    // steadily with x and y up to 170, so neither wraps around, and neighbouring pixels differ.
    load(writePicture(QStringLiteral("klein.bmp"), 5, 4,
        [](int x, int y) { return qRgb(40 * x + 10, 50 * y + 20, (x * 37 + y * 91) % 256); }));
    // These entries add up to 9 while the factor is 3, and they are not symmetric, so a mirrored
    // or turned kernel would show in the texts.
    setKernel({ "1", "2", "-1", "0", "3", "1", "-2", "1", "4" }, "3");
    Lupe& lupe = openLupe();
    // The label that says what the kernel's sum does.
    const auto hint = [&lupe] {
        for (const QLabel* label : lupe.findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Summe der Matrix")))
                return label->text();
        }
        return QString();
    };
    for (int border = 0; border < 3; ++border) {
        window->filterPanel().setBorderOption(border);
        // The kernel fits inside the picture around (2, 1), reaches over the right edge at (4, 2)
        // and over two edges in the corner (0, 3), where the border options matter.
        for (const QPoint p : { QPoint(2, 1), QPoint(4, 2), QPoint(0, 3) }) {
            SCOPED_TRACE(std::to_string(border) + " at " + std::to_string(p.x()) + ", "
                + std::to_string(p.y()));
            // The filter press at the end of the round before left its result in the view; this
            // puts the saved picture back so that each round starts alike.
            click(window->D3);
            lupe.showPixel(p, true);
            const LupeTexts texts = lupeTexts(window->model(), p.x(), p.y(), true);
            ASSERT_FALSE(texts.copied.empty());
            QApplication::clipboard()->clear();
            click(lupe.findChild<QPushButton*>(QStringLiteral("Kopieren")));
            EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(texts.copied));
            // Emptied again, as otherwise the text left by the button would make the check of
            // Ctrl+C pass by itself.
            QApplication::clipboard()->clear();
            QTest::keyClick(&lupe, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(texts.copied));
            EXPECT_EQ(shownText(lupe), QString::fromStdString(texts.nextFilter));
            EXPECT_EQ(shownOrigin(lupe), QString::fromStdString(texts.origin));
            EXPECT_EQ(hint(), QString::fromStdString(texts.hint));
            // The filter's press is heard: the Lupe shows that the view has its result now.
            click(window->D2);
            EXPECT_TRUE(
                shownText(lupe).endsWith(QStringLiteral("Die Ansicht zeigt dieses Ergebnis.")));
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
    // The centre cell holds 9 when the window starts, and its neighbour to the right, reached by
    // Tab, holds -1.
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
        // A valid kernel for both cases, so the entry spoiled next is the only one that can stop
        // the filter.
        setKernel({ "0", "0", "0", "0", "1", "0", "0", "0", "0" }, "1");
        c.entry()->setText(QStringLiteral("1 2"));
        // The focus starts on another control, so finding it in the wrong entry afterwards is the
        // result of the failed press.
        window->D4->setFocus(Qt::OtherFocusReason);
        messages.clear();
        click(window->D2);
        EXPECT_EQ(messages, QStringList { QStringLiteral("'1 2' is not a valid integer value.") });
        EXPECT_EQ(QApplication::focusWidget(), c.entry());
        EXPECT_EQ(c.entry()->selectedText(), QStringLiteral("1 2"));
    }
}

TEST_F(LupeTest, ShowsHowTheViewCameToBeAfterEachPressAndAfterUndo)
{
    Lupe& lupe = openLupe();
    const QPoint p(120, 45);
    lupe.showPixel(p, true);
    const auto origin = [&] {
        // Worked out anew from the model at each call, so it can be compared with the shown text
        // after an operation as well as after undo.
        return QString::fromStdString(lupeTexts(window->model(), p.x(), p.y(), true).origin);
    };
    EXPECT_EQ(shownOrigin(lupe), QStringLiteral("Unverändert seit dem Laden."));

    window->filterPanel().setBorderOption(1);
    // Neither the border option nor a typed cell becomes a step: the two undos below take back
    // just the filter and the grey picture.
    window->SG1->setCell(0, 0, QStringLiteral("2"));
    click(window->D4);
    EXPECT_TRUE(shownOrigin(lupe).startsWith(QStringLiteral("Pixel (120, 45) – Graustufenbild")))
        << shownOrigin(lupe).toStdString();
    EXPECT_EQ(shownOrigin(lupe), origin());
    // The next filter's text starts with the 2 typed into the first cell and has the border option
    // chosen above.
    EXPECT_TRUE(shownText(lupe).startsWith(
        QStringLiteral("Pixel (120, 45) – Rand: Erweitern – Faktor 1\nRot: 2·")));
    click(window->D2);
    // With automatic reset the filter starts from the saved picture, so the grey conversion does
    // not appear in the origin until undo brings that view back.
    EXPECT_TRUE(shownOrigin(lupe).startsWith(QStringLiteral("Filter anwenden:\nPixel (120, 45)")));
    window->model().undo();
    EXPECT_TRUE(shownOrigin(lupe).startsWith(QStringLiteral("Pixel (120, 45) – Graustufenbild")));
    EXPECT_EQ(shownOrigin(lupe), origin());
    window->model().undo();
    EXPECT_EQ(shownOrigin(lupe), QStringLiteral("Unverändert seit dem Laden."));
    EXPECT_TRUE(messages.isEmpty());
}
