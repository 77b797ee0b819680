// The window's platform pieces on their own: the error text, the lookup by name, the image
// control's size rule and the dialog's name filters.

#include "platform/components.h"
#include "platform/errorbox.h"
#include "platform/picturedialog.h"
#include "platform/timage.h"

#include <QImage>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(ErrorBoxText, FullStopOnlyAfterACharacterThatSortsAfterIt)
{
    // The code of the last character is compared with that of "." (46): "7" (55) and "/" (47) lie
    // above it and get the stop, ")" (41) and "-" (45) lie below and do not. An empty message has
    // no last character and stays empty.
    struct Case {
        QString message;
        QString shown;
    };
    const Case cases[] = {
        { "Stream read error", "Stream read error." },
        { "Unknown picture file extension (.txt)", "Unknown picture file extension (.txt)" },
        { "Done.", "Done." },
        { "Ends in a slash/", "Ends in a slash/." }, // "/" comes right after "."
        { "Ends in a hyphen-", "Ends in a hyphen-" },
        { "Zahl 7", "Zahl 7." },
        { "Größe", "Größe." },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorBoxText(c.message), c.shown) << c.message.toStdString();
}

TEST(Guard, ReportsWhatLeavesAHandlerAndGoesOn)
{
    QStringList shown;
    // The reporter writes to the local `shown`, so the previous one must be back in place before
    // this test ends.
    const ErrorReportFunction previous
        = setErrorReportFunction([&](const QString& text) { shown << text; });
    int reached = 0;
    guarded([&] {
        ++reached;
        throw std::runtime_error("Scan line index out of range");
    });
    // std::bad_alloc is reported with a text of its own, not its what(); the runtime_error above
    // keeps its text and gains the full stop.
    guarded([&] { throw std::bad_alloc(); });
    guarded([&] { ++reached; });
    setErrorReportFunction(previous);
    EXPECT_EQ(shown, QStringList({ "Scan line index out of range.", "Out of memory." }));
    // One count from the first call, made before it threw, and one from the third, which still
    // runs after two failures.
    EXPECT_EQ(reached, 2);
}

TEST(FindComponent, IgnoresTheCaseOfAToZAndTakesTheFirstInOrder)
{
    QObject first, second, third;
    first.setObjectName(QStringLiteral("D2"));
    second.setObjectName(QStringLiteral("d2"));
    third.setObjectName(QStringLiteral("Ä1"));
    const std::vector<QObject*> components { &first, &second, &third };
    // "d2" is the exact spelling of the second object, yet the first is found: order decides, not
    // the closer match.
    EXPECT_EQ(findComponent(components, u"d2"), &first);
    EXPECT_EQ(findComponent(components, u"D2"), &first);
    // Only A to Z are folded, so "ä1" does not find "Ä1"; "d" below fails because the whole name
    // must match, not just its start.
    EXPECT_EQ(findComponent(components, u"ä1"), nullptr);
    EXPECT_EQ(findComponent(components, u"d"), nullptr);
}

TEST(TImage, TakesThePictureSizeButAnEmptyPictureOnlyOnAMove)
{
    TImage image;
    image.setAutoSize(true);
    image.setGeometry(10, 20, 50, 60);
    TBitmap bitmap;
    bitmap.setSize(3, 2);
    image.picture().assign(bitmap);
    EXPECT_EQ(image.geometry(), QRect(10, 20, 3, 2));

    image.picture().assign(TBitmap());
    EXPECT_EQ(image.geometry(), QRect(10, 20, 3, 2));
    // The move applies the size rule again, and now the empty picture's 0 x 0 is taken; the top
    // edge stays at 20.
    image.setLeft(4);
    EXPECT_EQ(image.geometry(), QRect(4, 20, 0, 0));
}

TEST(TImage, ShowsTheStoredRowsOfEitherFormatUnscaled)
{
    // 37 pixels reach the vector loops that spread 24-bit rows; a 24-bit row of 111 bytes has a
    // spare byte. A part drawn alone starts inside a row.
    constexpr int kWidth = 37;
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        TImage image;
        image.setAutoSize(true);
        TBitmap bitmap;
        bitmap.setPixelFormat(format);
        bitmap.setSize(kWidth, 3);
        for (int y = 0; y < 3; ++y) {
            std::uint8_t* row = bitmap.scanLine(y);
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = row + x * bitmap.bytesPerPixel();
                // Blue codes the column, green the row and red both, so swapped channels or a
                // shifted row or column show up. The largest values, 5 * 36 = 180 and 200 + 36 + 2
                // = 238, still fit a byte.
                p[0] = static_cast<std::uint8_t>(5 * x); // blue
                p[1] = static_cast<std::uint8_t>(100 + y); // green
                p[2] = static_cast<std::uint8_t>(200 + x + y); // red
            }
        }
        image.picture().assign(bitmap);
        // The second part begins at column 3, row 1, so its own pixel (0, 0) must be qRgb(204,
        // 101, 15).
        for (const QRect part : { QRect(0, 0, kWidth, 3), QRect(3, 1, 30, 2) }) {
            const QImage shown = image.grab(part).toImage().convertToFormat(QImage::Format_RGB32);
            // A wrong size stops the test here, before pixel() could be asked for a position
            // outside the image.
            ASSERT_EQ(shown.size(), part.size());
            for (int y = 0; y < part.height(); ++y) {
                for (int x = 0; x < part.width(); ++x) {
                    const int px = part.left() + x;
                    const int py = part.top() + y;
                    EXPECT_EQ(shown.pixel(x, y), qRgb(200 + px + py, 100 + py, 5 * px))
                        << px << "," << py;
                }
            }
        }
    }
}

TEST(PictureDialog, FilterBecomesNameFiltersThatShowTheirOwnText)
{
    // The input alternates shown text and patterns, separated by "|". The semicolons between
    // patterns become spaces, and the patterns are added in brackets even where the text already
    // ends with them, hence "(*.gif) (*.gif)".
    EXPECT_EQ(nameFiltersFrom(QStringLiteral(
                  "Abbildungen|*.gif;*.jpg;*.bmp|GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp")),
        QStringList({ "Abbildungen (*.gif *.jpg *.bmp)", "GIF Image (*.gif) (*.gif)",
            "Bitmaps (*.bmp) (*.bmp)" }));
}
