/*
 * Builds picture files from known pixels and checks what the loader and the BMP reader make of
 * them: the colours shown, the pixel format kept, or the message of the refusal. A test sets or
 * spoils the fields of a BmpFile, bytes() turns it into a file, and the bytes go to readBmp
 * through read() or through a temporary file to loadPictureFile. shownColours gives rows of
 * 0xRRGGBB, top row first, while the pixels of a BmpFile stand in file order, bottom row first
 * unless the height is negative. Pixels left uncoded or fully transparent are expected as white.
 */
#include "bmp_fixture.h"
#include "image/error.h"
#include "picture_files.h"
#include "platform/bmpreader.h"
#include "platform/loadpicture.h"
#include "platform/qimagegraphic.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using pictures::loadError;
using pictures::TempFiles;

using Rows = std::vector<std::vector<std::uint32_t>>;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Distinct palette colours: entry i is colourOf(i).
std::uint32_t colourOf(std::size_t i)
{
    // Entry 1 is 56, 102, 148, or 0x386694. Each sum is even and stays even modulo 256, so no
    // entry can be mistaken for kWhite. The three bytes repeat together after 128 entries, so
    // expected colours tell indices apart only below 128.
    return static_cast<std::uint32_t>((i * 40 + 16) % 256) << 16
        | static_cast<std::uint32_t>((i * 70 + 32) % 256) << 8
        | static_cast<std::uint32_t>((i * 100 + 48) % 256);
}

std::vector<std::uint32_t> paletteOf(std::size_t count)
{
    std::vector<std::uint32_t> palette;
    for (std::size_t i = 0; i < count; ++i)
        palette.push_back(colourOf(i));
    return palette;
}

// Palette indices, top row first, as the colours they stand for.
Rows indexed(const std::vector<std::vector<std::size_t>>& indices)
{
    Rows rows;
    for (const auto& row : indices) {
        rows.emplace_back();
        for (const std::size_t i : row)
            rows.back().push_back(i == SIZE_MAX ? kWhite : colourOf(i));
    }
    return rows;
}

constexpr std::size_t W = SIZE_MAX; // a pixel the codes leave out: white

TBitmap read(const std::vector<std::uint8_t>& bytes) { return readBmp(bytes.data(), bytes.size()); }

// A read that succeeds returns a text that equals no expected message, so the caller's comparison
// fails and prints the reason instead of passing unnoticed.
std::string readError(const std::vector<std::uint8_t>& bytes)
{
    try {
        read(bytes);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(read without error)";
}

// Takes the rows in file order with blue first in each pixel, so the bytes 1, 2, 3 show as
// 0x030201. The bit count stays at BmpFile's default; a caller that passes rows of another depth
// must set it afterwards.
BmpFile rgb24(int width, int height, std::vector<std::vector<std::uint8_t>> rows)
{
    BmpFile bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.pixels = paddedRows(rows);
    return bmp;
}

} // namespace

