#include "platform/qimagegraphic.h"

#include "image/error.h"
#include "image/memory.h"
#include "image/parallel.h"
#include "image/pixelrows.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>

namespace {

// Rows of other images are converted in bands of about this many bytes of 32-bit words.
constexpr std::size_t kBandBytes = std::size_t { 256 } << 10;
// Rows of 32-bit words placed as one band: as columns of the target, each row's next pixel
// stays in the cache for the next target row.
constexpr int kWordBandRows = 64;

// Colour c seen through alpha a on white, rounded: the blend drawOnto makes over white.
inline std::uint8_t onWhite(unsigned c, unsigned a)
{
    return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// One 32-bit word (blue, green, red, alpha in memory) as a 24-bit pixel on white.
inline void wordOnWhite(std::uint8_t* dst, const std::uint8_t* src)
{
    const unsigned a = src[3];
    if (a == 255) {
        std::memcpy(dst, src, 3);
    } else {
        dst[0] = onWhite(src[0], a);
        dst[1] = onWhite(src[1], a);
        dst[2] = onWhite(src[2], a);
    }
}

// One row of 32-bit words to 24-bit pixels.
void wordsToPixels(std::uint8_t* dst, const std::uint8_t* src, int width, bool alpha)
{
    if (!alpha) {
        packFromWords(dst, src, width);
        return;
    }
    for (int x = 0; x < width; ++x, src += 4, dst += 3)
        wordOnWhite(dst, src);
}

// The same, the last word becoming the first pixel.
void wordsToPixelsReversed(std::uint8_t* dst, const std::uint8_t* src, int width, bool alpha)
{
    src += 4 * static_cast<std::ptrdiff_t>(width - 1);
    for (int x = 0; x < width; ++x, src -= 4, dst += 3) {
        if (alpha)
            wordOnWhite(dst, src);
        else
            std::memcpy(dst, src, 3);
    }
}

bool isWords(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
}

// Where the rows of 32-bit words [first, first + rows) of a width x height picture land in the
// target (its top row at `top`, rows `stride` apart going down in memory) for the orientation.
struct Placement {
    std::uint8_t* top;
    std::ptrdiff_t stride;
    int width;
    int height;
    Orientation orientation;
    bool alpha;

    void band(const std::uint8_t* words, std::ptrdiff_t wordStride, int first, int rows) const
    {
        if (!orientation.transposed()) {
            for (int k = 0; k < rows; ++k) {
                const int y = orientation.flipped() ? height - 1 - (first + k) : first + k;
                std::uint8_t* dst = top - y * stride;
                const std::uint8_t* src = words + k * wordStride;
                if (orientation.mirrored())
                    wordsToPixelsReversed(dst, src, width, alpha);
                else
                    wordsToPixels(dst, src, width, alpha);
            }
            return;
        }
        // Source row first + k becomes target column first + k, or height - 1 - (first + k) when
        // mirrored; source column x becomes target row x, or width - 1 - x when flipped.
        const bool mirrored = orientation.mirrored();
        const int column = mirrored ? height - first - rows : first;
        const std::ptrdiff_t step = mirrored ? -wordStride : wordStride;
        const std::uint8_t* const firstWord = mirrored ? words + (rows - 1) * wordStride : words;
        for (int x = 0; x < width; ++x) {
            const int y = orientation.flipped() ? width - 1 - x : x;
            std::uint8_t* dst = top - y * stride + 3 * static_cast<std::ptrdiff_t>(column);
            const std::uint8_t* word = firstWord + 4 * static_cast<std::ptrdiff_t>(x);
            if (alpha) {
                for (int j = 0; j < rows; ++j, dst += 3, word += step)
                    wordOnWhite(dst, word);
                continue;
            }
            // Each 4-byte store's fourth byte is overwritten by the next pixel; the last pixel of
            // the run takes 3, as the next belongs to another band.
            for (int j = 0; j + 1 < rows; ++j, dst += 3, word += step)
                std::memcpy(dst, word, 4);
            std::memcpy(dst, word, 3);
        }
    }
};

// A 16-bit RGB picture decoded without its tRNS chunk: the key colour becomes transparent.
QImage withKeyColour(QImage image, const std::array<std::uint16_t, 3>& key)
{
    if (image.format() != QImage::Format_RGBX64)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, ++pixel) {
            if (pixel->red() == key[0] && pixel->green() == key[1] && pixel->blue() == key[2])
                pixel->setAlpha(0);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGBA64);
    return image;
}

Orientation orientationOf(QImageIOHandler::Transformations transformation)
{
    switch (transformation) {
    case QImageIOHandler::TransformationMirror:
        return { 2 };
    case QImageIOHandler::TransformationRotate180:
        return { 3 };
    case QImageIOHandler::TransformationFlip:
        return { 4 };
    case QImageIOHandler::TransformationFlipAndRotate90:
        return { 5 };
    case QImageIOHandler::TransformationRotate90:
        return { 6 };
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return { 7 };
    case QImageIOHandler::TransformationRotate270:
        return { 8 };
    default:
        return {};
    }
}

} // namespace

