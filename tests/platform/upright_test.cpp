/*
 * Checks pictures after loading against expected pixels worked out one at a time by plain loops.
 * The expected side is held as Rows, indexed by y and then x, with colours as 0xRRGGBB, and is
 * compared with what shownColours gives for the loaded or converted bitmap. shownAt is the common
 * ground: storedFor uses it to make turned test pictures, and qtOnWhite uses it to predict how an
 * image looks once turned and laid on white. The tests go from whole files through
 * loadPictureFile, to images passed straight to bitmapOnWhite, to raw EXIF blocks, and end with
 * damaged files whose error text is compared.
 */
#include "bmp_fixture.h"
#include "image/error.h"
#include "picture_files.h"
#include "platform/bmpreader.h"
#include "platform/loadpicture.h"
#include "platform/pictureinfo.h"
#include "platform/qimagegraphic.h"

#include <QBuffer>
#include <QImageReader>
#include <QPoint>
#include <gtest/gtest.h>
#include <random>
#include <string>

// Pictures whose files say how to turn them come upright; every layout Qt decodes into comes
// onto white as Qt's own 32-bit conversion shows it; HEIC and AVIF through libheif.

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;
using pictures::HeifPicture;
using pictures::loadError;
using pictures::onWhite;
using pictures::TempFiles;

// Where the stored pixel (x, y) of a stored w x h picture shows, by the EXIF definition of each
// orientation.
QPoint shownAt(int orientation, int x, int y, int w, int h)
{
    // Orientations 5 to 8 swap the axes, so their result lies in a picture h wide and w high. With
    // a stored picture of 48 x 32 and orientation 6, pixel (0, 0) shows at (31, 0), the top right
    // corner of a 32 x 48 picture. Orientation 1 and values outside 2 to 8 leave the pixel where
    // it is.
    switch (orientation) {
    case 2:
        return { w - 1 - x, y };
    case 3:
        return { w - 1 - x, h - 1 - y };
    case 4:
        return { x, h - 1 - y };
    case 5:
        return { y, x };
    case 6:
        return { h - 1 - y, x };
    case 7:
        return { h - 1 - y, w - 1 - x };
    case 8:
        return { y, w - 1 - x };
    default:
        return { x, y };
    }
}

// The upright picture: portrait, every pixel its own colour, its corners far apart.
QImage uprightPicture()
{
    // Unequal sides make a forgotten transposition show in the size alone. The factors keep each
    // channel within a byte: red ends at 8 * 31 = 248, green at 5 * 47 = 235, blue at 240. Larger
    // sides would need smaller factors, or colours would wrap and repeat.
    QImage image(32, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(8 * x, 5 * y, (x < 16 ? 0 : 120) + (y < 24 ? 0 : 120)));
    return image;
}

// The pixels a camera stores for the upright picture at the orientation.
QImage storedFor(const QImage& upright, int orientation)
{
    const bool transposed = orientation >= 5;
    const int w = transposed ? upright.height() : upright.width();
    const int h = transposed ? upright.width() : upright.height();
    QImage stored(w, h, QImage::Format_RGB32);
    // Each stored pixel fetches the colour of the place where it will show, so no inverse of
    // shownAt is needed. At orientation 6 the stored picture is 48 x 32, and its pixel (0, 0)
    // takes the upright colour at (31, 0).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            stored.setPixel(x, y, upright.pixel(shownAt(orientation, x, y, w, h)));
    return stored;
}