TEST(PictureFileExtension, IsTheTextAfterTheLastDotUnlessAPathSeparatorFollows)
{
    struct Case {
        const char* fileName;
        const char* extension;
    };
    // Slash, backslash and colon all count as separators, and the one after the last dot decides:
    // "a.b:c" has no extension, while in "C:\\bilder.x\\bild.jpg" the last dot follows the last
    // separator. The letter case is kept, since the message for an unknown extension quotes it.
    const Case cases[] = {
        { "/home/a/bild.bmp", "bmp" },
        { "BILD.BMP", "BMP" },
        { "archiv.tar.gz", "gz" },
        { ".bmp", "bmp" },
        { "ohne", "" },
        { "ende.", "" },
        { "a.b\\c", "" },
        { "a.b/c", "" },
        { "/home/a.d/bild", "" },
        { "x:", "" },
        { "a.b:c", "" },
        { "C:\\bilder.x\\bild.jpg", "jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(pictureFileExtension(QString::fromUtf8(c.fileName)).toStdString(), c.extension);
    }
}

TEST(LoadPictureFile, RefusesWithTheLoadingMessages)
{
    TempFiles files;
    // A complete file header of 14 bytes that gives 14 both as the file size and as the pixel
    // offset, with nothing behind it. The length is passed explicitly because the text holds zero
    // bytes, at which it would otherwise end.
    const QByteArray header14("BM\x0e\0\0\0\0\0\0\0\x0e\0\0\0", 14);
    BmpFile twoPlanes = rgb24(1, 1, { { 1, 2, 3 } });
    twoPlanes.planes = 2;
    // Two pixels take 6 bytes, padded to 8, so the pixels take 16. Dropping 4 leaves the last row
    // 4 of its 6 colour bytes: real colours are missing, not only padding. With the image size at
    // zero, the shortage has to be found from the row size.
    BmpFile cutShort = rgb24(2, 2, { { 1, 2, 3, 4, 5, 6 }, { 7, 8, 9, 10, 11, 12 } });
    cutShort.pixels.resize(cutShort.pixels.size() - 4);
    cutShort.sizeImage = 0;
    // A directory with a picture's name: the path exists and has a known extension, yet it must
    // give the same message as a missing file.
    QDir(files.path("")).mkdir("ordner.bmp");

    struct Case {
        QString fileName;
        std::string message;
    };
    // The extension is judged before the file is opened: "a.bmp\\bild" is never created here, yet
    // its message is about the extension. After that come the opening, the length of the headers
    // and finally their contents, so the one-byte file gives a read error although its byte is a
    // correct start.
    const Case cases[] = {
        { files.write("bild.txt", QByteArray("BM")), "Unknown picture file extension (.txt)" },
        { files.write("bild.Psd", QByteArray("BM")), "Unknown picture file extension (.Psd)" },
        { files.write("ohne", QByteArray("BM")), "Unknown picture file extension (.)" },
        { "a.bmp\\bild", "Unknown picture file extension (.)" },
        { files.path("fehlt.bmp"), "Cannot open file " + files.path("fehlt.bmp").toStdString() },
        { files.path("fehlt.PNG"), "Cannot open file " + files.path("fehlt.PNG").toStdString() },
        { files.path("ordner.bmp"), "Cannot open file " + files.path("ordner.bmp").toStdString() },
        { files.write("eins.bmp", QByteArray("B")), "Stream read error" },
        { files.write("dreizehn.bmp", header14.left(13)), "Stream read error" },
        { files.write("kopf.bmp", header14), "Stream read error" },
        { files.write("fremd.bmp", QByteArray("MB").append(header14.mid(2))),
            "Bitmap image is not valid" },
        { files.write("ebenen.bmp", twoPlanes.bytes()), "Bitmap image is not valid" },
        { files.write("kurz.bmp", cutShort.bytes()), "Stream read error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        EXPECT_EQ(loadError(c.fileName), c.message);
    }
}

TEST(LoadPictureFile, ReadsLargeFilesInBlocksAsFromMemory)
{
    // Pictures of about 1 MB: read in several blocks, on every thread, straight into the store
    // where the file's rows are the store's. An odd width gives every row padding.
    constexpr int kW = 701;
    // At 24 bits a row has 701 * 3 = 2103 bytes and one of padding, which makes 500 * 2104 =
    // 1,052,000 bytes of pixels. At 8 bits a row has 701 bytes and three of padding.
    constexpr int kH = 500;
    // One step in x changes the value by 7, one in y by 13 and one channel by 101, each modulo
    // 256. A block that lands one pixel, row or channel away from its place therefore shows up in
    // the comparison. Channel 0 is blue, as in the file.
    auto value
        = [](int x, int y, int c) { return static_cast<std::uint8_t>(x * 7 + y * 13 + c * 101); };
    std::vector<std::vector<std::uint8_t>> rows24;
    std::vector<std::vector<std::uint8_t>> rows8;
    for (int y = 0; y < kH; ++y) {
        rows24.emplace_back();
        rows8.emplace_back();
        for (int x = 0; x < kW; ++x) {
            for (int c = 0; c < 3; ++c)
                rows24.back().push_back(value(x, y, c));
            rows8.back().push_back(static_cast<std::uint8_t>((x + y) % 16));
        }
    }
    // File rows are bottom-up unless the height is negative.
    Rows bottomUp24(kH);
    Rows topDown24(kH);
    Rows bottomUp8(kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const auto colour = static_cast<std::uint32_t>(value(x, y, 2)) << 16
                | static_cast<std::uint32_t>(value(x, y, 1)) << 8 | value(x, y, 0);
            // The first row in the file is the lowest one shown: y = 0 goes to row 499 here, but
            // to row 0 in the top-down picture, whose file holds the same pixel bytes.
            bottomUp24[static_cast<std::size_t>(kH - 1 - y)].push_back(colour);
            topDown24[static_cast<std::size_t>(y)].push_back(colour);
            bottomUp8[static_cast<std::size_t>(kH - 1 - y)].push_back(
                colourOf(static_cast<std::size_t>((x + y) % 16)));
        }
    }

    BmpFile plain = rgb24(kW, kH, rows24);
    BmpFile topDown = plain;
    topDown.height = -kH;
    BmpFile noLastPadding = plain;
    // The byte removed is the one padding byte of the last row, so no colour is lost and the file
    // must still load.
    noLastPadding.pixels.resize(noLastPadding.pixels.size() - 1);
    noLastPadding.sizeImage = 0;
    // Borrows the 24-bit builder for its size and padding, then turns the picture into an 8-bit
    // one. The indices are taken modulo 16, so 16 palette entries are enough.
    BmpFile pal8 = rgb24(kW, kH, rows8);
    pal8.bitCount = 8;
    pal8.palette = paletteOf(16);

    TempFiles files;
    struct Case {
        const char* name;
        const BmpFile& file;
        const Rows& expected;
    };
    const Case cases[] = {
        { "24-bit bottom-up", plain, bottomUp24 },
        { "24-bit top-down", topDown, topDown24 },
        { "24-bit, last row without padding", noLastPadding, bottomUp24 },
        { "8-bit palette", pal8, bottomUp8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = c.file.bytes();
        const auto graphic = loadPictureFile(files.write(QStringLiteral("gross.bmp"), bytes));
        EXPECT_EQ(shownColours(*graphic), c.expected);
        // The same bytes from memory: the block-wise reading of a file and the reading of a buffer
        // must give the same picture.
        EXPECT_EQ(shownColours(read(bytes)), c.expected);
    }

    // Cut short inside the pixels, also where only a later block misses its bytes.
    for (const std::size_t keep : { std::size_t { 1000 }, plain.bytes().size() - 4 }) {
        SCOPED_TRACE(keep);
        std::vector<std::uint8_t> bytes = plain.bytes();
        // At 1000 bytes the file stops inside its first pixel row. The other length drops 4 bytes,
        // the last row's padding byte and the three bytes of its last pixel, so the blocks before
        // it are complete and the failure of a late one must still reach the caller.
        bytes.resize(keep);
        EXPECT_EQ(loadError(files.write(QStringLiteral("kurz.bmp"), bytes)), "Stream read error");
    }
}

TEST(LoadPictureFile, DecodesLargeQtPicturesOnWhite)
{
    // Large enough to be converted on every thread; PNG keeps every value, so each pixel can be
    // compared, and the transparent one with the blend on white.
    QImage opaque(601, 300, QImage::Format_RGB32);
    QImage translucent(601, 300, QImage::Format_ARGB32);
    Rows opaqueRows(300);
    Rows translucentRows(300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 601; ++x) {
            const int r = (x * 3 + y) & 255;
            const int g = (x + y * 5) & 255;
            const int b = (x ^ y) & 255;
            // Covers the whole range: row 0 and column 0 are fully transparent, while x = 15, y =
            // 17 gives 255, fully opaque.
            const int a = (x * y) & 255;
            opaque.setPixel(x, y, qRgb(r, g, b));
            translucent.setPixel(x, y, qRgba(r, g, b, a));
            auto onWhite = [a](int c) {
                // Adding 127 before the division rounds to the nearest value. For c = 1 and a =
                // 128 the sum is 128 + 32385 = 32513, just over 127.5 * 255, and the result is 128
                // instead of 127. White stays 255 at any alpha.
                return static_cast<std::uint32_t>((c * a + 255 * (255 - a) + 127) / 255);
            };
            opaqueRows[static_cast<std::size_t>(y)].push_back(
                static_cast<std::uint32_t>(r << 16 | g << 8 | b));
            translucentRows[static_cast<std::size_t>(y)].push_back(
                onWhite(r) << 16 | onWhite(g) << 8 | onWhite(b));
        }
    }
    TempFiles files;
    ASSERT_TRUE(opaque.save(files.path("voll.png")));
    ASSERT_TRUE(translucent.save(files.path("halb.png")));
    EXPECT_EQ(shownColours(*loadPictureFile(files.path("voll.png"))), opaqueRows);
    EXPECT_EQ(shownColours(*loadPictureFile(files.path("halb.png"))), translucentRows);
}

TEST(LoadPictureFile, ReadsAnEmptyBmpAsAnEmptyBitmap)
{
    TempFiles files;
    // No bytes at all count as an empty picture, not as a damaged one. A single byte is already
    // refused with a read error, as the test of the messages shows.
    const auto graphic = loadPictureFile(files.write("leer.bmp", QByteArray()));
    const auto* bitmap = dynamic_cast<const TBitmap*>(graphic.get());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 0);
    EXPECT_EQ(bitmap->height(), 0);
}

TEST(LoadPictureFile, RefusesABmpTooLargeForAnyPictureBeforeReadingIt)
{
    // A sparse file: its size costs no disk, and reading it would cost gigabytes of memory.
    TempFiles files;
    const QString name = files.write("riesig.bmp", QByteArray("BM"));
    QFile file(name);
    // One byte more than the limit. The refusal has to come from the file's size alone, because
    // the two bytes "BM" with zeros behind them would otherwise be judged as a header and give
    // another message.
    ASSERT_TRUE(file.resize(static_cast<qint64>(kMaxBmpFileBytes) + 1));
    EXPECT_EQ(loadError(name), "Out of memory");
}

