// "Schritt für Schritt": the 3x3 frame walked over a region of what the next "Filter anwenden"
// reads, placed by clicks and the arrow keys, stepped by its keys, restarted by every change of
// what it reads in the window; the text it copies for the board. The walk's results, texts and
// rows are tested with the lesson layer.

#include "app/betrachter.h"
#include "app/hilfe.h"
#include "app/schritt.h"
#include "model/operations.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <cstdlib>
#include <random>

// Drives the step window through the real main window and judges it mainly by its copied text,
// which the helpers here cut back into rows of cells. The walk fills result cells in reading order
// and depends on the kernel, factor, border option, region and the picture the filter would read;
// a change of one of these sends it back to zero. The tests therefore set these inputs first, then
// step, and take the text before doing anything that restarts the walk. The filter itself serves
// as the reference for the pixel values.
class SchrittTest : public WindowTest {
protected:
    SchrittFuerSchritt& openSchritt() { return openWith(Qt::Key_F5, &ToolWindows::schritt); }

    // The rows of one block of the copied text ("Rot vorher", "Blau nachher" …), each cell's text.
    static std::vector<QStringList> block(const QString& text, const QString& title)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        std::vector<QStringList> rows;
        // A title that is not found gives -1, and the loop condition then leaves the result empty.
        const qsizetype at = lines.indexOf(title);
        for (qsizetype i = at + 1; at >= 0 && i < lines.size(); ++i) {
            // The next heading ends a block, and for the last block the empty string behind the
            // final line break does. A row of four unfilled cells does not end it, being three
            // tabs and not an empty line.
            if (lines[i].endsWith(QStringLiteral(" vorher"))
                || lines[i].endsWith(QStringLiteral(" nachher")) || lines[i].isEmpty())
                break;
            rows.push_back(lines[i].split(QLatin1Char('\t')));
        }
        return rows;
    }
    // How many result cells the copied text shows filled, and whether they come first in reading
    // order.
    static std::pair<int, bool> filled(const QString& text)
    {
        int count = 0;
        bool gap = false;
        bool inOrder = true;
        // Once an empty cell has been seen, a filled one after it makes the order false for good.
        // Six filled cells followed by empty ones give {6, true}; a text without this block gives
        // {0, true}.
        for (const QStringList& row : block(text, QStringLiteral("Rot nachher"))) {
            for (const QString& cell : row) {
                if (cell.isEmpty()) {
                    gap = true;
                } else {
                    ++count;
                    inOrder = inOrder && !gap;
                }
            }
        }
        return { count, inOrder };
    }
    void loadRandomPicture(int width, int height, unsigned seed)
    {
        // The seed fixes the picture, so loading the same size and seed again brings back the same
        // pixels. The seed is also the file name, and the mask sets alpha to opaque.
        std::mt19937 random(seed);
        load(writePicture(QStringLiteral("zufall%1.bmp").arg(seed), width, height,
            [&random](int, int) { return static_cast<QRgb>(random()) | 0xff000000u; }));
    }
};