TBitmap bitmapOnWhite(const QImage& image, Orientation orientation)
{
    const int width = image.width();
    const int height = image.height();
    if (image.isNull())
        return TBitmap();
    TBitmap bitmap;
    if (orientation.transposed())
        bitmap.allocate(height, width, PixelFormat::Bit24);
    else
        bitmap.allocate(width, height, PixelFormat::Bit24);
    const bool words = isWords(image.format());
    const bool alpha = words ? image.format() == QImage::Format_ARGB32 : image.hasAlphaChannel();
    const Placement placement { bitmap.scanLine(0), static_cast<std::ptrdiff_t>(bitmap.stride()),
        width, height, orientation, alpha };

    // 32-bit words are placed as they are; any other format goes through Qt's conversion, a
    // band of rows at a time, so that no second picture-sized image is made.
    const std::size_t rowWords = 4 * static_cast<std::size_t>(width);
    const int bandRows = words
        ? kWordBandRows
        : static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowWords, 1, kWordBandRows));
    const int bands = (height + bandRows - 1) / bandRows;
    const QImage::Format target = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    parallelFor(bands, rowWords * static_cast<std::size_t>(bandRows), [&](int begin, int end) {
        for (int band = begin; band < end; ++band) {
            const int first = band * bandRows;
            const int rows = std::min(bandRows, height - first);
            if (words) {
                placement.band(image.constScanLine(first), image.bytesPerLine(), first, rows);
                continue;
            }
            QImage part(
                image.constScanLine(first), width, rows, image.bytesPerLine(), image.format());
            part.setColorTable(image.colorTable());
            const QImage converted = part.convertToFormat(target);
            placement.band(converted.constScanLine(0), converted.bytesPerLine(), first, rows);
        }
    });
    return bitmap;
}

TBitmap readOnWhite(QImageReader& reader, Orientation orientation)
{
    // Qt decodes into an image that already has the picture's size and format, so it is handed
    // one over a store of ours: rows top-down from the store's start. Qt turns nothing here
    // (auto-transform off); the pass below turns the words as it packs them.
    const QSize size = reader.size();
    const QImage::Format announced = reader.imageFormat();
    TBitmap words;
    QImage image;
    if (size.isValid() && !size.isEmpty() && isWords(announced)
        && TBitmap::strideFor(size.width(), PixelFormat::Bit32)
            <= kMaxPixelBytes / static_cast<std::size_t>(size.height())) {
        words.allocate(size.width(), size.height(), PixelFormat::Bit32);
        image = QImage(words.scanLine(size.height() - 1), size.width(), size.height(),
            static_cast<qsizetype>(words.stride()), announced);
    }
    if (!reader.read(&image) || image.isNull())
        return TBitmap();
    return bitmapOnWhite(image, orientation);
}

