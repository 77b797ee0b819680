#include "qimagegraphic.h"

#include "parallel.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>

namespace {

// Rows of other images are converted in bands of about this many bytes of 32-bit words.
constexpr std::size_t kBandBytes = std::size_t { 256 } << 10;

// Colour c seen through alpha a on white, rounded: the blend drawOnto makes over white.
inline std::uint8_t onWhite(unsigned c, unsigned a)
{
    return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// One row of 32-bit words (blue, green, red, alpha in memory) to 24-bit pixels.
void wordsToPixels(std::uint8_t* dst, const std::uint8_t* src, int width, bool alpha)
{
    if (!alpha) {
        // Each 4-byte store's fourth byte is overwritten by the next pixel.
        int x = 0;
        for (; x + 1 < width; ++x)
            std::memcpy(dst + 3 * x, src + 4 * x, 4);
        if (x < width)
            std::memcpy(dst + 3 * x, src + 4 * x, 3);
        return;
    }
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        const unsigned a = src[3];
        if (a == 255) {
            std::memcpy(dst, src, 3);
        } else {
            dst[0] = onWhite(src[0], a);
            dst[1] = onWhite(src[1], a);
            dst[2] = onWhite(src[2], a);
        }
    }
}

bool isWords(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
}

} // namespace

TBitmap readOnWhite(QImageReader& reader)
{
    // Qt decodes into an image that already has the picture's size and format, so it is handed
    // one over a store of ours: rows top-down from the store's start.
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

    const int width = image.width();
    const int height = image.height();
    TBitmap bitmap;
    bitmap.allocate(width, height, PixelFormat::Bit24);
    std::uint8_t* const top = bitmap.scanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
    if (isWords(image.format())) {
        // Decoded straight into our store, or into Qt's own 32-bit image: one pass either way.
        const bool alpha = image.format() == QImage::Format_ARGB32;
        const QImage& source = image;
        parallelFor(height, 4 * static_cast<std::size_t>(width), [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                wordsToPixels(top - y * stride, source.constScanLine(y), width, alpha);
        });
        return bitmap;
    }

    // Any other format goes through Qt's conversion, a band of rows at a time, so that no second
    // picture-sized image is made.
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format target = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const int bandRows = static_cast<int>(std::clamp<std::size_t>(
        kBandBytes / (4 * static_cast<std::size_t>(width)), 1, static_cast<std::size_t>(height)));
    for (int first = 0; first < height; first += bandRows) {
        const int rows = std::min(bandRows, height - first);
        QImage band(image.constScanLine(first), width, rows, image.bytesPerLine(), image.format());
        band.setColorTable(image.colorTable());
        const QImage converted = band.convertToFormat(target);
        for (int k = 0; k < rows; ++k)
            wordsToPixels(top - (first + k) * stride, converted.constScanLine(k), width, alpha);
    }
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