TEST(LoadPictureFile, ChoosesTheBmpReaderWhateverTheLetterCase)
{
    TempFiles files;
    const auto bytes = rgb24(2, 1, { { 1, 2, 3, 4, 5, 6 } }).bytes();
    for (const char* name : { "a.bmp", "b.BMP", "c.Bmp" }) {
        SCOPED_TRACE(name);
        const auto graphic = loadPictureFile(files.write(name, bytes));
        // The type of the graphic shows which reader was chosen; the colours alone could also come
        // from Qt, which can read BMP files too.
        ASSERT_NE(dynamic_cast<const TBitmap*>(graphic.get()), nullptr);
        EXPECT_EQ(shownColours(*graphic), (Rows { { 0x030201, 0x060504 } }));
    }
}

TEST(LoadPictureFile, ReadsTheBuiltInPictureWithItsFourthByte)
{
    const auto graphic
        = loadPictureFile(QStringLiteral(FARBLABOR_SOURCE_DIR "/resources/demo.bmp"));
    const auto* bitmap = dynamic_cast<const TBitmap*>(graphic.get());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 640);
    EXPECT_EQ(bitmap->height(), 559);
    EXPECT_EQ(bitmap->pixelFormat(), PixelFormat::Bit32);

    // The file's bottom row is the first after the 54 header bytes; it is the bitmap's too.
    QFile file(QStringLiteral(FARBLABOR_SOURCE_DIR "/resources/demo.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The pixel offset is a little-endian number at byte 10 of the file. Its two low bytes are
    // enough for any offset below 65536.
    const auto offset = static_cast<qsizetype>(
        static_cast<std::uint8_t>(bytes[10]) | static_cast<std::uint8_t>(bytes[11]) << 8);
    // Row 558 is the last of 559, since scan lines count from the top. The raw comparison over 640
    // * 4 bytes includes each pixel's fourth byte, which a comparison of colours could not show.
    EXPECT_EQ(std::memcmp(bitmap->constScanLine(558), bytes.constData() + offset, 640 * 4), 0);
}

TEST(BmpReader, DecodesEachVariant)
{
    BmpFile pal1;
    pal1.width = 3;
    pal1.height = 2;
    pal1.bitCount = 1;
    pal1.coloursUsed = 2;
    pal1.palette = paletteOf(2);
    // The highest bit is the leftmost pixel, and a width of 3 uses only the top three bits. The
    // first byte gives 1, 0, 1 for the bottom row, the second 0, 1, 0 for the top row.
    pal1.pixels = paddedRows({ { 0b10100000 }, { 0b01000000 } });

    BmpFile pal2 = pal1;
    pal2.bitCount = 2;
    // Zero stands for the full palette of the bit depth, here 4 entries. The copies start from the
    // 1-bit picture and would otherwise keep its count of 2.
    pal2.coloursUsed = 0;
    pal2.palette = paletteOf(4);
    // Two bits for each pixel, the highest pair first: 00 01 10 gives 0, 1, 2 and 11 10 01 gives
    // 3, 2, 1. The fourth pair lies past the width and is ignored.
    pal2.pixels = paddedRows({ { 0b00011000 }, { 0b11100100 } });

    BmpFile pal4 = pal1;
    pal4.bitCount = 4;
    pal4.coloursUsed = 0;
    pal4.palette = paletteOf(16);
    // The high half of a byte is the left pixel: 0x1F, 0x70 gives 1, 15, 7, and the last half byte
    // lies past the width.
    pal4.pixels = paddedRows({ { 0x1F, 0x70 }, { 0x08, 0x20 } });

    BmpFile pal8 = pal1;
    pal8.bitCount = 8;
    // Fewer entries than the 256 that 8 bits could address. The pixels follow directly after the
    // third entry, so a reader that assumed a full palette would take pixels for colours.
    pal8.coloursUsed = 3;
    pal8.palette = paletteOf(3);
    pal8.pixels = paddedRows({ { 0, 1, 2 }, { 2, 2, 0 } });

    BmpFile pal8Oversized = pal8;
    // More entries than an 8-bit index can reach. The surplus must be passed over without moving
    // the start of the pixels or causing a refusal.
    pal8Oversized.coloursUsed = 300;
    pal8Oversized.palette = paletteOf(300);

    BmpFile pal8Gap = pal8;
    // Six bytes between palette and pixels, so the pixels are found only by the offset in the file
    // header, not by counting on from the palette.
    pal8Gap.gap = 6;

    BmpFile pal8Missing = pal8;
    pal8Missing.coloursUsed = 0;
    pal8Missing.palette.clear();
    // Without a palette the index itself is the grey level: 128 shows as 0x808080 and 255 as
    // white.
    pal8Missing.pixels = paddedRows({ { 0, 255, 128 }, { 1, 2, 3 } });

    BmpFile os2v1 = pal8;
    os2v1.headerSize = 12;
    os2v1.palette = paletteOf(4);
    // Uses index 3, so the fourth entry must be found. The 12-byte header has no field for a
    // colour count, and the 3 copied from pal8 must not limit the palette.
    os2v1.pixels = paddedRows({ { 0, 1, 2 }, { 3, 3, 0 } });

    BmpFile os2v2 = os2v1;
    os2v2.headerSize = 16;

    // 5-5-5: 31 is 255 and 16 is 132 by rounding; the top bit is no colour.
    BmpFile rgb16;
    rgb16.width = 3;
    rgb16.height = 2;
    rgb16.bitCount = 16;
    // The blue value 1 of 31 is 8.2 of 255 and shows as 8. 0x8000 sets only the unused bit and
    // must come out black.
    rgb16.pixels
        = paddedRows({ words({ 0x7FFF, 0x7C00, 0x0001 }), words({ 0x03E0, 0x4210, 0x8000 }) });

    BmpFile rgb565 = rgb16;
    rgb565.compression = 3;
    rgb565.masks = { 0xF800, 0x07E0, 0x001F };
    // Green has six bits here, so its steps differ from those of red and blue. 0x0020 is green 1
    // of 63, which gives 4. 0x8410 holds 16, 32, 16: red and blue become 132, but green 32 of 63
    // becomes 130, hence 0x848284.
    rgb565.pixels
        = paddedRows({ words({ 0xFFFF, 0xF800, 0x0020 }), words({ 0x07E0, 0x8410, 0x001F }) });

    // Alpha 8 of 15 is 136 of 255: red on white gives 255, 119, 119.
    BmpFile rgba4444 = rgb16;
    rgba4444.headerSize = 124;
    rgba4444.compression = 3;
    rgba4444.masks = { 0x0F00, 0x00F0, 0x000F, 0xF000 };
    // Four bits grow to eight by a factor of 17, so 0xF123 shows as 0x112233. 0x0F00 is full red
    // with alpha 0 and must show as white.
    rgba4444.pixels
        = paddedRows({ words({ 0xF00F, 0x0F00, 0x8F00 }), words({ 0xFFFF, 0xF0F0, 0xF123 }) });

    BmpFile rgb24BottomUp
        = rgb24(3, 2, { { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 10, 11, 12, 13, 14, 15, 16, 17, 18 } });
    BmpFile rgb24TopDown = rgb24BottomUp;
    // Only the sign changes; the pixel bytes stay the same, and the first file row becomes the top
    // one.
    rgb24TopDown.height = -2;

    BmpFile rgb32;
    rgb32.width = 2;
    rgb32.height = 2;
    rgb32.bitCount = 32;
    // The fourth bytes 0xAA, 0xBB, 0 and 0xFF must not act as alpha: without masks the colours are
    // shown as they stand, even where that byte is 0.
    rgb32.pixels = { 1, 2, 3, 0xAA, 4, 5, 6, 0xBB, 7, 8, 9, 0, 10, 11, 12, 0xFF };
    BmpFile rgb32TopDown = rgb32;
    rgb32TopDown.height = -2;

    // Colours in the high bytes, the low byte unused.
    BmpFile xbgr = rgb32;
    xbgr.headerSize = 124;
    xbgr.compression = 3;
    xbgr.masks = { 0xFF000000, 0x00FF0000, 0x0000FF00, 0 };
    // Read as a little-endian number the first pixel is 0x03020199, so the masks give red 3, green
    // 2, blue 1, and 0x99 belongs to no mask. The alpha mask is zero, which means opaque, not
    // transparent.
    xbgr.pixels = { 0x99, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12 };

    BmpFile h52 = xbgr;
    // This header ends after three masks and has no place for the fourth, so the picture must be
    // opaque.
    h52.headerSize = 52;
    BmpFile v4Alpha = xbgr;
    v4Alpha.headerSize = 108;
    v4Alpha.masks = { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 };
    // Red with alpha 128 lets 127 of white through and shows as 0xFF7F7F. Alpha 0 gives white
    // whatever the colour is, and 9, 9, 9 with alpha 1 gives 254 in each channel.
    v4Alpha.pixels = { 0, 0, 255, 128, 1, 2, 3, 0, 4, 5, 6, 255, 9, 9, 9, 1 };
    BmpFile alphaBitfields = v4Alpha;
    alphaBitfields.headerSize = 40;
    // With the 40-byte header the four masks follow it instead of lying inside it; this code says
    // that the alpha mask is among them. The result must equal that of the longer header.
    alphaBitfields.compression = 6;

    // 1.0 is 8192; linear 0.5 is sRGB 188.
    BmpFile rgb64;
    rgb64.width = 2;
    rgb64.height = 1;
    rgb64.bitCount = 64;
    // Each pixel is blue, green, red, alpha. The first is green 1.0 and red 0.5, shown as 0xBCFF00
    // because 188 is 0xBC. The second has alpha 0 and shows white.
    rgb64.pixels = words({ 0, 8192, 4096, 8192, 8192, 0, 0, 0 });

    // Bottom row: run, move right, run, end of line; then a literal, end of line; then a run
    // and the end of the picture, which leaves the rest white.
    BmpFile rle8 = pal8;
    rle8.width = 4;
    rle8.height = 3;
    rle8.compression = 1;
    rle8.coloursUsed = 0;
    rle8.palette = paletteOf(7);
    // The move is 0, 2 followed by the steps right and up, here 1 and 0. The literal 0, 3 has
    // three indices and then a zero byte that keeps its length even; a reader that missed that
    // byte would take each later pair one byte off.
    rle8.pixels = { 2, 1, 0, 2, 1, 0, 1, 2, 0, 0, 0, 3, 3, 4, 5, 0, 0, 0, 1, 6, 0, 1 };

    BmpFile rle4 = rle8;
    rle4.width = 5;
    rle4.height = 2;
    rle4.bitCount = 4;
    rle4.compression = 2;
    // A run byte holds two colours that alternate, so 5, 0x12 draws 1, 2, 1, 2, 1. The literal 3,
    // 4, 5 fills two bytes with half a byte unused and needs no further padding. The move then
    // skips the fourth pixel, which stays white.
    rle4.pixels = { 5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 1, 0, 1, 0x60, 0, 1 };

    // A move far above the picture ends it; the codes after it are never reached.
    BmpFile rle8CutOff = rle8;
    rle8CutOff.width = 2;
    rle8CutOff.height = 2;
    rle8CutOff.pixels = { 2, 1, 0, 2, 0, 200, 2, 2, 0, 0, 2, 2, 0, 1 };

    BmpFile rle24;
    rle24.headerSize = 64;
    rle24.width = 4;
    rle24.height = 1;
    rle24.compression = 4;
    // A run of one pixel, stored blue first, gives 0x102030. The count 3 of the literal means
    // pixels, not bytes; its nine bytes are odd in number, so a zero byte follows before the end
    // code.
    rle24.pixels = { 1, 0x30, 0x20, 0x10, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1 };

    struct Case {
        const char* name;
        BmpFile file;
        Rows expected;
    };
    // The expected rows start with the top one, so for the bottom-up pictures they stand in the
    // opposite order of the pixel data above.
    const Case cases[] = {
        { "1-bit palette", pal1, indexed({ { 0, 1, 0 }, { 1, 0, 1 } }) },
        { "2-bit palette", pal2, indexed({ { 3, 2, 1 }, { 0, 1, 2 } }) },
        { "4-bit palette", pal4, indexed({ { 0, 8, 2 }, { 1, 15, 7 } }) },
        { "8-bit short palette", pal8, indexed({ { 2, 2, 0 }, { 0, 1, 2 } }) },
        { "8-bit oversized palette", pal8Oversized, indexed({ { 2, 2, 0 }, { 0, 1, 2 } }) },
        { "8-bit with a gap before the pixels", pal8Gap, indexed({ { 2, 2, 0 }, { 0, 1, 2 } }) },
        { "8-bit without palette: grey", pal8Missing,
            { { 0x010101, 0x020202, 0x030303 }, { 0, kWhite, 0x808080 } } },
        { "OS/2 1.x header", os2v1, indexed({ { 3, 3, 0 }, { 0, 1, 2 } }) },
        { "OS/2 2.x 16-byte header", os2v2, indexed({ { 3, 3, 0 }, { 0, 1, 2 } }) },
        { "16-bit 5-5-5", rgb16, { { 0x00FF00, 0x848484, 0 }, { kWhite, 0xFF0000, 0x000008 } } },
        { "16-bit bit fields 5-6-5", rgb565,
            { { 0x00FF00, 0x848284, 0x0000FF }, { kWhite, 0xFF0000, 0x000400 } } },
        { "16-bit 4-4-4-4 with alpha", rgba4444,
            { { kWhite, 0x00FF00, 0x112233 }, { 0x0000FF, kWhite, 0xFF7777 } } },
        { "24-bit bottom-up", rgb24BottomUp,
            { { 0x0C0B0A, 0x0F0E0D, 0x121110 }, { 0x030201, 0x060504, 0x090807 } } },
        { "24-bit top-down", rgb24TopDown,
            { { 0x030201, 0x060504, 0x090807 }, { 0x0C0B0A, 0x0F0E0D, 0x121110 } } },
        { "32-bit bottom-up", rgb32, { { 0x090807, 0x0C0B0A }, { 0x030201, 0x060504 } } },
        { "32-bit top-down", rgb32TopDown, { { 0x030201, 0x060504 }, { 0x090807, 0x0C0B0A } } },
        { "32-bit bit fields in the high bytes", xbgr,
            { { 0x090807, 0x0C0B0A }, { 0x030201, 0x060504 } } },
        { "52-byte header", h52, { { 0x090807, 0x0C0B0A }, { 0x030201, 0x060504 } } },
        { "V4 header with alpha", v4Alpha, { { 0x060504, 0xFEFEFE }, { 0xFF7F7F, kWhite } } },
        { "alpha bit fields", alphaBitfields, { { 0x060504, 0xFEFEFE }, { 0xFF7F7F, kWhite } } },
        { "64-bit linear", rgb64, { { 0xBCFF00, kWhite } } },
        { "RLE8 with move, end of line and early end", rle8,
            indexed({ { 6, W, W, W }, { 3, 4, 5, W }, { 1, 1, W, 2 } }) },
        { "RLE4 with odd literal and move", rle4,
            indexed({ { 3, 4, 5, W, 6 }, { 1, 2, 1, 2, 1 } }) },
        { "RLE8 move beyond the picture", rle8CutOff, indexed({ { W, W }, { 1, 1 } }) },
        { "OS/2 RLE24", rle24, { { 0x102030, 0x030201, 0x060504, 0x090807 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownColours(read(c.file.bytes())), c.expected);
    }
}

TEST(BmpReader, PadsEveryRowWidth)
{
    // Widths 1 to 5 give every amount of row padding at 24 bits and at 4 bits.
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(width);
        // Blue only in the top row and green only in the bottom row, so that swapped rows or a row
        // start shifted by wrong padding change the colour. At 24 bits the widths 1 to 5 need 1,
        // 2, 3, 0 and 1 bytes of padding.
        std::vector<std::uint8_t> top;
        std::vector<std::uint8_t> bottom;
        Rows expected(2);
        // Rounded up to an even count, so that the packing below always finds a pair: width 3
        // gives four half bytes, the last of which stays 0, and they pack into 0x01, 0x20.
        std::vector<std::uint8_t> nibbles(static_cast<std::size_t>(width + 1) / 2 * 2, 0);
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<std::uint8_t>(10 * x + 1);
            top.insert(top.end(), { v, 0, 0 });
            bottom.insert(bottom.end(), { 0, v, 0 });
            expected[0].push_back(v);
            expected[1].push_back(static_cast<std::uint32_t>(v) << 8);
            nibbles[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x % 16);
        }
        EXPECT_EQ(shownColours(read(rgb24(width, 2, { bottom, top }).bytes())), expected);

        BmpFile pal4;
        pal4.width = width;
        pal4.bitCount = 4;
        pal4.palette = paletteOf(16);
        std::vector<std::uint8_t> packed;
        for (std::size_t i = 0; i < nibbles.size(); i += 2)
            packed.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
        pal4.pixels = paddedRows({ packed });
        Rows expectedPal4(1);
        for (int x = 0; x < width; ++x)
            expectedPal4[0].push_back(colourOf(static_cast<std::size_t>(x)));
        EXPECT_EQ(shownColours(read(pal4.bytes())), expectedPal4);
    }
}

// Codes every row the way a writer does that runs over the row's padding: 40 pixels for a picture
// 37 wide. Even rows are a literal block of 30 pixels and a run of 10, odd rows a run of 30 and a
// literal block of 10, so that both kinds cross the row's end; the last row ends with an end of
// line, then the end of the picture.
struct PaddedRle {
    static constexpr int kWidth = 37;
    static constexpr int kCoded = 40;
    static constexpr int kHeight = 3;

    // Palette index (or, at 24 bits, colour number) of pixel x in row y counted from the bottom.
    static unsigned index(int x, int y)
    {
        // Literal pixels take indices 0 to 12, even rows run in 14 and odd rows in 15. A run that
        // spills into the next row is therefore recognisable. Within a run the index must not
        // depend on x, because the code stores it once.
        if (y % 2 == 0)
            return x < 30 ? static_cast<unsigned>((x + y) % 13) : 14;
        return x < 30 ? 15 : static_cast<unsigned>((x * 3 + y) % 13);
    }
    // For n up to 15 no byte carries into the next: 15 gives 0x102030 + 0x400000 = 0x502030. The
    // three channels differ, so a wrong byte order is noticed.
    static std::uint32_t colour24(unsigned n) { return 0x010203 * (n + 1) + 0x400000; }

    static BmpFile file(int bitCount)
    {
        BmpFile bmp;
        bmp.width = kWidth;
        bmp.height = kHeight;
        bmp.bitCount = static_cast<std::uint16_t>(bitCount);
        // The compression code has to fit the depth: 1 is run-length coding at 8 bits, 2 at 4 bits
        // and 4 at 24 bits.
        bmp.compression = bitCount == 8 ? 1u : bitCount == 4 ? 2u : 4u;
        if (bitCount == 24)
            bmp.headerSize = 64; // the OS/2 header that has the RLE24 code
        else
            bmp.palette = paletteOf(16);
        auto& out = bmp.pixels;
        auto put = [&](unsigned n) {
            if (bitCount == 24) {
                const std::uint32_t c = colour24(n);
                out.insert(out.end(),
                    { static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c >> 16) });
            } else {
                // Reached at 4 bits only for runs, whose byte holds two alternating colours.
                // Putting the index into both halves makes a run of one colour: 14 becomes 0xEE.
                out.push_back(static_cast<std::uint8_t>(bitCount == 4 ? n << 4 | n : n));
            }
        };
        // The count is in pixels at each depth, while the padding goes by the bytes written since
        // start. Only 4 bits need it here: 30 pixels take 15 bytes and 10 take 5, each made even
        // by a zero. At that depth a pixel with an even distance from the start opens a new byte
        // in its high half, and the next one fills the low half.
        auto literal = [&](int y, int from, int count) {
            out.insert(out.end(), { 0, static_cast<std::uint8_t>(count) });
            const std::size_t start = out.size();
            for (int x = from; x < from + count; ++x) {
                if (bitCount != 4)
                    put(index(x, y));
                else if ((x - from) % 2 == 0)
                    out.push_back(static_cast<std::uint8_t>(index(x, y) << 4));
                else
                    out.back() = static_cast<std::uint8_t>(out.back() | index(x, y));
            }
            if ((out.size() - start) % 2 == 1)
                out.push_back(0); // a literal block ends on a 16-bit boundary
        };
        auto run = [&](int y, int from, int count) {
            out.push_back(static_cast<std::uint8_t>(count));
            put(index(from, y));
        };
        for (int y = 0; y < kHeight; ++y) {
            if (y % 2 == 0) {
                literal(y, 0, 30);
                run(y, 30, kCoded - 30);
            } else {
                run(y, 0, 30);
                literal(y, 30, kCoded - 30);
            }
            out.insert(out.end(), { 0, 0 });
        }
        // After the last end of line the position is already above the picture. The reader must
        // still accept this code there and not treat the position as damage.
        out.insert(out.end(), { 0, 1 });
        return bmp;
    }

    static Rows expected(int bitCount)
    {
        Rows rows;
        // Goes from the highest row down, since index counts rows from the bottom, and stops at
        // kWidth: the three coded pixels 37 to 39 must not appear anywhere.
        for (int y = kHeight - 1; y >= 0; --y) {
            rows.emplace_back();
            for (int x = 0; x < kWidth; ++x)
                rows.back().push_back(
                    bitCount == 24 ? colour24(index(x, y)) : colourOf(index(x, y)));
        }
        return rows;
    }
};