// The mask drops the alpha byte, which pixel() returns as 0xFF for RGB32, so that the values can
// equal the plain 0xRRGGBB numbers on the other side of a comparison. Nothing is blended here, so
// the image has to be opaque.
Rows coloursOf(const QImage& image)
{
    Rows rows(static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            rows[static_cast<std::size_t>(y)].push_back(image.pixel(x, y) & 0xFFFFFF);
    return rows;
}

// Qt's own conversion of the image to 32 bits, composited on white and turned by the definition.
Rows qtOnWhite(const QImage& image, int orientation = 1)
{
    const QImage words = image.convertToFormat(QImage::Format_ARGB32);
    const int w = words.width();
    const int h = words.height();
    const bool transposed = orientation >= 5;
    // The rows get their full turned size up front because the loop below goes in stored order and
    // writes to scattered places. A 301 x 157 image at orientation 5 to 8 needs 157 columns in 301
    // rows.
    Rows rows(static_cast<std::size_t>(transposed ? w : h),
        std::vector<std::uint32_t>(static_cast<std::size_t>(transposed ? h : w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QPoint at = shownAt(orientation, x, y, w, h);
            rows[static_cast<std::size_t>(at.y())][static_cast<std::size_t>(at.x())]
                = onWhite(words.pixel(x, y));
        }
    return rows;
}

// The largest difference of any colour channel between two pictures of the same size.
int largestDifference(const Rows& a, const Rows& b)
{
    // The loops follow the sizes of a, so b must be at least as large in both directions; callers
    // check the sizes first. The channels become signed before the subtraction, as an unsigned
    // difference of 3 - 5 would wrap to a huge number.
    int largest = 0;
    for (std::size_t y = 0; y < a.size(); ++y)
        for (std::size_t x = 0; x < a[y].size(); ++x)
            for (int shift : { 0, 8, 16 })
                largest = std::max(largest,
                    std::abs(static_cast<int>(a[y][x] >> shift & 0xFF)
                        - static_cast<int>(b[y][x] >> shift & 0xFF)));
    return largest;
}

// The BMP file header of 14 bytes and the info header of 124 that bmpCarrying asks for. No palette
// is set there, so the embedded file starts at byte 138, where a test cuts it out again. This must
// change together with headerSize.
constexpr qsizetype kBmpHeaders = 14 + 124;

// A BMP file that carries a JPEG or PNG as its pixels.
QByteArray bmpCarrying(const QByteArray& embedded, int width, int height, bool png)
{
    // The bit count is 0 because the embedded file describes its own pixels; compression 4 marks a
    // JPEG and 5 a PNG. Width and height are those of the stored picture before turning, so a 32 x
    // 48 picture at orientation 6 is passed as 48 x 32.
    BmpFile bmp;
    bmp.headerSize = 124;
    bmp.width = width;
    bmp.height = height;
    bmp.bitCount = 0;
    bmp.compression = png ? 5 : 4;
    bmp.pixels.assign(embedded.begin(), embedded.end());
    const std::vector<std::uint8_t> bytes = bmp.bytes();
    return QByteArray(
        reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

TEST(UprightPictures, EachKindTurnsAsItsFileSays)
{
    TempFiles files;
    const QImage upright = uprightPicture();
    const Rows expected = coloursOf(upright);
    struct Case {
        QString name;
        int orientation;
        QByteArray bytes;
        bool lossy;
    };
    // The orientation in a case is only what its file was made with. The expected picture is the
    // same upright one throughout, so a loader that ignored the tag would fail for each
    // orientation but 1.
    std::vector<Case> cases;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QImage stored = storedFor(upright, orientation);
        // Cameras write either byte order.
        cases.push_back({ QStringLiteral("foto%1.jpg").arg(orientation), orientation,
            pictures::jpegWithOrientation(stored, orientation, orientation % 2 == 0), true });
        cases.push_back({ QStringLiteral("bild%1.png").arg(orientation), orientation,
            pictures::pngWithOrientation(stored, orientation, orientation == 7), false });
    }
    cases.push_back({ QStringLiteral("bild.webp"), 6,
        pictures::webpWithOrientation(storedFor(upright, 6), 6), false });
    {
        // Qt's TIFF writer stores the orientation tag.
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        // Qt's name for EXIF orientation 7. It has to agree with the orientation given to
        // storedFor in the next line, since the pixels are stored already turned and the tag tells
        // the reader how to undo that.
        writer.setTransformation(QImageIOHandler::TransformationMirrorAndRotate90);
        ASSERT_TRUE(writer.write(storedFor(upright, 7)));
        cases.push_back({ QStringLiteral("scan.tif"), 7, tiff, false });
    }
    const QImage stored8 = storedFor(upright, 8);
    cases.push_back({ QStringLiteral("jpeg-in.bmp"), 8,
        bmpCarrying(pictures::jpegWithOrientation(stored8, 8, false), stored8.width(),
            stored8.height(), false),
        true });
    cases.push_back({ QStringLiteral("png-in.bmp"), 6,
        bmpCarrying(pictures::pngWithOrientation(storedFor(upright, 6), 6), 48, 32, true), false });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = files.write(c.name, c.bytes);
        const Rows shown = shownColours(*loadPictureFile(path));
        // These two checks must stop the test before anything is indexed: shown[0] needs at least
        // one row, and the JPEG comparison below reads both pictures at the same places.
        ASSERT_EQ(shown.size(), expected.size());
        ASSERT_EQ(shown[0].size(), expected[0].size());
        if (!c.lossy) {
            EXPECT_EQ(shown, expected);
            continue;
        }
        // JPEG's pixels are near the picture's inside each quadrant (its edges blur), and
        // exactly what Qt shows when it turns them.
        for (const QPoint& p : { QPoint(8, 12), QPoint(24, 12), QPoint(8, 36), QPoint(24, 36) }) {
            const auto x = static_cast<std::size_t>(p.x());
            const auto y = static_cast<std::size_t>(p.y());
            // The four points are the centres of the 16 x 24 quadrants, away from the jumps in
            // blue where JPEG blurs most. Each pixel is wrapped as a 1 x 1 picture, and each
            // channel may be off by up to 12.
            EXPECT_LE(largestDifference({ { shown[y][x] } }, { { expected[y][x] } }), 12);
        }
        QBuffer jpeg;
        // For a JPEG inside a BMP the headers are cut away, so that Qt's reader gets the bare
        // JPEG; other files are taken whole from byte 0.
        jpeg.setData(c.bytes.mid(c.name.endsWith(QLatin1String(".bmp")) ? kBmpHeaders : 0));
        QImageReader reader(&jpeg);
        // QImageReader leaves pictures unturned unless asked. As it turns this one itself,
        // qtOnWhite is called with its default orientation 1; passing the case's orientation would
        // turn the pixels twice.
        reader.setAutoTransform(true);
        EXPECT_EQ(shown, qtOnWhite(reader.read()));
    }
}

TEST(UprightPictures, EveryLayoutTurnsAcrossBandsOfRows)
{
    // Taller than a band of rows and wider than a band converted at once, odd in both directions.
    std::mt19937 random(22);
    // The fixed seed gives the same pixels on each run. About a third of them are forced opaque by
    // setting the alpha byte and the rest keep a random alpha, so opaque and translucent pixels
    // lie mixed within a row.
    QImage words(301, 157, QImage::Format_ARGB32);
    for (int y = 0; y < words.height(); ++y)
        for (int x = 0; x < words.width(); ++x)
            words.setPixel(
                x, y, static_cast<QRgb>(random() | (random() % 3 == 0 ? 0xFF000000u : 0)));
    for (const QImage::Format format :
        { QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGBA64 }) {
        const QImage image = words.convertToFormat(format);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(
                testing::Message() << "format " << format << ", orientation " << orientation);
            EXPECT_EQ(shownColours(bitmapOnWhite(image, Orientation { orientation })),
                qtOnWhite(image, orientation));
        }
    }
}

TEST(ExifOrientation, ReadsTheTagOfTheFirstDirectoryOnly)
{
    const auto orientationOf = [](const QByteArray& block) {
        return exifOrientation(reinterpret_cast<const std::uint8_t*>(block.constData()),
            static_cast<std::size_t>(block.size()))
            .value;
    };
    // The offsets count 6 bytes of Exif prefix, then 8 of TIFF header and 2 of entry count, then
    // entries of 12 bytes. The orientation is the second entry, so its type sits at 6 + 10 + 12 +
    // 2, low byte first in this little-endian block.
    QByteArray wrongType = pictures::exifBlock(6, false);
    wrongType[6 + 10 + 12 + 2] = 4; // LONG instead of SHORT
    QByteArray farDirectory = pictures::exifBlock(6, true);
    // The first directory's offset starts at byte 4 of the TIFF header. In a big-endian block this
    // is its highest byte, so the offset becomes more than two billion.
    farDirectory[6 + 4] = '\x7F';
    QByteArray manyEntries = pictures::exifBlock(6, false);
    manyEntries[6 + 8] = '\xFF'; // 255 entries claimed in a block of two
    struct Case {
        const char* name;
        QByteArray block;
        int orientation;
    };
    // Whatever cannot be read as a value from 1 to 8 must come out as 1, meaning unturned. The
    // inflated entry count still gives 6, because the orientation entry lies within the bytes that
    // exist. The cut at TIFF byte 30 keeps that entry's tag, type and count, but its value would
    // start exactly there.
    const Case cases[] = {
        { "little-endian", pictures::exifBlock(6, false), 6 },
        { "big-endian", pictures::exifBlock(8, true), 8 },
        { "without Exif prefix", pictures::exifBlock(3, true, false), 3 },
        { "value 0", pictures::exifBlock(0, false), 1 },
        { "value 9", pictures::exifBlock(9, true), 1 },
        { "wrong type", wrongType, 1 },
        { "directory past the end", farDirectory, 1 },
        { "more entries than bytes", manyEntries, 6 },
        { "cut inside the entry", pictures::exifBlock(5, false).left(6 + 30), 1 },
        { "not TIFF", QByteArray("Exif\0\0XX*\0\x08\0\0\0", 14), 1 },
        { "empty", QByteArray(), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orientationOf(c.block), c.orientation);
    }
}

TEST(BitmapOnWhite, ShowsEveryLayoutAsQtsOwn32BitConversionOnWhite)
{
    // Every alpha from transparent to opaque, several colours each; widths 1 to 5 give every
    // row padding, in bytes and in bits.
    std::mt19937 random(2);
    for (int width = 1; width <= 5; ++width) {
        QImage source(width, 7, QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < width; ++x) {
                // Every fourth pixel in reading order is opaque, starting with the first, so even
                // the image of width 1 has opaque pixels, in rows 0 and 4.
                const int alpha = (y * width + x) % 4 == 0 ? 255 : static_cast<int>(random() % 256);
                source.setPixel(x, y,
                    qRgba(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                        static_cast<int>(random() % 256), alpha));
            }
        QImage indexed = source.convertToFormat(QImage::Format_Indexed8);
        QVector<QRgb> translucentTable = indexed.colorTable();
        // Gives the table a translucent entry whatever the conversion put there. The change goes
        // into a copy of the table, so indexed keeps its own and both variants are tested.
        translucentTable[0] = qRgba(10, 20, 30, 40);
        QImage indexedAlpha = indexed;
        indexedAlpha.setColorTable(translucentTable);
        struct Case {
            const char* name;
            QImage image;
        };
        const Case cases[] = {
            { "RGB32", source.convertToFormat(QImage::Format_RGB32) },
            { "ARGB32", source },
            { "ARGB32 premultiplied", source.convertToFormat(QImage::Format_ARGB32_Premultiplied) },
            { "RGB888", source.convertToFormat(QImage::Format_RGB888) },
            { "RGBA8888", source.convertToFormat(QImage::Format_RGBA8888) },
            { "RGBX64", source.convertToFormat(QImage::Format_RGBX64) },
            { "RGBA64", source.convertToFormat(QImage::Format_RGBA64) },
            { "RGBA64 premultiplied", source.convertToFormat(QImage::Format_RGBA64_Premultiplied) },
            { "Grayscale8", source.convertToFormat(QImage::Format_Grayscale8) },
            { "Grayscale16", source.convertToFormat(QImage::Format_Grayscale16) },
            { "Indexed8", indexed },
            { "Indexed8 with alpha", indexedAlpha },
            { "Mono", source.convertToFormat(QImage::Format_Mono) },
            { "MonoLSB", source.convertToFormat(QImage::Format_MonoLSB) },
            { "RGB16", source.convertToFormat(QImage::Format_RGB16) },
            { "A2BGR30 premultiplied",
                source.convertToFormat(QImage::Format_A2BGR30_Premultiplied) },
            { "RGBA32FPx4", source.convertToFormat(QImage::Format_RGBA32FPx4) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", width " << width);
            // A conversion Qt cannot do yields a null image. Without this check, both sides could
            // come out empty and compare equal.
            ASSERT_FALSE(c.image.isNull());
            EXPECT_EQ(shownColours(bitmapOnWhite(c.image)), qtOnWhite(c.image));
        }
    }
}

TEST(LoadPictureFile, ShowsTheTransparentColourOfA16BitPngOnWhite)
{
    // The 16-bit key matches one pixel only; its neighbour differs in the low byte of green.
    TempFiles files;
    // Both greens, 0x5678 and 0x5679, round to 0x56 in 8 bits. A key compared after that reduction
    // would make the second pixel transparent too, and it would show white instead of 0x12569A.
    const QByteArray png = pictures::png16WithKey(
        { { 0x1234, 0x5678, 0x9ABC }, { 0x1234, 0x5679, 0x9ABC }, { 0xFFFF, 0x0000, 0x8080 } },
        { 0x1234, 0x5678, 0x9ABC });
    // Qt reduces 16 bits to 8 by rounding v / 257.
    const Rows expected { { 0xFFFFFF, 0x12569A, 0xFF0080 } };
    EXPECT_EQ(shownColours(*loadPictureFile(files.write(QStringLiteral("schluessel.png"), png))),
        expected);
    // Inside a BMP file the same.
    const QString bmp = files.write(QStringLiteral("schluessel.bmp"), bmpCarrying(png, 3, 1, true));
    EXPECT_EQ(shownColours(*loadPictureFile(bmp)), expected);
}

TEST(LoadPictureFile, ReadsHeicAndAvifUprightOnWhite)
{
    // 4 x 2 pixels: distinct colours, and in 10 bits values whose rounding to 8 bits shows.
    const auto picture = [](int bits, bool alpha, int orientation) {
        HeifPicture p { 4, 2, {}, bits, alpha, orientation };
        const std::uint16_t top = bits > 8 ? 1023 : 255;
        for (int i = 0; i < 8; ++i) {
            // The factors keep v below top for i up to 7: 2 + 145 * 7 = 1017 of 1023, and 1 + 36 *
            // 7 = 253 of 255. Otherwise top - v in the next sample would wrap. Blue is full in the
            // first row and 0 in the second, and with alpha the odd pixels are translucent.
            const auto v = static_cast<std::uint16_t>(bits > 8 ? 2 + 145 * i : 1 + 36 * i);
            p.samples.push_back({ v, static_cast<std::uint16_t>(top - v),
                static_cast<std::uint16_t>(i < 4 ? top : 0),
                static_cast<std::uint16_t>(alpha && i % 2 ? v : top) });
        }
        return p;
    };
    // What the pixels show upright, by rounding each sample to 8 bits and blending on white.
    const auto shown = [](const HeifPicture& p) {
        const unsigned top = (1u << p.bits) - 1;
        // Adding half of top rounds to the nearest value. The 10-bit sample 147 gives (37485 +
        // 511) / 1023 = 37, where plain division would give 36. The comparison is exact, so the
        // loader has to round the same way.
        const auto eight = [&](unsigned v) { return (v * 255 + top / 2) / top; };
        const bool transposed = p.orientation >= 5;
        Rows rows(static_cast<std::size_t>(transposed ? p.width : p.height),
            std::vector<std::uint32_t>(static_cast<std::size_t>(transposed ? p.height : p.width)));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const auto& s = p.samples[static_cast<std::size_t>(y * p.width + x)];
                const QPoint at = shownAt(p.orientation, x, y, p.width, p.height);
                rows[static_cast<std::size_t>(at.y())][static_cast<std::size_t>(at.x())]
                    = onWhite(qRgba(static_cast<int>(eight(s[0])), static_cast<int>(eight(s[1])),
                        static_cast<int>(eight(s[2])),
                        static_cast<int>(p.alpha ? eight(s[3]) : 255)));
            }
        return rows;
    };
    struct Case {
        const char* name;
        heif_compression_format compression;
        std::vector<HeifPicture> images; // the last is the primary one
    };
    const Case cases[] = {
        { "bild.heic", heif_compression_HEVC, { picture(8, false, 1) } },
        { "tief.HEIC", heif_compression_HEVC, { picture(10, true, 3) } },
        { "gedreht.heif", heif_compression_HEVC, { picture(8, false, 6) } },
        { "bild.avif", heif_compression_AV1, { picture(8, true, 1) } },
        { "gespiegelt.avif", heif_compression_AV1, { picture(8, false, 5) } },
        { "zwei.heic", heif_compression_HEVC, { picture(8, false, 8), picture(8, false, 2) } },
    };
    // A 10-bit AVIF made elsewhere (tests/data/README.md): libheif's AV1 encoder here fails on
    // 10-bit pictures.
    EXPECT_EQ(shownColours(*loadPictureFile(
                  QStringLiteral(FARBLABOR_SOURCE_DIR "/tests/data/deep-alpha.avif"))),
        shown(picture(10, true, 1)));

    // This comes after the check of the ready-made AVIF, which needs no encoder and so still runs
    // where the rest is skipped.
    if (!heif_have_encoder_for_format(heif_compression_HEVC)
        || !heif_have_encoder_for_format(heif_compression_AV1))
        GTEST_SKIP() << "libheif here has no HEVC or no AV1 encoder to make the test files";
    TempFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path
            = files.write(QString::fromUtf8(c.name), pictures::heifFile(c.compression, c.images));
        // Only the last image is expected. For zwei.heic that is the one with orientation 2;
        // showing the first, at orientation 8, would already differ in size.
        EXPECT_EQ(shownColours(*loadPictureFile(path)), shown(c.images.back()));
    }
}