TBitmap readThroughQt(
    QIODevice& device, const QByteArray& format, std::size_t maxPixelBytes, QString& reason)
{
    // What the file says beside its pixels is looked for by content, as Qt finds the format.
    const PngFacts png = scanPng(device);
    if (png.cutShort) {
        reason = QStringLiteral("PNG chunk runs past the end of the file");
        return TBitmap();
    }
    Orientation orientation = png.orientation;
    if (orientation.upright())
        orientation = scanWebP(device);

    QIODevice* source = &device;
    QByteArray withoutKey;
    QBuffer buffer;
    if (png.keyColour16) {
        withoutKey = device.readAll();
        withoutKey.remove(png.keyChunkOffset, png.keyChunkBytes);
        buffer.setBuffer(&withoutKey);
        buffer.open(QIODevice::ReadOnly);
        source = &buffer;
    }
    QImageReader reader(source, format);
    reader.setAutoTransform(false);
    // Where a reader cannot say the size in advance, Qt's own limit stops it at one store of
    // what the computer can spare.
    const std::uint64_t storeLimit
        = std::min<std::uint64_t>(maxPixelBytes, pictureMemory() / kPictureCopies);
    reader.setAllocationLimit(static_cast<int>(std::max<std::uint64_t>(1, storeLimit >> 20)));
    if (const QSize size = reader.size(); size.isValid() && !size.isEmpty()) {
        if (TBitmap::strideFor(size.width(), PixelFormat::Bit32)
            > maxPixelBytes / static_cast<std::size_t>(size.height()))
            throw AppError("Out of memory");
        checkPictureFits(size.width(), size.height());
    }
    if (orientation.upright())
        orientation = orientationOf(reader.transformation());

    TBitmap bitmap;
    if (png.keyColour16) {
        QImage image;
        if (reader.read(&image))
            bitmap = bitmapOnWhite(withKeyColour(std::move(image), *png.keyColour16), orientation);
    } else {
        bitmap = readOnWhite(reader, orientation);
    }
    if (bitmap.empty())
        reason = reader.errorString();
    return bitmap;
}

QImageGraphic::QImageGraphic(const QImage& image)
    : m_image(image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32))
{
}

void QImageGraphic::drawOnto(TBitmap& target, int x, int y) const
{
    // Only the part that lies on the target is drawn.
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const auto right = static_cast<int>(std::min<qint64>(target.width(), qint64 { x } + width()));
    const auto bottom
        = static_cast<int>(std::min<qint64>(target.height(), qint64 { y } + height()));
    if (left >= right || top >= bottom)
        return;

    const bool opaque = m_image.format() == QImage::Format_RGB32;
    const int bpp = target.bytesPerPixel();
    for (int ty = top; ty < bottom; ++ty) {
        // Qt keeps 0xAARRGGBB words: in memory blue, green, red, alpha on a little-endian host.
        const auto* src = reinterpret_cast<const QRgb*>(m_image.constScanLine(ty - y)) + (left - x);
        std::uint8_t* dst
            = target.scanLine(ty) + static_cast<std::size_t>(left) * static_cast<std::size_t>(bpp);
        if (opaque) {
            for (int tx = left; tx < right; ++tx, ++src, dst += bpp) {
                std::memcpy(dst, src, 3);
                if (bpp == 4)
                    dst[3] = 0;
            }
            continue;
        }
        for (int tx = left; tx < right; ++tx, ++src, dst += bpp) {
            const QRgb pixel = *src;
            const auto alpha = static_cast<unsigned>(qAlpha(pixel));
            if (alpha == 0)
                continue;
            const unsigned colour[3] = { static_cast<unsigned>(qBlue(pixel)),
                static_cast<unsigned>(qGreen(pixel)), static_cast<unsigned>(qRed(pixel)) };
            for (int c = 0; c < 3; ++c) {
                // Rounded blend over what the target holds; alpha 255 gives the colour itself.
                dst[c] = static_cast<std::uint8_t>(
                    (colour[c] * alpha + dst[c] * (255u - alpha) + 127u) / 255u);
            }
            if (bpp == 4)
                dst[3] = 0;
        }
    }
}
