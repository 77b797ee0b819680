// The canvas's bytes of a picture, for every width around the 16- and 4-pixel steps of the
// shuffled conversion, beside a pixel-by-pixel reading of the picture.
#include "web/pictures.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

TBitmap pattern(int width, int height, PixelFormat format)
{
    TBitmap picture;
    picture.allocate(width, height, format);
    const int bpp = picture.bytesPerPixel();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int i = 0; i < width * bpp; ++i)
            row[i] = static_cast<std::uint8_t>(7 * i + 31 * y + 1);
    }
    return picture;
}

TEST(ToRgba, EachPixelIsRedGreenBlueAndOpaqueAtEveryWidth)
{
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        for (int width = 1; width <= 40; ++width) {
            const TBitmap picture = pattern(width, 3, format);
            // A buffer holding stale bytes, as the core's does between views.
            std::vector<std::uint8_t> rgba(4 * 40 * 3 + 8, 0x5A);
            toRgba(picture, rgba);
            ASSERT_EQ(rgba.size(), std::size_t { 4 } * width * 3);
            const int bpp = picture.bytesPerPixel();
            for (int y = 0; y < 3; ++y) {
                const std::uint8_t* row = picture.constScanLine(y);
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = row + bpp * x;
                    const std::uint8_t* q = rgba.data() + 4 * (width * y + x);
                    ASSERT_EQ((std::vector<int> { q[0], q[1], q[2], q[3] }),
                        (std::vector<int> { p[2], p[1], p[0], 255 }))
                        << "bpp " << bpp << ", width " << width << ", pixel " << x << ", " << y;
                }
            }
        }
    }
}

} // namespace