TEST(LoadPictureFile, RefusesADamagedHeifFileWithLibheifsReason)
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        GTEST_SKIP() << "libheif here has no HEVC encoder to make the test file";
    HeifPicture picture { 2, 2,
        { { 1, 2, 3, 255 }, { 4, 5, 6, 255 }, { 7, 8, 9, 255 }, { 1, 1, 1, 255 } } };
    const QByteArray whole = pictures::heifFile(heif_compression_HEVC, { picture });
    TempFiles files;
    // A file cut in half, one that is not HEIF at all, and an empty one.
    for (const QByteArray& bytes :
        { whole.left(whole.size() / 2), QByteArray("kein Bild"), QByteArray() }) {
        const QString path = files.write(QStringLiteral("kaputt.heic"), bytes);
        const std::string message = loadError(path);
        const std::string prefix = "Cannot read picture " + path.toStdString() + ": ";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        // The wording after the prefix comes from libheif and is not compared, only that there is
        // some.
        EXPECT_GT(message.size(), prefix.size());
    }
}

TEST(LoadPictureFile, RefusesAPngWhoseChunkClaimsMoreThanTheFileHolds)
{
    // 49 bytes found by the fuzzer: after IHDR an eXIf chunk claims 2 GB, which libpng would
    // allocate before finding the bytes missing.
    TempFiles files;
    const QString path = files.write(QStringLiteral("kurz.png"),
        QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000060000000408"
                            "06000000ad044e437e00000765584966e8965f0000006082"));
    // Comparing the whole message shows that the chunk's length was what stopped the file, not a
    // later failure while decoding.
    EXPECT_EQ(loadError(path),
        "Cannot read picture " + path.toStdString() + ": PNG chunk runs past the end of the file");
}
