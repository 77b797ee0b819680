// Pictures as phones write them, through "Abbildung laden": a portrait photograph lying on its
// side in the file stands upright and is turned from there; HEIC opens; a damaged HEIC changes
// nothing.

#include "ops/geometry.h"
#include "picture_files.h"
#include "window_fixture.h"

#include <QToolButton>

class PicturesTest : public WindowTest { };

TEST_F(PicturesTest, APhonePhotographStandsUprightAndADamagedHeicChangesNothing)
{
    // Stored as the sensor read it, 48 x 32, with orientation 6: upright it is 32 x 48, and the
    // stored top-left corner shows at the top right.
    QImage stored(48, 32, QImage::Format_RGB32);
    stored.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    load(
        writeBytes(QStringLiteral("IMG_0001.JPG"), pictures::jpegWithOrientation(stored, 6, true)));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    ASSERT_EQ(view().width(), 32);
    ASSERT_EQ(view().height(), 48);
    EXPECT_GT(qRed(pixelOf(view(), 24, 8)), 200);
    EXPECT_GT(qBlue(pixelOf(view(), 8, 8)), 200);

    // "Drehen" turns the upright picture, as the operation turns any picture.
    TBitmap turned = view();
    drehen(turned);
    QTest::mouseClick(window->S3, Qt::LeftButton);
    EXPECT_EQ(imageOf(view()), imageOf(turned));

    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        GTEST_SKIP() << "libheif here has no HEVC encoder to make the HEIC files";
    pictures::HeifPicture picture { 2, 1, { { 255, 0, 0, 255 }, { 0, 0, 255, 255 } } };
    const QByteArray heic = pictures::heifFile(heif_compression_HEVC, { picture });
    load(writeBytes(QStringLiteral("IMG_0002.HEIC"), heic));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(imageOf(view()).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(imageOf(view()).pixel(1, 0), qRgb(0, 0, 255));

    const QImage before = imageOf(view());
    const std::string undoBefore = window->model().undoName();
    const QString damaged = writeBytes(QStringLiteral("kaputt.heic"), heic.left(heic.size() / 2));
    load(damaged);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Cannot read picture %1: ").arg(damaged)))
        << messages[0].toStdString();
    EXPECT_EQ(imageOf(view()), before);
    EXPECT_EQ(window->model().undoName(), undoBefore);
}