TEST_F(SchrittTest, F5OpensItAtTheViewsCentreOrAtThePixelPinnedInTheLupeAndEscHidesIt)
{
    EXPECT_EQ(window->schrittItem->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(window->viewMenu->actions().contains(window->schrittItem));
    SchrittFuerSchritt& schritt = openSchritt();
    EXPECT_EQ(schritt.windowTitle(), QStringLiteral("Schritt für Schritt"));
    const TBitmap& shown = view();
    // The region's top-left corner, not its middle, lies on the centre pixel.
    EXPECT_EQ(schritt.region(), QRect(shown.width() / 2, shown.height() / 2, 8, 6));
    EXPECT_EQ(schritt.done(), 0);
    press(Qt::Key_Escape);
    EXPECT_FALSE(schritt.isVisible());
    EXPECT_TRUE(window->isVisible());

    startWindow();
    // The pixel is pinned before the step window is first opened in this new main window, so the
    // place can only come from the Lupe and not from a click the step window took itself.
    window->toolWindows().showLupe();
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(openSchritt().region(), QRect(30, 40, 8, 6));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SchrittTest, ClicksInTheViewOrTheBetrachterAndTheArrowKeysPlaceTheRegionInsideThePicture)
{
    loadRandomPicture(40, 30, 1);
    SchrittFuerSchritt& schritt = openSchritt();
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(3, 4));
    EXPECT_EQ(schritt.region(), QRect(3, 4, 8, 6));
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(38, 29));
    // In a 40 x 30 picture an 8 x 6 region can start no further than (40 - 8, 30 - 6) = (32, 24),
    // so the corner moves back from (38, 29).
    EXPECT_EQ(schritt.region(), QRect(32, 24, 8, 6)); // kept inside

    schritt.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&schritt));
    press(Qt::Key_Right); // at the edge already
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Up);
    // Right has no room at 32, two steps left give 30, and one up takes 24 to 23.
    EXPECT_EQ(schritt.region(), QRect(30, 23, 8, 6));

    // The larger sizes; one larger than the picture covers it.
    schritt.setRegionSize(4);
    // At 16 x 12 the last possible corner is (40 - 16, 30 - 12) = (24, 18), so growing pushes the
    // region back from (30, 23). Shrinking afterwards keeps the new corner and does not return to
    // the old one.
    EXPECT_EQ(schritt.region(), QRect(24, 18, 16, 12));
    schritt.setRegionSize(0);
    EXPECT_EQ(schritt.region(), QRect(24, 18, 4, 3));
    loadRandomPicture(3, 2, 2);
    // Even the smallest size, 4 x 3, exceeds this picture, so the region is cut to 3 x 2.
    EXPECT_EQ(schritt.region(), QRect(0, 0, 3, 2));
    loadRandomPicture(40, 30, 1);

    // In the Betrachter a click places it, a drag does not.
    Betrachter& betrachter = openWith(Qt::Key_F3, &ToolWindows::betrachter);
    // The canvas has to be up to date before it is asked which pixel lies under a point.
    QTRY_VERIFY(betrachter.upToDate());
    QWidget* canvas = betrachter.canvas();
    const QPoint at = canvas->rect().center();
    const std::optional<QPoint> pixel = betrachter.pixelAt(at);
    ASSERT_TRUE(pixel.has_value());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    EXPECT_EQ(schritt.region().topLeft(), *pixel);
    // The pointer travels 30 by 20 between press and release, which makes this a drag; the region
    // has to stay where the click put it.
    QTest::mousePress(canvas, Qt::LeftButton, {}, at + QPoint(-40, -30));
    QTest::mouseMove(canvas, at + QPoint(-10, -10));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(-10, -10));
    EXPECT_EQ(schritt.region().topLeft(), *pixel);

    // Hidden, it leaves the clicks alone.
    schritt.hide();
    QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    window->toolWindows().showSchritt();
    // Neither click was taken while the window was hidden, and showing it again keeps the old
    // region instead of starting anew at the centre.
    EXPECT_EQ(schritt.region().topLeft(), *pixel);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SchrittTest, ItsKeysStepTheFrameAndAfterNStepsTheFirstNCellsAreFilled)
{
    loadRandomPicture(20, 12, 4);
    setKernel({ "1", "2", "-1", "0", "3", "1", "-2", "1", "4" }, "3");
    window->filterPanel().setBorderOption(2); // Ignorieren
    SchrittFuerSchritt& schritt = openSchritt();
    schritt.moveRegionTo(QPoint(0, 0)); // a click at (0, 0) would be taken as one at the centre
    schritt.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&schritt));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int done; // cells filled after the key
    };
    const Step steps[] = {
        { Qt::Key_N, Qt::NoModifier, 1 },
        { Qt::Key_Right, Qt::ControlModifier, 2 },
        { Qt::Key_N, Qt::NoModifier, 3 },
        { Qt::Key_B, Qt::NoModifier, 2 },
        { Qt::Key_End, Qt::NoModifier, 48 },
        { Qt::Key_N, Qt::NoModifier, 48 },
        { Qt::Key_Home, Qt::NoModifier, 0 },
        { Qt::Key_B, Qt::NoModifier, 0 },
    };
    for (int i = 0; i < 12; ++i)
        press(Qt::Key_N);
    EXPECT_EQ(schritt.done(), 12);
    EXPECT_EQ(filled(schritt.tafelText()), std::make_pair(12, true));
    press(Qt::Key_Home);
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        press(step.key, step.modifiers);
        EXPECT_EQ(schritt.done(), step.done);
        EXPECT_EQ(filled(schritt.tafelText()), std::make_pair(step.done, true));
    }
    EXPECT_EQ(schritt.region(), QRect(0, 0, 8, 6)); // Ctrl+Right stepped, not moved

    // The step's arithmetic for the channel chosen (its words are tested with the lesson layer).
    for (int i = 0; i < 10; ++i)
        press(Qt::Key_N); // to (1, 1)
    EXPECT_TRUE(schritt.rechenweg().startsWith(QStringLiteral("Pixel (1, 1) – Rand: Ignorieren – "
                                                              "Faktor 3\nRot: 1·")))
        << schritt.rechenweg().toStdString();
    schritt.setChannel(std::nullopt);
    EXPECT_EQ(schritt.rechenweg().count(QStringLiteral("; Ergebnis ")), 3);
    schritt.setChannel(Channel::Blau);
    EXPECT_TRUE(
        schritt.rechenweg().section(QLatin1Char('\n'), 1, 1).startsWith(QStringLiteral("Blau: ")));
    EXPECT_EQ(schritt.done(), 10); // the channel shown is no change of the walk
    // The channel's list offers the three and "Alle drei".
    auto* channels = schritt.findChild<QComboBox*>(QStringLiteral("Kanal"));
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->currentIndex(), 2);
    channels->setCurrentIndex(3);
    EXPECT_EQ(channels->currentText(), QStringLiteral("Alle drei"));
    EXPECT_EQ(schritt.channel(), std::nullopt);
    channels->setCurrentIndex(1);
    EXPECT_EQ(schritt.channel(), std::optional(Channel::Gruen));

    // The stand below the grids.
    schritt.toEnd();
    EXPECT_EQ(schritt.findChild<QLabel*>(QStringLiteral("Stand"))->text(),
        QStringLiteral("Schritt 48 von 48"));
    EXPECT_TRUE(
        schritt.rechenweg().endsWith(QStringLiteral("Fertig: alle 48 Pixel berechnet, so "
                                                    "wie „Filter anwenden“ sie berechnet.")));

    // Space runs the frame at the chosen speed and pauses it.
    schritt.setSpeed(20);
    press(Qt::Key_Home);
    press(Qt::Key_Space);
    EXPECT_TRUE(schritt.running());
    EXPECT_EQ(schritt.findChild<QPushButton*>(QStringLiteral("StartPause"))->text(),
        QStringLiteral("Pause"));
    QTRY_VERIFY(schritt.done() >= 3);
    press(Qt::Key_Space);
    EXPECT_FALSE(schritt.running());
    const int paused = schritt.done();
    QTest::qWait(150);
    EXPECT_EQ(schritt.done(), paused);
    EXPECT_EQ(filled(schritt.tafelText()), std::make_pair(paused, true));
    // Started at the end, it starts from the first cell; it stops by itself at the last.
    press(Qt::Key_End);
    press(Qt::Key_Space);
    EXPECT_EQ(schritt.done(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!schritt.running(), 5000);
    EXPECT_EQ(schritt.done(), 48);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SchrittTest, TheRowAndColumnNumbersOfALargePictureAreWrittenWhole)
{
    // Rows of four digits and columns of five: each number must fit the box it is drawn in.
    constexpr int kWidth = 10005;
    constexpr int kHeight = 1005;
    load(writePicture(QStringLiteral("gross.bmp"), kWidth, kHeight, codedColour));
    SchrittFuerSchritt& schritt = openSchritt();
    QWidget* canvas = schritt.findChild<QWidget*>(QStringLiteral("Raster"));
    ASSERT_NE(canvas, nullptr);
    // The size it opens at where the screen has room (a small screen shrinks it).
    const QSize opened(1180, 760);
    for (const QSize size : { opened, QSize(900, 640) }) {
        schritt.resize(size);
        QTRY_COMPARE(schritt.size(), size);
        QApplication::processEvents(); // the layout gives the canvas its size
        for (int index = 0; index < static_cast<int>(SchrittFuerSchritt::kRegionSizes.size());
             ++index) {
            schritt.setRegionSize(index);
            for (const QPoint at : { QPoint(kWidth, 999), QPoint(9990, 998), QPoint(0, 999) }) {
                schritt.moveRegionTo(at);
                const QRect region = schritt.region();
                SCOPED_TRACE(testing::Message()
                    << "window " << size.width() << " x " << size.height() << ", region "
                    << region.x() << ", " << region.y() << ", " << region.width() << " x "
                    << region.height());
                ASSERT_GE(region.bottom(), 1000);
                // Above and left of the region with its ring, and of the results.
                QStringList expected;
                for (int x = region.left() - 1; x <= region.right() + 1; ++x)
                    expected << QString::number(x);
                for (int x = region.left(); x <= region.right(); ++x)
                    expected << QString::number(x);
                for (int y = region.top() - 1; y <= region.bottom() + 1; ++y)
                    expected << QString::number(y);
                for (int y = region.top(); y <= region.bottom(); ++y)
                    expected << QString::number(y);
                expected.sort();
                QStringList drawn;
                const auto labels = schritt.coordinateLabels();
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    const auto& label = labels[i];
                    drawn << label.text;
                    const QFontMetrics metrics(label.font);
                    EXPECT_LE(metrics.horizontalAdvance(label.text), label.area.width())
                        << label.text.toStdString();
                    EXPECT_LE(metrics.height(), label.area.height()) << label.text.toStdString();
                    EXPECT_GE(label.font.pixelSize(), 7) << label.text.toStdString();
                    if (size == opened) {
                        EXPECT_TRUE(canvas->rect().contains(label.area))
                            << label.text.toStdString();
                    }
                    for (std::size_t j = 0; j < i; ++j)
                        EXPECT_FALSE(label.area.intersects(labels[j].area))
                            << label.text.toStdString() << " over " << labels[j].text.toStdString();
                }
                drawn.sort();
                EXPECT_EQ(drawn, expected);
            }
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SchrittTest, CtrlCCopiesTheRegionAndTheResultsSoFarForTheBoard)
{
    // Red 10 * (y * 4 + x + 1), green 200, blue 3 at pixel (x, y) of a 4 x 3 picture.
    load(writePicture(QStringLiteral("klein.bmp"), 4, 3,
        [](int x, int y) { return qRgb(10 * (y * 4 + x + 1), 200, 3); }));
    // Twice the pixel less its right neighbour; "Erweitern" repeats the right column.
    setKernel({ "0", "0", "0", "0", "2", "-1", "0", "0", "0" }, "1");
    window->filterPanel().setBorderOption(1);
    SchrittFuerSchritt& schritt = openSchritt();
    schritt.setRegionSize(0); // 4 x 3: the whole picture
    schritt.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&schritt));
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_N);
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    // The board's rows of the entries typed (their bytes are tested with the lesson layer).
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, schritt.tafelText());
    EXPECT_TRUE(copied.startsWith(QStringLiteral(
        "Schritt für Schritt: Pixel (0, 0) bis (3, 2) – Rand: Erweitern – Faktor 1\nRot vorher\n")))
        << copied.toStdString();
    EXPECT_EQ(filled(copied), std::make_pair(6, true));
    // "Kopieren" puts the same.
    QApplication::clipboard()->clear();
    click(schritt.findChild<QPushButton*>(QStringLiteral("Kopieren")));
    EXPECT_EQ(QApplication::clipboard()->text(), schritt.tafelText());
}

