// The three pictures as the user meets them: loading, centring, automatic and manual reset.

#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

namespace {

// Everything a failed or cancelled load must leave as it was.
struct Snapshot {
    // Position and size of the view within its panel.
    QRect place;
    QImage panel;
    QImage saved;
    // True only while both the filter button and the preset list can be used.
    bool operationsEnabled;

    // Compares member by member; QImage compares the pixels, so two separately taken snapshots
    // with the same contents are equal.
    bool operator==(const Snapshot&) const = default;
};

} // namespace

class ViewsTest : public WindowTest {
protected:
    // The saved picture is taken through imageOf(), so only its visible colours count and not how
    // the bitmap stores them.
    Snapshot snapshot()
    {
        return { window->I1->geometry(), shownPanel(), imageOf(window->savedPicture()),
            window->D2->isEnabled() && window->C1->isEnabled() };
    }
};

// The panel is 807 x 723, and each offset is the spare room divided by 2, truncated towards zero.
// For a width of 640 that is 167 / 2 = 83. For 808 it is -1 / 2 = 0, where rounding down would
// give -1, and for 1000 it is -193 / 2 = -96.
TEST_F(ViewsTest, PicturesAreCentredByTruncatingDivision)
{
    struct Case {
        int width, height, left, top;
    };
    const Case cases[] = {
        { 640, 559, 83, 82 },
        { 559, 640, 124, 41 },
        { 807, 723, 0, 0 },
        { 808, 724, 0, 0 },
        { 809, 725, -1, -1 },
        { 810, 726, -1, -1 },
        { 1000, 1000, -96, -138 },
        { 1, 2, 403, 360 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        load(writePicture(QStringLiteral("p%1x%2.bmp").arg(c.width).arg(c.height), c.width,
            c.height, codedColour));
        EXPECT_EQ(window->I1->geometry(), QRect(c.left, c.top, c.width, c.height));

        // The panel shows the picture unscaled from that place and cuts off what lies outside.
        const QImage panel = shownPanel();
        // The first visible pixel: with a negative offset the panel starts inside the picture, so
        // at left = -96 panel column 0 shows picture column 96.
        EXPECT_EQ(panel.pixel(std::max(c.left, 0), std::max(c.top, 0)),
            codedColour(std::max(-c.left, 0), std::max(-c.top, 0)));
        // Last visible column and row, limited by the picture or by the panel. At a width of 1000
        // this is 806, which shows picture column 806 + 96 = 902.
        const int right = std::min(c.left + c.width, 807) - 1;
        const int bottom = std::min(c.top + c.height, 723) - 1;
        EXPECT_EQ(panel.pixel(right, bottom), codedColour(right - c.left, bottom - c.top));
        if (c.left > 0) {
            EXPECT_EQ(panel.pixel(c.left - 1, c.top), qRgb(255, 255, 255));
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ViewsTest, FailedLoadsShowTheirMessageAndChangeNothing)
{
    const QString missing = files.filePath(QStringLiteral("missing.bmp"));
    struct Case {
        QString path;
        QString shown;
    };
    // The first three fail on the extension alone; a dot before a backslash does not begin one.
    // The missing file is named but never written. Seven bytes are less than a BMP file header, so
    // reading ends early, while 64 bytes are enough to read one and find a wrong signature. The
    // explicit length of 7 keeps the zero bytes in the array.
    const Case cases[] = {
        { writeBytes(QStringLiteral("notes.txt"), "B"),
            QStringLiteral("Unknown picture file extension (.txt)") },
        { writeBytes(QStringLiteral("noextension"), "BM"),
            QStringLiteral("Unknown picture file extension (.)") },
        { writeBytes(QStringLiteral("dotted.d\\name"), "BM"),
            QStringLiteral("Unknown picture file extension (.)") },
        { missing, QStringLiteral("Cannot open file ") + missing + QLatin1Char('.') },
        { writeBytes(QStringLiteral("short.bmp"), QByteArray("BM\x10\x00\x00\x00\x00", 7)),
            QStringLiteral("Stream read error.") },
        { writeBytes(QStringLiteral("other.bmp"), QByteArray(64, 'X')),
            QStringLiteral("Bitmap image is not valid.") },
    };
    // Taken once before the loop, so a change left by any of the failed loads also shows in the
    // cases after it.
    const Snapshot before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Each case must report exactly one message, so those of the case before have to go.
        messages.clear();
        load(c.path);
        EXPECT_EQ(messages, QStringList { c.shown });
        EXPECT_TRUE(snapshot() == before);
    }

    // Reset still goes back to the picture taken over last.
    click(window->D5);
    click(window->D3);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(ViewsTest, CancelledDialogChangesNothingAndTheDialogOffersTheFilter)
{
    const Snapshot before = snapshot();
    // An empty answer is how the replaced dialog function reports a cancel. The button is clicked
    // directly because load() would set an answer again.
    dialogAnswer.reset();
    QTest::mouseClick(window->D1, Qt::LeftButton);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_TRUE(messages.isEmpty());
    // One entry is collected for each dialog shown, so the single entry also proves that it opened
    // just once.
    EXPECT_EQ(dialogFilters,
        QStringList { QStringLiteral(
            "Abbildungen|*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.ico;*.tif;*.tiff;*.webp;*.heic;*.heif;"
            "*.avif|GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|"
            "HEIF-Bilder (*.heic *.heif *.avif)|*.heic;*.heif;*.avif") });
}

TEST_F(ViewsTest, ExtensionInCapitalsLoadsAsBitmap)
{
    load(writePicture(QStringLiteral("UPPER.BMP"), 4, 3, codedColour));
    EXPECT_TRUE(messages.isEmpty());
    // (807 - 4) / 2 = 401 and (723 - 3) / 2 = 360.
    EXPECT_EQ(window->I1->geometry(), QRect(401, 360, 4, 3));
    EXPECT_EQ(imageOf(view()).pixel(3, 2), codedColour(3, 2));
}

TEST_F(ViewsTest, ZeroBytePictureLeavesAnEmptyViewAndNothingToFilter)
{
    // A file without any bytes loads as an empty picture and reports nothing, unlike one that
    // breaks off within its header.
    load(writeBytes(QStringLiteral("empty.bmp"), QByteArray()));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(window->savedPicture().empty());
    EXPECT_TRUE(view().empty());
    EXPECT_EQ(window->I1->size(), QSize(0, 0));
    const QImage panel = shownPanel();
    // Two opposite corners of the panel, its middle, and (83, 82), where the picture shown at the
    // start had its top-left pixel; nothing of that picture may remain.
    for (const QPoint p : { QPoint(0, 0), QPoint(83, 82), QPoint(403, 361), QPoint(806, 722) })
        EXPECT_EQ(panel.pixel(p), qRgb(255, 255, 255));

    // Filtering an empty view does nothing and reports nothing.
    press(Qt::Key_Return);
    click(window->D2);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(view().empty());

    // The other operations have no pixels to visit; inverting asks for a row that is not there.
    for (QAbstractButton* button : window->P5->findChildren<QAbstractButton*>()) {
        // The load button is left out because it would open the dialog and load a picture again.
        if (button != window->D1)
            click(button);
    }
    // The list is compared as a whole: of all the buttons clicked, one reports, and it does so
    // once.
    EXPECT_EQ(messages, QStringList { QStringLiteral("Scan line index out of range.") });
    EXPECT_TRUE(view().empty());
    EXPECT_EQ(window->I1->size(), QSize(0, 0));
}

TEST_F(ViewsTest, ResetAfterATurnKeepsThePlaceAndTheNextOperationCentresAgain)
{
    click(window->S3);
    // The 640 x 559 picture now measures 559 x 640, giving (807 - 559) / 2 = 124 and (723 - 640) /
    // 2 = 41.
    EXPECT_EQ(window->I1->geometry(), QRect(124, 41, 559, 640));
    // The turned picture as shown: its top-left pixel is the original's bottom-left one.
    const QImage turned = shownPanel();
    EXPECT_EQ(shownPixel(turned, 0, 0), pixelOf(window->savedPicture(), 0, 558));
    EXPECT_EQ(shownPixel(turned, 558, 639), pixelOf(window->savedPicture(), 639, 0));

    click(window->D3);
    // The size is that of the saved picture again, but the corner is still the turned picture's;
    // centring would have given (83, 82).
    EXPECT_EQ(window->I1->geometry(), QRect(124, 41, 640, 559));
    EXPECT_EQ(shownPixel(shownPanel(), 5, 7), pixelOf(window->savedPicture(), 5, 7));

    click(window->D4);
    EXPECT_EQ(window->I1->geometry(), QRect(83, 82, 640, 559));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ViewsTest, UntickedAutomaticResetStillLetsResetAndLoadReplaceTheView)
{
    // The box starts ticked, so one click clears it; the assertion below fails if that ever
    // changes.
    QTest::mouseClick(window->CB1, Qt::LeftButton);
    ASSERT_FALSE(window->CB1->isChecked());
    click(window->S3);
    click(window->D5);
    // The inversion worked on the turned view. With automatic reset it would have started from the
    // saved picture and shown 640 x 559.
    EXPECT_EQ(window->I1->geometry(), QRect(124, 41, 559, 640));

    click(window->D3);
    EXPECT_EQ(imageOf(view()), imageOf(window->savedPicture()));

    click(window->S3);
    // Loading over a turned view must replace it completely: the new size, centred at (400, 359),
    // and the new pixels.
    load(writePicture(QStringLiteral("small.bmp"), 7, 5, codedColour));
    EXPECT_EQ(window->I1->geometry(), QRect(400, 359, 7, 5));
    EXPECT_EQ(shownPixel(shownPanel(), 6, 4), codedColour(6, 4));
    EXPECT_FALSE(window->CB1->isChecked());
    EXPECT_TRUE(messages.isEmpty());
}

// A picture with transparent parts shows on white, whatever was shown before it: after a larger
// picture and after a smaller one alike, and "Zurücksetzen" brings back the same.
TEST_F(ViewsTest, TransparentPartsOfAPictureShowOnWhite)
{
    // Opaque red on the left, partly transparent in the middle, fully transparent (with colour
    // underneath that must not show) on the right.
    QImage png(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            png.setPixel(x, y,
                x < 2       ? qRgba(255, 0, 0, 255)
                    : x < 4 ? qRgba(200, 0, 0, 51)
                            : qRgba(0, 0, 255, 0));
    }
    const QString pngPath = files.filePath(QStringLiteral("durchsichtig.png"));
    ASSERT_TRUE(png.save(pngPath, "PNG"));
    // 200 · 51/255 + 255 · 204/255 = 244 for red, 255 · 204/255 = 204 for green and blue.
    const auto expected = [](int x) {
        // The colour depends on the column alone, two columns for each degree of transparency.
        return x < 2 ? qRgb(255, 0, 0) : x < 4 ? qRgb(244, 204, 204) : qRgb(255, 255, 255);
    };
    // This green is none of the expected colours, so a remainder of the earlier picture, or
    // blending with it instead of with white, shows in the comparison.
    const auto green = [](int, int) { return qRgb(0, 160, 0); };
    const struct {
        const char* before;
        int width;
        int height;
    } cases[] = { { "larger", 9, 7 }, { "smaller", 2, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        load(writePicture(QStringLiteral("vorher.bmp"), c.width, c.height, green));
        load(pngPath);
        ASSERT_TRUE(messages.isEmpty());
        // The loaded state has to be checked first, since the second round inverts the view and
        // then resets it.
        for (const bool reset : { false, true }) {
            SCOPED_TRACE(reset ? "after Zurücksetzen" : "loaded");
            if (reset) {
                click(window->D5);
                click(window->D3);
            }
            const QImage shown = imageOf(view());
            // Stops here on a wrong size, so that the loops below do not read outside the image.
            ASSERT_EQ(shown.size(), QSize(6, 4));
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x)
                    EXPECT_EQ(shown.pixel(x, y), expected(x)) << x << ", " << y;
            }
        }
    }
}