TEST(BmpReader, DropsTheCodedPixelsPastTheRowEnd)
{
    for (const int bitCount : { 8, 4, 24 }) {
        SCOPED_TRACE(bitCount);
        EXPECT_EQ(
            shownColours(read(PaddedRle::file(bitCount).bytes())), PaddedRle::expected(bitCount));
    }

    // A run and a literal block that start inside a 3-wide row and leave it, and a move that
    // leaves it: what lies past the end is dropped, and the next row is drawn where it belongs.
    BmpFile rle8;
    rle8.width = 3;
    rle8.height = 2;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.palette = paletteOf(8);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;
        Rows expected;
    };
    // In the first case the run of 4 starts at x = 1, so two of its pixels fit. In the literal, 4
    // and 5 fit and 6 is dropped, but its byte and the padding must still be consumed. In the last
    // case the moves lead to x = 5 and then 6; the end of line sets x back to 0, so the run of 6
    // fills the next row.
    const Case cases[] = {
        { "run", { 1, 2, 4, 1, 0, 0, 1, 3, 0, 1 }, indexed({ { 3, W, W }, { 2, 1, 1 } }) },
        { "literal", { 1, 2, 0, 3, 4, 5, 6, 0, 0, 0, 1, 7, 0, 1 },
            indexed({ { 7, W, W }, { 2, 4, 5 } }) },
        { "move, then run", { 0, 2, 5, 0, 2, 1, 0, 0, 3, 6, 0, 1 },
            indexed({ { 6, 6, 6 }, { W, W, W } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile file = rle8;
        file.pixels = c.codes;
        EXPECT_EQ(shownColours(read(file.bytes())), c.expected);
    }
}

TEST(BmpReader, KeepsThePixelFormatOfPlainFilesOnly)
{
    BmpFile rgb32;
    rgb32.width = 2;
    rgb32.bitCount = 32;
    rgb32.pixels = { 1, 2, 3, 0x11, 4, 5, 6, 0x22 };
    const TBitmap plain = read(rgb32.bytes());
    ASSERT_EQ(plain.pixelFormat(), PixelFormat::Bit32);
    // Bytes 3 and 7 are the fourth bytes of the two pixels. They show no colour, but the store
    // keeps them as they were in the file.
    EXPECT_EQ(plain.constScanLine(0)[3], 0x11);
    EXPECT_EQ(plain.constScanLine(0)[7], 0x22);

    EXPECT_EQ(read(rgb24(1, 1, { { 1, 2, 3 } }).bytes()).pixelFormat(), PixelFormat::Bit24);

    BmpFile fields = rgb32;
    // The masks describe the same layout as the plain file, yet the result has 24 bits: the kind
    // of coding decides about the format, not where the colours happen to lie.
    fields.compression = 3;
    fields.masks = { 0xFF0000, 0xFF00, 0xFF };
    EXPECT_EQ(read(fields.bytes()).pixelFormat(), PixelFormat::Bit24);
}

// A BMP in memory that records when the reader tells it the picture's size, and whether any
// pixel byte had been read by then.
class SizeTellingInput : public BmpInput {
public:
    SizeTellingInput(std::vector<std::uint8_t> bytes, std::size_t pixelOffset)
        : m_bytes(std::move(bytes))
        , m_pixelOffset(pixelOffset)
    {
    }
    std::size_t size() const override { return m_bytes.size(); }
    void read(std::size_t offset, std::uint8_t* to, std::size_t count) override
    {
        // The headers come in one read from the start, which in a file this small takes in the
        // pixels too; what reads from the pixels on reads them for themselves.
        if (offset >= m_pixelOffset && count > 0)
            m_pixelsRead = true;
        // The range is not checked here: the reader must have compared offset and count with
        // size() before it asks.
        std::memcpy(to, m_bytes.data() + offset, count);
    }
    void pictureAllocated(int width, int height) override
    {
        // Takes the flag's value at the moment of the call, so a pixel read that comes later no
        // longer changes what was recorded.
        told.push_back({ width, height, m_pixelsRead.load() });
    }

    struct Told {
        int width;
        int height;
        bool afterPixels;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pixelOffset;
    // Atomic because the reader may fetch blocks of pixels on several threads at once. It only
    // ever changes from false to true.
    std::atomic<bool> m_pixelsRead { false };
};

TEST(BmpReader, TellsItsInputThePictureSizeOnceBeforeReadingThePixels)
{
    // A loader readies the stores for the picture's first operation meanwhile.
    BmpFile rgb32;
    rgb32.width = 2;
    rgb32.bitCount = 32;
    rgb32.pixels = { 1, 2, 3, 0x11, 4, 5, 6, 0x22 };
    BmpFile rle8;
    rle8.width = 4;
    rle8.height = 3;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.palette = paletteOf(7);
    rle8.pixels = { 2, 1, 0, 2, 1, 0, 1, 2, 0, 0, 0, 3, 3, 4, 5, 0, 0, 0, 1, 6, 0, 1 };
    struct Case {
        const char* name;
        BmpFile file;
        std::vector<SizeTellingInput::Told> told;
    };
    // Each list has exactly one entry, so a reader that tells the size twice, or not at all, fails
    // as well as one that tells it too late.
    const Case cases[] = {
        { "24-bit", rgb24(3, 2, { { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 9, 8, 7, 6, 5, 4, 3, 2, 1 } }),
            { { 3, 2, false } } },
        { "32-bit", rgb32, { { 2, 1, false } } },
        { "run-length", rle8, { { 4, 3, false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = c.file.bytes();
        // The pixels are the last part of these files, so their offset is the total size less
        // their own size.
        SizeTellingInput input(bytes, bytes.size() - c.file.pixels.size());
        const TBitmap bitmap = readBmp(input);
        EXPECT_FALSE(bitmap.empty());
        EXPECT_EQ(input.told, c.told);
    }
    // An empty input has no picture, so there is no size to tell and the list must stay empty.
    SizeTellingInput nothing({}, 0);
    EXPECT_TRUE(readBmp(nothing).empty());
    EXPECT_TRUE(nothing.told.empty());
}

TEST(BmpReader, RefusesDamagedFiles)
{
    const BmpFile good = rgb24(2, 2, { { 1, 2, 3, 4, 5, 6 }, { 7, 8, 9, 10, 11, 12 } });
    BmpFile pal8;
    pal8.width = 3;
    pal8.bitCount = 8;
    pal8.coloursUsed = 2;
    pal8.palette = paletteOf(2);
    pal8.pixels = paddedRows({ { 0, 1, 0 } });
    BmpFile rle8 = pal8;
    rle8.compression = 1;
    // A valid picture to spoil: a run of two pixels of index 1, then the end, which leaves the
    // third pixel uncoded. The palette has two entries, so index 2 is the first one outside it.
    rle8.pixels = { 2, 1, 0, 1 };
    BmpFile fields16;
    fields16.width = 1;
    fields16.bitCount = 16;
    fields16.compression = 3;
    fields16.masks = { 0x7C00, 0x03E0, 0x001F };
    fields16.pixels = paddedRows({ words({ 0x1234 }) });

    struct Case {
        const char* name;
        BmpFile file;
        const char* message;
    };
    std::vector<Case> cases;
    // The file is passed by value and changed as a copy, so the base pictures stay intact and each
    // case differs from a readable file only by what its lambda does.
    auto add = [&cases](const char* name, const char* message, BmpFile file, auto change) {
        change(file);
        cases.push_back({ name, std::move(file), message });
    };
    const char* invalid = "Bitmap image is not valid";
    const char* shortData = "Stream read error";

    add("header size 66", invalid, good, [](BmpFile& f) { f.headerSize = 66; });
    add("header size 200", invalid, good, [](BmpFile& f) { f.headerSize = 200; });
    add("bit count 3", invalid, good, [](BmpFile& f) { f.bitCount = 3; });
    add("bit count 30000", invalid, good, [](BmpFile& f) { f.bitCount = 30000; });
    add("no planes", invalid, good, [](BmpFile& f) { f.planes = 0; });
    add("unknown compression", invalid, good, [](BmpFile& f) { f.compression = 9; });
    add("24 bits as RLE8", invalid, good, [](BmpFile& f) { f.compression = 1; });
    // Code 3 means bit fields in other headers, but Huffman coding in the 64-byte OS/2 header at 1
    // bit. The reader must not look for masks here.
    add("OS/2 Huffman coding", invalid, pal8, [](BmpFile& f) {
        f.headerSize = 64;
        f.bitCount = 1;
        f.compression = 3;
    });
    add("negative width", invalid, good, [](BmpFile& f) { f.width = -2; });
    add("zero width", invalid, good, [](BmpFile& f) { f.width = 0; });
    add("zero height", invalid, good, [](BmpFile& f) { f.height = 0; });
    // This value has no positive counterpart in 32 bits, so it cannot be negated into a number of
    // rows like other negative heights.
    add("most negative height", invalid, good, [](BmpFile& f) { f.height = INT32_MIN; });
    // 3001 / 3 is just above 1000, while both densities are plausible on their own; it is their
    // ratio that is refused.
    add("density 1000 times apart", invalid, good, [](BmpFile& f) {
        f.xDensity = 3;
        f.yDensity = 3001;
    });
    // Offset 40 lies before byte 54, where the 14-byte file header and the 40-byte header behind
    // it end.
    add("pixels inside the headers", invalid, good, [](BmpFile& f) { f.pixelOffset = 40; });
    add("RLE top-down", invalid, rle8, [](BmpFile& f) { f.height = -1; });
    // A literal of four in a row 3 wide: 0, 1, 0 fit and the index 2 is dropped. Dropped pixels
    // are still checked against the palette, so the file is refused although nothing wrong would
    // be shown.
    add("RLE index past the palette in dropped pixels", invalid, rle8, [](BmpFile& f) {
        f.pixels = { 0, 4, 0, 1, 0, 2, 0, 1 };
    });
    add("RLE index past the palette", invalid, rle8, [](BmpFile& f) { f.pixels = { 1, 2, 0, 1 }; });
    add("index past the palette", invalid, pal8, [](BmpFile& f) {
        f.pixels = paddedRows({ { 0, 2, 0 } });
    });
    // Only two entries are present, so the third would have to be read from the pixel bytes.
    add("palette runs into the pixels", invalid, pal8, [](BmpFile& f) { f.coloursUsed = 3; });
    add("absurd palette size", invalid, pal8, [](BmpFile& f) { f.coloursUsed = 305402420; });
    add("blue mask missing", invalid, fields16, [](BmpFile& f) { f.masks[2] = 0; });
    // 0x0FE0 shares the bits 0x0C00 with the red mask 0x7C00.
    add("masks overlap", invalid, fields16, [](BmpFile& f) { f.masks[1] = 0x0FE0; });
    // Bit 13 is missing between bit 14 and bits 12 to 10; the bits of a mask must be adjacent.
    add("mask with a hole", invalid, fields16, [](BmpFile& f) { f.masks[0] = 0x5C00; });
    // Reaches up to bit 16, while a 16-bit pixel ends at bit 15.
    add("mask beyond the pixel", invalid, fields16, [](BmpFile& f) { f.masks[0] = 0x1FC00; });
    add("24-bit bit fields", invalid, good, [](BmpFile& f) {
        f.compression = 3;
        f.masks = { 0xFF0000, 0xFF00, 0xFF };
    });

    add("file size beyond the data", shortData, good, [](BmpFile& f) { f.fileSize = 2111692253; });
    add("image size beyond the data", shortData, good,
        [](BmpFile& f) { f.sizeImage = 2129587950; });
    // Of the 3 bytes removed from the 16, two are padding and one is the last colour byte, the
    // smallest loss that touches a pixel.
    add("pixels cut short", shortData, good, [](BmpFile& f) {
        f.pixels.resize(f.pixels.size() - 3);
        f.sizeImage = 0;
    });
    add("pixel offset beyond the data", shortData, good, [](BmpFile& f) { f.pixelOffset = 4000; });
    // The run itself is complete, but the data stop before an end code. That is an error, not a
    // picture with the rest left white.
    add("RLE without an end", shortData, rle8, [](BmpFile& f) { f.pixels = { 2, 1 }; });
    add("RLE literal cut short", shortData, rle8, [](BmpFile& f) { f.pixels = { 0, 3, 1 }; });
    // The 52-byte header has no alpha mask to read, even with the alpha code.
    add("52-byte header, alpha code, no pixels", shortData, good, [](BmpFile& f) {
        f.headerSize = 52;
        f.bitCount = 32;
        f.compression = 6;
        f.masks = { 0xFF0000, 0xFF00, 0xFF };
        f.pixels.clear();
    });

    // 10,000,000,000 pixels. The size must be refused before the pixels are looked at, otherwise
    // their absence would give the read error instead.
    add("100000 x 100000 pixels", "Out of memory", good, [](BmpFile& f) {
        f.width = f.height = 100000;
        f.pixels.clear();
    });
    // The codes here are short and complete, so the amount of data gives no hint: the limit has to
    // come from width and height.
    add("100000 x 100000 RLE", "Out of memory", rle8,
        [](BmpFile& f) { f.width = f.height = 100000; });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readError(c.file.bytes()), c.message);
    }

    // A header and masks cut off inside themselves.
    const auto whole = fields16.bytes();
    // The cuts fall behind the file header, inside the size field of the next header, inside the
    // rest of that header, and inside the masks, which take bytes 54 to 65.
    for (const std::size_t length :
        { std::size_t { 14 }, std::size_t { 17 }, std::size_t { 40 }, std::size_t { 60 } }) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> cut(
            whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        // Byte 2 is the low byte of the stated file size. It is set to the real length so that the
        // stated size agrees with the data, and the reader has to notice the missing header bytes
        // themselves.
        cut[2] = static_cast<std::uint8_t>(length);
        EXPECT_EQ(readError(cut), shortData);
    }
}

TEST(BmpReader, DecodesAnEmbeddedPngThroughQt)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 255));
    image.setPixel(1, 0, qRgba(200, 100, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    BmpFile bmp;
    bmp.headerSize = 124;
    bmp.width = 2;
    bmp.height = 1;
    // With an embedded PNG the depth is given by the PNG, so a bit count of 0 must be accepted
    // here.
    bmp.bitCount = 0;
    bmp.compression = 5;
    bmp.pixels.assign(png.begin(), png.end());
    EXPECT_EQ(shownColours(read(bmp.bytes())), (Rows { { 0x0A141E, kWhite } }));

    // Half a PNG fails inside Qt's decoder, and the caller gets the message for an invalid bitmap,
    // not the one for a short read.
    bmp.pixels.resize(bmp.pixels.size() / 2);
    bmp.sizeImage = 0;
    EXPECT_EQ(readError(bmp.bytes()), "Bitmap image is not valid");
}

TEST(LoadPictureFile, ReadsOtherKindsThroughQt)
{
    TempFiles files;
    QImage opaque(3, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(0, 0, 255));
    opaque.setPixel(2, 1, qRgb(255, 255, 0));
    QImage translucent(2, 1, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(255, 0, 0, 255));
    translucent.setPixel(1, 0, qRgba(0, 0, 0, 0));

    ASSERT_TRUE(opaque.save(files.path("bild.png")));
    ASSERT_TRUE(opaque.save(files.path("bild.JPEG"), "JPEG", 100));
    ASSERT_TRUE(translucent.save(files.path("halb.png")));
    ASSERT_TRUE(translucent.save(files.path("halb.ico"), "ICO"));

    EXPECT_EQ(shownColours(*loadPictureFile(files.path("bild.png"))),
        (Rows { { 0x0000FF, 0x0000FF, 0x0000FF }, { 0x0000FF, 0x0000FF, 0xFFFF00 } }));
    EXPECT_EQ(
        shownColours(*loadPictureFile(files.path("halb.png"))), (Rows { { 0xFF0000, kWhite } }));
    EXPECT_EQ(
        shownColours(*loadPictureFile(files.path("halb.ico"))), (Rows { { 0xFF0000, kWhite } }));
    // JPEG is lossy even at quality 100, so only the size is compared, not the colours.
    const auto jpeg = loadPictureFile(files.path("bild.JPEG"));
    EXPECT_EQ(jpeg->width(), 3);
    EXPECT_EQ(jpeg->height(), 2);

    // Two frames of one pixel, red then green: the first is shown.
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000" // header, 2 colours
                                               "ff000000ff00" // red, green
                                               "2c00000000010001000002024401"
                                               "00" // frame 1: 0
                                               "2c0000000001000100000202"
                                               "4c01"
                                               "00" // frame 2: 1
                                               "3b");
    EXPECT_EQ(
        shownColours(*loadPictureFile(files.write("zwei.gif", gif))), (Rows { { 0xFF0000 } }));
}

TEST(LoadPictureFile, ReadsTiffAndWebPThroughQtsPluginsWhateverTheLetterCase)
{
    TempFiles files;
    QImage opaque(3, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(0, 0, 255));
    opaque.setPixel(2, 1, qRgb(255, 255, 0));
    opaque.setPixel(0, 1, qRgb(10, 20, 30));
    const Rows expected { { 0x0000FF, 0x0000FF, 0x0000FF }, { 0x0A141E, 0x0000FF, 0xFFFF00 } };
    // Quality 100 makes the WebP writer lossless.
    ASSERT_TRUE(opaque.save(files.path("scan.TIF"), "TIFF"));
    ASSERT_TRUE(opaque.save(files.path("scan.tiff"), "TIFF"));
    ASSERT_TRUE(opaque.save(files.path("bild.WebP"), "WEBP", 100));
    // The format was named explicitly when saving, so the suffix and its letter case matter only
    // for the loading tested here.
    for (const char* name : { "scan.TIF", "scan.tiff", "bild.WebP" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shownColours(*loadPictureFile(files.path(name))), expected);
    }
}

TEST(LoadPictureFile, NamesTheFileQtCannotRead)
{
    TempFiles files;
    for (const char* name : { "kaputt.jpg", "kaputt.tif", "kaputt.webp" }) {
        SCOPED_TRACE(name);
        const QString path = files.write(name, QByteArray("kein Bild, nur Text"));
        // The extension is known and the file opens, so the failure arises in decoding. What
        // follows the prefix comes from Qt and may vary with its version; the test only asks that
        // there is some reason.
        const std::string message = loadError(path);
        const std::string prefix = "Cannot read picture " + path.toStdString() + ": ";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_GT(message.size(), prefix.size());
    }
}

TEST(QImageGraphic, BlendsOverTheTargetsPixelsAndClipsToIt)
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 0));
    image.setPixel(0, 0, qRgba(255, 255, 255, 255));
    image.setPixel(1, 1, qRgba(255, 0, 0, 128));
    const QImageGraphic graphic(image);

    TBitmap target;
    target.allocate(2, 2, PixelFormat::Bit24);
    for (int y = 0; y < 2; ++y)
        std::memset(target.scanLine(y), 0x40, 6);
    // Image pixel (0, 0) goes to (1, 1), and the other three fall outside the 2 x 2 target. They
    // must be cut off without touching the pixels that are there.
    target.draw(1, 1, graphic); // only the image's top-left pixel lands on the target
    EXPECT_EQ(shownColours(target), (Rows { { 0x404040, 0x404040 }, { 0x404040, kWhite } }));

    target.draw(-1, -1, graphic); // the half-transparent red lands on (0, 0)
    // Alpha 128 over 0x40: red is (255 * 128 + 64 * 127) / 255, about 159.9, so 160 or 0xA0. Green
    // and blue are 64 * 127 / 255, about 31.9, so 32 or 0x20. The blend uses the target's own
    // colour, not white.
    EXPECT_EQ(shownColours(target)[0][0], 0xA02020u);
}

TEST(BmpReader, RefusesTheInputsThatOnceCrashedIt)
{
    // Found by the fuzzer; the sanitizer build shows any read or write out of bounds.
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        // A 52-byte header with the alpha code ending the file: no alpha mask lies behind it.
        { "fuzz-h52-alpha-code.bmp", "Bitmap image is not valid" },
    };
    const QDir fixtures(QStringLiteral(FARBLABOR_SOURCE_DIR "/tests/platform/fixtures"));
    // The folder must hold exactly as many files as the table has cases, so a new fixture without
    // an expected message fails here instead of being left out.
    EXPECT_EQ(fixtures.entryList(QDir::Files).size(), static_cast<qsizetype>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Read into a buffer of the file's exact size, so that one byte too far is caught.
        QFile file(fixtures.filePath(QString::fromUtf8(c.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(readError(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), c.message);
    }
}