TEST_F(SchrittTest, AChangeOfWhatItReadsStartsTheWalkAgain)
{
    loadRandomPicture(30, 20, 5);
    SchrittFuerSchritt& schritt = openSchritt();
    const auto fiveSteps = [&schritt] {
        schritt.toStart();
        for (int i = 0; i < 5; ++i)
            schritt.step();
        ASSERT_EQ(schritt.done(), 5);
    };
    struct Change {
        const char* name;
        std::function<void()> change;
        bool restarts;
    };
    const Change changes[] = {
        { "a cell", [this] { window->SG1->setCell(0, 0, QStringLiteral("7")); }, true },
        { "the same value typed again", [this] { window->SG1->setCell(0, 0, QStringLiteral("7")); },
            false },
        { "the factor", [this] { window->Edit1->setText(QStringLiteral("4")); }, true },
        { "the border option", [this] { window->filterPanel().setBorderOption(0); }, true },
        { "a preset", [this] { choosePreset(7); }, true },
        { "the region", [this] { QTest::mouseClick(window->I1, Qt::LeftButton, {}, QPoint(2, 2)); },
            true },
        // With the automatic reset the filter reads the loaded picture, which a press leaves.
        { "Filter anwenden", [this] { click(window->D2); }, false },
        { "another picture", [this] { loadRandomPicture(30, 20, 6); }, true },
        { "Autozurücksetzen off after a change of the view",
            [this] {
                click(window->D5);
                window->CB1->setChecked(false);
            },
            true },
        { "the view, read without the automatic reset", [this] { click(window->D2); }, true },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        fiveSteps();
        c.change();
        EXPECT_EQ(schritt.done(), c.restarts ? 0 : 5);
        EXPECT_EQ(filled(schritt.tafelText()).first, schritt.done());
    }

    // An entry that does not convert is named in the window, with no box and no walk.
    fiveSteps();
    window->SG1->setCell(2, 2, QStringLiteral("x"));
    EXPECT_EQ(schritt.walk(), nullptr);
    EXPECT_EQ(schritt.done(), 0);
    EXPECT_EQ(schritt.rechenweg(), QStringLiteral("'x' is not a valid integer value."));
    schritt.step();
    schritt.start();
    EXPECT_FALSE(schritt.running());
    EXPECT_TRUE(schritt.tafelText().isEmpty());
    window->SG1->setCell(2, 2, QStringLiteral("1"));
    ASSERT_NE(schritt.walk(), nullptr);
    EXPECT_EQ(schritt.done(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SchrittTest, TheKurzanleitungDescribesTheWindowAndListsItsKeys)
{
    Kurzanleitung& hilfe = openWith(Qt::Key_F1, &ToolWindows::kurzanleitung);
    const QString text = hilfe.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Schritt für Schritt")));
    EXPECT_TRUE(text.contains(QStringLiteral("In „Schritt für Schritt“")));
    // Labels and meanings come from the window's own key table, so a key added there without
    // reaching the help text fails here.
    for (const KeyHelp& key : SchrittFuerSchritt::keys.keys) {
        SCOPED_TRACE(key.keys);
        EXPECT_TRUE(text.contains(QString::fromUtf8(key.keys)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(key.meaning)));
    }
}

TEST_F(SchrittTest, ItsChoiceOfOperationStartsAtTheOneThatMadeTheViewAndWalksTheOneChosen)
{
    loadRandomPicture(20, 12, 6);
    SchrittFuerSchritt& schritt = openSchritt();
    auto* verfahren = schritt.findChild<QComboBox*>(QStringLiteral("Verfahren"));
    ASSERT_NE(verfahren, nullptr);
    QStringList offered;
    for (int i = 0; i < verfahren->count(); ++i)
        offered << verfahren->itemText(i);
    EXPECT_EQ(offered,
        (QStringList { QStringLiteral("Filter anwenden"), QStringLiteral("Filter mit Vorzeichen"),
            QStringLiteral("Kantenstärke (Sobel)"), QStringLiteral("Median"),
            QStringLiteral("Minimum"), QStringLiteral("Maximum") }));
    EXPECT_EQ(verfahren->currentText(), QStringLiteral("Filter anwenden"));
    EXPECT_EQ(schritt.operation(), WalkOperation::Filter);

    // A median makes the view: the window walks the median, in the Lupe's words.
    window->model().applyEntries(*findOperation("median"));
    EXPECT_EQ(verfahren->currentText(), QStringLiteral("Median"));
    schritt.step();
    EXPECT_TRUE(schritt.rechenweg().contains(QStringLiteral("sortiert ")))
        << schritt.rechenweg().toStdString();
    auto* kopf = schritt.findChild<QLabel*>(QStringLiteral("Kopf"));
    ASSERT_NE(kopf, nullptr);
    EXPECT_TRUE(kopf->text().startsWith(QStringLiteral("Median – Pixel ")));

    // Chosen in the list: the walk starts again with the strength.
    emit verfahren->activated(verfahren->findText(QStringLiteral("Kantenstärke (Sobel)")));
    EXPECT_EQ(schritt.operation(), WalkOperation::Kantenstaerke);
    EXPECT_EQ(schritt.done(), 0);
    schritt.step(); // inside the picture, away from the ring "Ignorieren" keeps
    EXPECT_TRUE(schritt.rechenweg().contains(QStringLiteral("gx = ")))
        << schritt.rechenweg().toStdString();
    schritt.toEnd();
    EXPECT_TRUE(schritt.rechenweg().endsWith(
        QStringLiteral("so wie „Kantenstärke (Sobel)“ sie berechnet.")));
    // Each channel shown, and all three, paint without complaint.
    schritt.setChannel(std::nullopt);
    schritt.grab();
    schritt.setChannel(Channel::Blau);
    schritt.grab();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}
