// The Betrachter (the whole view at any zoom, vorher and nachher split by a divider) and the
// Histogramm, each following the model as the main window changes it.

#include "app/betrachter.h"
#include "app/histogramm.h"
#include "model/model.h"
#include "ops/measure.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

// Drives the two tool windows through the real main window, by keys, clicks, wheel and mouse
// events, and compares what they show with the model's own bitmaps. A typical test loads a
// generated picture, opens a tool window, runs an operation in the main window, and polls
// upToDate() before it reads pixels, counts or text, since a window may lag behind the model.
// Painted colours are read from a grab of the canvas, and pixelAt() and origin() translate between
// canvas and picture coordinates. The expected values come from view() (nachher) and the model's
// sicherung() (vorher), so a test must fetch them after the step it checks.
class ViewersTest : public WindowTest {
protected:
    // openWith activates the main window before it presses the key, so a test can open one tool
    // window after the other although the first has taken the focus.
    Betrachter& openBetrachter() { return openWith(Qt::Key_F3, &ToolWindows::betrachter); }
    Histogramm& openHistogramm() { return openWith(Qt::Key_F4, &ToolWindows::histogramm); }
    // RGB32 makes pixel() return alpha 255, the alpha that codedColour and pixelOf produce through
    // qRgb, so colours compare with plain ==. Canvas positions are used directly as image
    // positions, which holds at a device pixel ratio of 1.
    static QImage shown(Betrachter& betrachter)
    {
        return betrachter.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // One notch of a common mouse wheel is an angle delta of 120, and a negative count turns the
    // wheel back. sendEvent delivers at once, so the new zoom can be read on the next line, and
    // the event may live on the stack.
    static void wheel(QWidget* canvas, QPoint at, int notches)
    {
        const QPointF local(at);
        QWheelEvent event(local, canvas->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    }
    // A picture larger than the Betrachter, each pixel a colour of its own.
    void loadLargePicture()
    {
        // Both sides are below 4096, the limit up to which codedColour repeats no colour, so a
        // picture shown even one pixel off gives a different colour.
        load(writePicture(QStringLiteral("gross.bmp"), 2000, 1200, codedColour));
    }
};

TEST_F(ViewersTest, F3AndF4OpenTheWindowsAndEscHidesThem)
{
    Betrachter& betrachter = openBetrachter();
    EXPECT_EQ(betrachter.windowTitle(), QStringLiteral("Betrachter"));
    EXPECT_EQ(window->betrachterItem->shortcut(), QKeySequence(Qt::Key_F3));
    // The key goes to the tool window itself. The main window must outlive both Escapes, which the
    // check on its visibility at the end confirms.
    QTest::keyClick(&betrachter, Qt::Key_Escape);
    EXPECT_FALSE(betrachter.isVisible());

    Histogramm& histogramm = openHistogramm();
    EXPECT_EQ(histogramm.windowTitle(), QStringLiteral("Histogramm"));
    EXPECT_EQ(window->histogrammItem->shortcut(), QKeySequence(Qt::Key_F4));
    QTest::keyClick(&histogramm, Qt::Key_Escape);
    EXPECT_FALSE(histogramm.isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ViewersTest, FittedItShowsTheWholePictureAreaAveragedAndASmallOneEnlargedWhole)
{
    loadLargePicture();
    Betrachter& betrachter = openBetrachter();
    QTRY_VERIFY(betrachter.upToDate());
    ASSERT_TRUE(betrachter.fitted());
    ASSERT_LT(betrachter.zoom(), 1);
    const QImage image = shown(betrachter);
    // The fitted size is rounded to whole screen pixels: at a zoom of 0.4 the picture would take
    // 800 x 480. The reference below is reduced to this same size, so a different rounding here
    // would shift the averages being compared.
    const int w = int(std::lround(2000 * betrachter.zoom()));
    const int h = int(std::lround(1200 * betrachter.zoom()));
    // origin() is where the picture's top-left corner lies on the canvas. The four checks after it
    // prove that the whole fitted picture is inside the grab, so the pixel reads that follow stay
    // in range.
    const QPoint o = betrachter.origin().toPoint();
    ASSERT_GE(o.x(), 0);
    ASSERT_GE(o.y(), 0);
    ASSERT_LE(o.x() + w, image.width());
    ASSERT_LE(o.y() + h, image.height());
    // Every screen pixel is the average of the picture pixels it covers.
    const TBitmap reduced = reduce(view(), w, h, { 0, 0, w, h });
    // Three corners and an inner point are compared, because a wrong scale or offset shows most
    // clearly at the far edges.
    for (const QPoint p :
        { QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(w / 2, h / 3), QPoint(w - 1, 0) })
        EXPECT_EQ(image.pixel(o + p), pixelOf(reduced, p.x(), p.y())) << p.x() << "," << p.y();
    // The pixel named under the pointer is the viewport's (tests/lesson/viewport_test.cpp).
    EXPECT_EQ(betrachter.pixelAt(o - QPoint(1, 1)), std::nullopt);
    EXPECT_TRUE(betrachter.pixelAt(o + QPoint(w - 1, h - 1)));

    // A small picture is enlarged by the largest whole number at which it fits, centred.
    for (const QSize size : { QSize(300, 200), QSize(20, 20) }) {
        SCOPED_TRACE(size.width());
        // The Betrachter stays open and fitted while the picture changes, so the new one must be
        // fitted without a further key press. The second round overwrites the same file name with
        // the other size.
        load(writePicture(QStringLiteral("klein.bmp"), size.width(), size.height(), codedColour));
        QTRY_VERIFY(betrachter.upToDate());
        const QImage small = shown(betrachter);
        // Integer division gives the largest whole factor per direction, and the smaller one wins.
        // On an 800 x 600 canvas a 300 x 200 picture gets min(2, 3) = 2 and its corner lands at
        // (100, 100).
        const int zoom = std::min(small.width() / size.width(), small.height() / size.height());
        ASSERT_GE(zoom, 1);
        EXPECT_EQ(betrachter.zoom(), zoom);
        const QPoint corner = betrachter.origin().toPoint();
        EXPECT_EQ(corner,
            QPoint((small.width() - zoom * size.width()) / 2,
                (small.height() - zoom * size.height()) / 2));
        const QPoint lastPixel(size.width() - 1, size.height() - 1);
        // Inside the last pixel's square, off the grid lines drawn from 8x on.
        EXPECT_EQ(small.pixel(corner + zoom * lastPixel + QPoint(zoom / 2, zoom / 2)),
            codedColour(lastPixel.x(), lastPixel.y()));
        // The far corner of the same square must carry the colour too, so the enlargement reaches
        // the picture's very last screen pixel.
        EXPECT_EQ(small.pixel(corner + zoom * lastPixel + QPoint(zoom - 1, zoom - 1)),
            codedColour(lastPixel.x(), lastPixel.y()));
    }
    // "Einpassen" on a 20 x 20 picture in the window as it opens shows it at 16 or more.
    EXPECT_GE(betrachter.zoom(), 16);
}

TEST_F(ViewersTest, KeyOneShowsEachPicturePixelAtItsPlaceAndZoomedAsASharpSquare)
{
    loadLargePicture();
    Betrachter& betrachter = openBetrachter();
    QTest::keyClick(betrachter.canvas(), Qt::Key_1);
    ASSERT_EQ(betrachter.zoom(), 1);
    const QPoint o = betrachter.origin().toPoint();
    const QImage image = shown(betrachter);
    // The probes lie around the picture's middle, (1000, 600), which has to be on the canvas after
    // the key press. The test for containment comes first because a read outside the image has no
    // meaningful colour.
    for (const QPoint p : { QPoint(1000, 600), QPoint(1010, 640), QPoint(950, 580) }) {
        const QPoint at = o + p;
        ASSERT_TRUE(image.rect().contains(at));
        EXPECT_EQ(image.pixel(at), codedColour(p.x(), p.y()));
        EXPECT_EQ(betrachter.pixelAt(at), p);
    }

    const QPoint anchor(betrachter.canvas()->width() / 2, 100);
    // The added half pixel puts the fixed point at the centre of the anchor's screen pixel instead
    // of on its edge. The grab follows without polling upToDate(), so the enlarged picture has to
    // be painted correctly straight away.
    betrachter.zoomAbout(4, QPointF(anchor) + QPointF(0.5, 0.5));
    const QImage zoomed = shown(betrachter);
    const QPointF origin = betrachter.origin();
    const QPoint pixel = betrachter.pixelAt(anchor).value_or(QPoint());
    // A screen pixel belongs to the picture pixel under its centre, so the square begins at the
    // first s with s + 0.5 >= origin + 4 * pixel. With a left edge at 499.75, ceil(499.25) gives
    // 500: the centre 499.5 is still outside, 500.5 is inside.
    const QPoint start(int(std::ceil(origin.x() + 4 * pixel.x() - 0.5)),
        int(std::ceil(origin.y() + 4 * pixel.y() - 0.5)));
    ASSERT_TRUE(zoomed.rect().contains(start + QPoint(3, 3)));
    // Zoom 4 is below the 8x at which grid lines begin, so the 16 screen pixels must have exactly
    // one colour, with no blending towards the neighbours.
    for (int dy = 0; dy < 4; ++dy) {
        for (int dx = 0; dx < 4; ++dx)
            EXPECT_EQ(zoomed.pixel(start + QPoint(dx, dy)), codedColour(pixel.x(), pixel.y()));
    }
}

// The wheel's steps and bounds are the viewport's (tests/lesson/viewport_test.cpp); here the
// wheel's notches reach it about the pointer.
TEST_F(ViewersTest, WheelZoomKeepsThePixelUnderThePointer)
{
    loadLargePicture();
    Betrachter& betrachter = openBetrachter();
    QTest::keyClick(betrachter.canvas(), Qt::Key_1);
    const QPoint pointer(300, 250);
    const std::optional<QPoint> before = betrachter.pixelAt(pointer);
    // Without this, two empty results would compare equal in the loop and the test would pass with
    // the pointer beside the picture.
    ASSERT_TRUE(before);
    // The steps build on one another, three notches doubling the zoom: 1 becomes 2, six more give
    // 8, and four back give 8 / 2^(4/3), about 3.17. Changing one step changes the expected zoom
    // of those after it.
    for (const auto& [notches, zoom] : { std::pair { 3, 2.0 }, std::pair { 6, 8.0 },
             std::pair { -4, 8.0 / std::pow(2.0, 4.0 / 3) } }) {
        wheel(betrachter.canvas(), pointer, notches);
        EXPECT_DOUBLE_EQ(betrachter.zoom(), zoom) << notches;
        EXPECT_EQ(betrachter.pixelAt(pointer), before) << notches << " at zoom " << zoom;
    }
    // Forty notches back would divide the zoom by about 10,000, far past the lower bound, so the
    // result must be the bound itself, compared exactly.
    wheel(betrachter.canvas(), pointer, -40);
    EXPECT_EQ(betrachter.zoom(), Betrachter::kMinZoom);
}

TEST_F(ViewersTest, TheSplitShowsSicherungLeftAndTheViewRightOfTheDivider)
{
    loadLargePicture();
    Betrachter& betrachter = openBetrachter();
    QTest::keyClick(betrachter.canvas(), Qt::Key_1);
    // Unchecked, an operation reads the present view; checked, it starts from sicherung.
    window->CB1->setChecked(false);
    click(window->D5); // invertieren
    QTRY_VERIFY(betrachter.upToDate());
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    ASSERT_TRUE(betrachter.split());
    EXPECT_EQ(betrachter.divider(), betrachter.canvas()->width() / 2);

    // Samples 20 pixels to either side of the divider, clear of the line itself. The position is a
    // parameter so that the same check can run again after the drag. An ASSERT inside leaves only
    // the lambda, not the test.
    const auto check = [&](int divider) {
        const QImage image = shown(betrachter);
        for (const int x : { divider - 20, divider + 20 }) {
            const QPoint at(x, 200);
            const std::optional<QPoint> p = betrachter.pixelAt(at);
            ASSERT_TRUE(p);
            const TBitmap& expected = x < divider ? window->model().sicherung() : view();
            EXPECT_EQ(image.pixel(at), pixelOf(expected, p->x(), p->y())) << x;
        }
        // Guards against a check that proves nothing: if both pictures were the same, either side
        // would match. Pixel (0, 0) is black in sicherung and white once inverted.
        EXPECT_NE(pixelOf(window->model().sicherung(), 0, 0), pixelOf(view(), 0, 0));
    };
    check(betrachter.divider());
    // The status line names the pixel under the pointer with its values vorher and nachher.
    const QPoint pointer(betrachter.divider() + 20, 200);
    // No button is held, so the move counts as hovering and neither drags the divider nor pans.
    QMouseEvent move(QEvent::MouseMove, QPointF(pointer),
        betrachter.canvas()->mapToGlobal(QPointF(pointer)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(betrachter.canvas(), &move);
    const QPoint p = betrachter.pixelAt(pointer).value_or(QPoint());
    const auto values = [&](const TBitmap& picture) {
        const QRgb c = pixelOf(picture, p.x(), p.y());
        return QStringLiteral("R %1, G %2, B %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
    };
    // The % after 100 has no digit behind it, so arg() leaves it alone and fills only the numbered
    // places. The 100 follows from the key 1 pressed above.
    EXPECT_EQ(betrachter.statusText(),
        QStringLiteral("Zoom 100 %   Pixel (%1, %2)\nvorher: %3   nachher: %4")
            .arg(p.x())
            .arg(p.y())
            .arg(values(window->model().sicherung()), values(view())));

    // The divider is dragged; elsewhere a drag pans.
    const int from = betrachter.divider();
    // The press is two pixels beside the divider, which must still grab it. The divider then lands
    // exactly under the pointer: keeping the grab offset would give from - 152 instead of from -
    // 150.
    QTest::mousePress(betrachter.canvas(), Qt::LeftButton, {}, QPoint(from + 2, 300));
    QTest::mouseMove(betrachter.canvas(), QPoint(from - 150, 300));
    QTest::mouseRelease(betrachter.canvas(), Qt::LeftButton, {}, QPoint(from - 150, 300));
    EXPECT_EQ(betrachter.divider(), from - 150);
    check(from - 150);
    const QPointF origin = betrachter.origin();
    // This press must stay away from the divider, now at half the canvas width less 150, or it
    // would drag that instead. The picture follows the pointer one to one, by 130 - 100 and 290 -
    // 300, which needs a picture with room left to move.
    QTest::mousePress(betrachter.canvas(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseMove(betrachter.canvas(), QPoint(130, 290));
    QTest::mouseRelease(betrachter.canvas(), Qt::LeftButton, {}, QPoint(130, 290));
    EXPECT_EQ(betrachter.origin(), origin + QPointF(30, -10));
}

TEST_F(ViewersTest, EveryButtonOfTheBetrachterStandsWholeAtTheWindowsWidth)
{
    Betrachter& betrachter = openBetrachter();
    const QList<QToolBar*> rows = betrachter.findChildren<QToolBar*>();
    ASSERT_FALSE(rows.isEmpty());
    int buttons = 0;
    for (QToolBar* row : rows) {
        for (QAction* action : row->actions()) {
            // Separators would otherwise be included in the count at the end.
            if (action->isSeparator())
                continue;
            QWidget* button = row->widgetForAction(action);
            ASSERT_NE(button, nullptr);
            // Not put away behind the row's extension arrow.
            EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
            // geometry() is in the coordinates of the button's parent, the row, so it is compared
            // with the row's rect(), which starts at (0, 0).
            EXPECT_TRUE(row->rect().contains(button->geometry())) << action->text().toStdString();
            ++buttons;
        }
    }
    // Counted over all rows together. A button added to or taken from the Betrachter needs this
    // number changed with it.
    EXPECT_EQ(buttons, 7);
}

TEST_F(ViewersTest, MerkenKeepsTheViewAndVSplitsItBesideALaterResultTillAnotherPictureComes)
{
    loadLargePicture();
    Betrachter& betrachter = openBetrachter();
    QTest::keyClick(betrachter.canvas(), Qt::Key_1);
    // These actions are found by object name, so renaming one in the window makes the lookup
    // return null, which the assertion after it reports.
    auto* gemerktAnsicht = betrachter.findChild<QAction*>(QStringLiteral("GemerktAnsicht"));
    auto* vorherNachher = betrachter.findChild<QAction*>(QStringLiteral("VorherNachher"));
    ASSERT_TRUE(gemerktAnsicht && vorherNachher);
    EXPECT_FALSE(gemerktAnsicht->isEnabled());
    // Without a picture kept, V switches the split on and off as it always did.
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    EXPECT_TRUE(betrachter.split());
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    EXPECT_FALSE(betrachter.split());

    click(window->D5); // invertieren
    QTest::keyClick(betrachter.canvas(), Qt::Key_M);
    ASSERT_TRUE(betrachter.hasGemerkt());
    EXPECT_TRUE(gemerktAnsicht->isEnabled());
    // A value and not a reference: view() refers to the window's own bitmap, which shows the next
    // operation's result as soon as that is done.
    const TBitmap kept = view();
    // Starting from sicherung gives three different pictures: the original, the kept inversion and
    // the greyscale view. Only so can the checks tell which pair the split is showing.
    click(window->D4); // graustufen, from sicherung
    QTRY_VERIFY(betrachter.upToDate());

    // Left of the divider the picture kept, right of it the view; vorher is neither.
    const auto check = [&](const TBitmap& left, const char* what) {
        SCOPED_TRACE(what);
        const QImage image = shown(betrachter);
        const int divider = betrachter.divider();
        for (const int x : { divider - 20, divider + 20 }) {
            const QPoint at(x, 200);
            const std::optional<QPoint> p = betrachter.pixelAt(at);
            ASSERT_TRUE(p);
            const TBitmap& expected = x < divider ? left : view();
            EXPECT_EQ(image.pixel(at), pixelOf(expected, p->x(), p->y())) << x;
        }
    };
    // With a picture kept, V goes round three states: no split, vorher | nachher, gemerkt |
    // Ansicht, and back to no split. The two actions' check marks have to follow.
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    EXPECT_EQ(betrachter.splitPair(), SplitPair::VorherNachher);
    EXPECT_TRUE(vorherNachher->isChecked());
    check(window->model().sicherung(), "vorher | nachher");
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    ASSERT_TRUE(betrachter.split());
    EXPECT_EQ(betrachter.splitPair(), SplitPair::GemerktAnsicht);
    EXPECT_TRUE(gemerktAnsicht->isChecked());
    EXPECT_FALSE(vorherNachher->isChecked());
    check(kept, "gemerkt | Ansicht");
    const QPoint probe(betrachter.divider() - 20, 200);
    const QPoint p = betrachter.pixelAt(probe).value_or(QPoint());
    // The kept picture must differ from both others at the probed pixel, or the check before could
    // have passed with the wrong picture on the left.
    EXPECT_NE(pixelOf(kept, p.x(), p.y()), pixelOf(window->model().sicherung(), p.x(), p.y()));
    EXPECT_NE(pixelOf(kept, p.x(), p.y()), pixelOf(view(), p.x(), p.y()));

    // The value display names the sides as the split does.
    QMouseEvent move(QEvent::MouseMove, QPointF(probe),
        betrachter.canvas()->mapToGlobal(QPointF(probe)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(betrachter.canvas(), &move);
    const auto values = [&](const TBitmap& picture) {
        const QRgb c = pixelOf(picture, p.x(), p.y());
        return QStringLiteral("R %1, G %2, B %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
    };
    EXPECT_EQ(betrachter.statusText(),
        QStringLiteral("Zoom 100 %   Pixel (%1, %2)\ngemerkt: %3   Ansicht: %4")
            .arg(p.x())
            .arg(p.y())
            .arg(values(kept), values(view())));

    // It stays through an undo, another operation and a view taken over as the source.
    window->undoItem->trigger();
    QTRY_VERIFY(betrachter.upToDate());
    check(kept, "after undo");
    click(window->D9); // sepia
    window->ansichtUebernehmenItem->trigger();
    QTRY_VERIFY(betrachter.upToDate());
    EXPECT_TRUE(betrachter.hasGemerkt());
    check(kept, "after Ansicht übernehmen");
    // Merken again keeps the view now, and a third V ends the split.
    gemerktAnsicht->trigger();
    EXPECT_FALSE(betrachter.split());
    betrachter.findChild<QAction*>(QStringLiteral("Merken"))->trigger();
    gemerktAnsicht->trigger();
    ASSERT_EQ(betrachter.splitPair(), SplitPair::GemerktAnsicht);
    check(view(), "kept again");
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    EXPECT_FALSE(betrachter.split());

    // Another picture loaded: the one kept goes, and the split shows vorher and nachher.
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    QTest::keyClick(betrachter.canvas(), Qt::Key_V);
    ASSERT_EQ(betrachter.splitPair(), SplitPair::GemerktAnsicht);
    load(writePicture(QStringLiteral("klein.bmp"), 40, 30, codedColour));
    QTRY_VERIFY(betrachter.upToDate());
    EXPECT_FALSE(betrachter.hasGemerkt());
    EXPECT_FALSE(gemerktAnsicht->isEnabled());
    EXPECT_TRUE(betrachter.split());
    EXPECT_EQ(betrachter.splitPair(), SplitPair::VorherNachher);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ViewersTest, TheStatusLineStandsWholeAtTheWindowsSizeForALargePicturesLastPixel)
{
    // The longest the line gets: a 6000 x 4000 picture's last pixel, split, with three-digit
    // values vorher and nachher.
    load(writePicture(
        QStringLiteral("riesig.bmp"), 6000, 4000, [](int, int) { return qRgb(255, 255, 255); }));
    Betrachter& betrachter = openBetrachter();
    // Taken before the long status text appears, because a label's size hint grows with its text
    // and a layout may enlarge the window to suit.
    const QSize opened = betrachter.size();
    QTRY_VERIFY(betrachter.upToDate());
    betrachter.setSplit(true);
    const auto* status = betrachter.findChild<QLabel*>(QStringLiteral("Status"));
    ASSERT_NE(status, nullptr);
    QWidget* canvas = betrachter.canvas();
    const QPoint last(5999, 3999);
    for (const double zoom : { 1.0, 2.0, Betrachter::kMaxZoom }) {
        SCOPED_TRACE(zoom);
        betrachter.zoomAbout(zoom, QPointF(0, 0));
        // The distance is longer than the picture at any zoom up to about 1666 (6000 pixels each
        // that wide), so the viewport's limit ends the movement and not the number given.
        betrachter.panBy(QPointF(-1e7, -1e7)); // as far as it goes: the bottom-right corner
        QTRY_VERIFY(betrachter.upToDate());
        std::optional<QPoint> pointer;
        // Searches diagonally inwards from the canvas's last screen pixel, since the corner itself
        // need not show the picture. An empty pixelAt() compares unequal to the point wanted, so
        // positions beside the picture are passed over.
        for (int d = 0; d < 200 && !pointer; ++d) {
            const QPoint at = canvas->rect().bottomRight() - QPoint(d, d);
            if (betrachter.pixelAt(at) == last)
                pointer = at;
        }
        ASSERT_TRUE(pointer.has_value());
        QMouseEvent move(QEvent::MouseMove, QPointF(*pointer),
            canvas->mapToGlobal(QPointF(*pointer)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        const QString text = status->text();
        EXPECT_TRUE(text.contains(QStringLiteral("Pixel (5999, 3999)"))) << text.toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("vorher: R 255, G 255, B 255   nachher: R 255, G 255, B 255")))
            << text.toStdString();
        // Every line fits the label, the label the window, and the window kept its size.
        const QFontMetrics metrics(status->font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), status->contentsRect().width())
                << line.toStdString();
        // Widths alone would miss a line cut off at the bottom, so the lines' total height is held
        // against the label as well.
        EXPECT_LE(static_cast<int>(lines.size()) * metrics.lineSpacing(),
            status->contentsRect().height());
        EXPECT_TRUE(betrachter.rect().contains(status->geometry()));
        EXPECT_EQ(betrachter.size(), opened);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ViewersTest, TheHistogrammsHeadingsStandWholeAtTheWindowsSize)
{
    Histogramm& histogramm = openHistogramm();
    QTRY_VERIFY(histogramm.upToDate());
    auto* table = histogramm.findChild<QTableWidget*>(QStringLiteral("Kennzahlen"));
    ASSERT_NE(table, nullptr);
    // The style sets a heading's text this far inside its section on either side.
    const int margin = table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table);
    for (const Qt::Orientation orientation : { Qt::Horizontal, Qt::Vertical }) {
        const QHeaderView* header
            = orientation == Qt::Horizontal ? table->horizontalHeader() : table->verticalHeader();
        const QFontMetrics metrics(header->font());
        for (int i = 0; i < header->count(); ++i) {
            const QString text = table->model()->headerData(i, orientation).toString();
            // In the vertical header a section's size is its row's height, so the room for the
            // text there is the width of the whole header.
            const int room
                = orientation == Qt::Horizontal ? header->sectionSize(i) : header->width();
            EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, room) << text.toStdString();
        }
    }
    // All five columns in view, none scrolled away.
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(histogramm.rect().contains(table->geometry()));
}

TEST_F(ViewersTest, BothWindowsFollowAnOperationAnUndoAndALoad)
{
    Betrachter& betrachter = openBetrachter();
    Histogramm& histogramm = openHistogramm();
    // Run after each step with both windows open. Besides the colours it demands that the
    // Betrachter shares its pixels with the model's bitmaps, so a window holding a copy of its own
    // would fail.
    const auto follows = [&](const char* step) {
        QTRY_VERIFY(betrachter.upToDate() && histogramm.upToDate());
        EXPECT_TRUE(betrachter.pictures().nachher.sharesPixelsWith(view())) << step;
        EXPECT_TRUE(betrachter.pictures().vorher.sharesPixelsWith(window->model().sicherung()))
            << step;
        const Histogram expected = histogram(view());
        EXPECT_EQ(histogramm.counts().nachher.counts, expected.counts) << step;
        EXPECT_EQ(histogramm.counts().vorher.counts, histogram(window->model().sicherung()).counts)
            << step;
        // What the Betrachter paints is the new view.
        const QImage image = shown(betrachter);
        const QPoint at = betrachter.origin().toPoint() + QPoint(3, 3);
        const std::optional<QPoint> p = betrachter.pixelAt(at);
        ASSERT_TRUE(p) << step;
        // Below 1 a screen pixel is an average of several picture pixels and has no single one to
        // be compared with. At larger zooms the offset of three keeps the probe off the picture's
        // edge: at 8x it is still inside pixel (0, 0).
        if (betrachter.zoom() >= 1) {
            EXPECT_EQ(image.pixel(at), pixelOf(view(), p->x(), p->y())) << step;
        }
    };
    follows("geöffnet");
    click(window->D9); // sepia
    follows("Sepia");
    // Copied, because the window's counts are replaced by the undo that follows. The comparison
    // after it proves that they really changed.
    const Histogram sepia = histogramm.counts().nachher;
    window->undoItem->trigger();
    follows("Rückgängig");
    EXPECT_NE(histogramm.counts().nachher.counts, sepia.counts);
    load(writePicture(QStringLiteral("klein.bmp"), 40, 30, codedColour));
    follows("Laden");
    EXPECT_EQ(histogramm.counts().nachher.pixels, 40u * 30u);
    // Changes while hidden are caught up when shown again.
    histogramm.close();
    click(window->D5);
    histogramm.show();
    follows("wieder gezeigt");
}

// A turn, a mirror, an inversion, a swap or grayscale takes the counts of the picture it read
// over instead of counting again: each must still equal a fresh count, step after step on the
// view and, with "Autozurücksetzen", from sicherung.
TEST_F(ViewersTest, TheHistogrammAfterOperationsThatMovePixelsOrMapChannelsEqualsAFreshCount)
{
    // Odd, unequal sides make a turn swap width and height, and a 24-bit BMP row of 37 pixels is
    // 111 bytes, padded to 112. The total must stay 851 however the picture lies.
    load(writePicture(QStringLiteral("bunt.bmp"), 37, 23, codedColour));
    Histogramm& histogramm = openHistogramm();
    QTRY_VERIFY(histogramm.upToDate());
    struct Step {
        const char* name;
        QAbstractButton* button;
    };
    const Step steps[] = { { "Drehen", window->S3 }, { "Invertieren", window->D5 },
        { "R-G", window->D14 }, { "Spiegeln", window->S1 }, { "R inv", window->D16 },
        { "Nur Rot", window->D11 }, { "Graustufen", window->D4 }, { "Kippen", window->S2 } };
    // In the first round each step reads the result of the one before, so an error in the counts
    // taken over would carry on. In the second each reads sicherung, so the counts of the present
    // view would be the wrong ones to take.
    for (const bool autoReset : { false, true }) {
        window->CB1->setChecked(autoReset);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + (autoReset ? ", von sicherung" : ""));
            click(step.button);
            QTRY_VERIFY(histogramm.upToDate());
            EXPECT_EQ(histogramm.counts().nachher.counts, histogram(view()).counts);
            EXPECT_EQ(histogramm.counts().nachher.pixels, 37u * 23u);
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ViewersTest, TheHistogrammCopiesTheViewsCountsForASpreadsheet)
{
    // Three pixels (R 10, G 20, B 30), one pure red: brightness (77·10 + 151·20 + 28·30) >> 8 = 18
    // and (77·255) >> 8 = 76.
    load(writePicture(QStringLiteral("vier.bmp"), 2, 2,
        [](int x, int y) { return x == 1 && y == 1 ? qRgb(255, 0, 0) : qRgb(10, 20, 30); }));
    Histogramm& histogramm = openHistogramm();
    QTRY_VERIFY(histogramm.upToDate());
    // An emptied clipboard keeps text copied earlier from passing for this copy.
    QApplication::clipboard()->clear();
    click(histogramm.findChild<QPushButton*>(QStringLiteral("Kopieren")));
    const QStringList lines
        = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One heading and a line for each value from 0 to 255, so value v stands at index 1 + v. A
    // closing line break adds no entry, as empty parts are skipped.
    ASSERT_EQ(lines.size(), 257);
    EXPECT_EQ(lines[0], QStringLiteral("Wert;Rot;Grün;Blau;Helligkeit"));
    // The red pixel has neither green nor blue and so is counted at 0 in these two columns, while
    // no pixel has red or brightness 0.
    EXPECT_EQ(lines[1], QStringLiteral("0;0;1;1;0"));
    EXPECT_EQ(lines[1 + 10], QStringLiteral("10;3;0;0;0"));
    EXPECT_EQ(lines[1 + 18], QStringLiteral("18;0;0;0;3"));
    EXPECT_EQ(lines[1 + 20], QStringLiteral("20;0;3;0;0"));
    EXPECT_EQ(lines[1 + 30], QStringLiteral("30;0;0;3;0"));
    EXPECT_EQ(lines[1 + 76], QStringLiteral("76;0;0;0;1"));
    EXPECT_EQ(lines[1 + 255], QStringLiteral("255;1;0;0;0"));

    // Ctrl+C in the window does the same.
    QApplication::clipboard()->clear();
    // The key combination is sent only once the window is active, since Qt delivers shortcuts
    // according to the active window.
    histogramm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&histogramm));
    QTest::keyClick(&histogramm, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), histogramm.countsText());
}

TEST_F(ViewersTest, TheHistogrammMarksTheThresholdAfterASchwelleAndNoLongerAfterAnotherStep)
{
    // Two brightnesses, 40 and 200: Otsu takes the smallest T that parts them, 41.
    load(writePicture(QStringLiteral("zwei.bmp"), 64, 32,
        [](int x, int) { return x < 32 ? qRgb(40, 40, 40) : qRgb(200, 200, 200); }));
    Histogramm& histogramm = openHistogramm();
    auto* plot = histogramm.findChild<QWidget*>(QStringLiteral("Kurven"));
    ASSERT_NE(plot, nullptr);
    // The columns of the plot's middle row in the mark's colour.
    const auto markedColumns = [&] {
        const QImage image = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, image.height() / 2) == qRgb(230, 110, 0))
                columns.push_back(x);
        }
        return columns;
    };
    // Where the brightness axis puts the boundary below value t.
    const auto columnOf = [&](int t) { return 16 + t * (plot->width() - 32) / 256.0; };
    Model& model = window->model();
    const Operation& schwelle = *findOperation("schwelle");
    // Sets the parameter and applies the operation on the model itself, without the main window's
    // controls. The histogram must notice the change all the same.
    const auto threshold = [&](ParameterValue value) {
        model.setParameterValue(schwelle, 0, std::move(value));
        model.apply(schwelle);
        QTRY_VERIFY(histogramm.upToDate());
    };
    struct Case {
        const char* what;
        ParameterValue value;
        bool autoReset;
        int t;
    };
    // The order matters: the third case reads the black-and-white view the second leaves behind,
    // where 1 is the smallest T between 0 and 255. The last case leaves T = 255, the state to
    // which the undo further down returns.
    const Case cases[] = {
        { "a T given", std::int64_t { 100 }, true, 100 },
        { "Otsu on sicherung", Named { 0 }, true, 41 },
        // Without the automatic reset it reads the black-and-white view: T parts 0 and 255.
        { "Otsu on the view before", Named { 0 }, false, 1 },
        { "T = 255", std::int64_t { 255 }, true, 255 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->CB1->setChecked(c.autoReset);
        threshold(c.value);
        EXPECT_EQ(histogramm.schwelleText(), QStringLiteral("T = %1").arg(c.t));
        const std::vector<int> columns = markedColumns();
        ASSERT_FALSE(columns.empty());
        // Allows for rounding to whole columns, and the next check for a mark up to three columns
        // wide. A second mark elsewhere in the row would widen the span and fail.
        EXPECT_LE(std::abs(columns.front() - columnOf(c.t)), 1.5) << columns.front();
        EXPECT_LE(columns.back() - columns.front(), 2);
    }

    // Another step takes the mark away; undo back to the threshold brings it again.
    click(window->D4); // graustufen
    QTRY_VERIFY(histogramm.upToDate());
    EXPECT_TRUE(histogramm.schwelleText().isEmpty());
    EXPECT_TRUE(markedColumns().empty());
    window->undoItem->trigger();
    QTRY_VERIFY(histogramm.upToDate());
    EXPECT_EQ(histogramm.schwelleText(), QStringLiteral("T = 255"));
    // Resetting has to remove the mark too, although the step just before it was a threshold
    // brought back by undo.
    click(window->D3); // Zurücksetzen
    QTRY_VERIFY(histogramm.upToDate());
    EXPECT_TRUE(markedColumns().empty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}
