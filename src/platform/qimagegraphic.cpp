#include "qimagegraphic.h"

#include <algorithm>
#include <cstring>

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
