#include "geometry.h"

#include "parallel.h"
#include "vectorise.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Pixels per side of the square tiles in which drehen turns: a source tile's 64 rows of 256 bytes
// and the target tile stay in the first-level cache while the source is read column-wise.
constexpr int kKachel = 64;

// Writes the `width` 3-byte pixels of `source` into `target` in reverse order.
FARBLABOR_VECTOR_CLONES void spiegelZeile(
    std::uint8_t* target, const std::uint8_t* source, int width)
{
    const std::uint8_t* from = source + 3 * static_cast<std::ptrdiff_t>(width - 1);
    for (int x = 0; x < width; ++x, target += 3, from -= 3) {
        target[0] = from[0];
        target[1] = from[1];
        target[2] = from[2];
    }
}

} // namespace

void spiegelnHorizontal(TBitmap& bitmap)
{
    if (!bitmap.empty()) {
        const int width = bitmap.width();
        const std::size_t n = 3 * static_cast<std::size_t>(width);
        std::uint8_t* const top = bitmap.scanLine(0);
        const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
        parallelFor(bitmap.height(), n, [&](int begin, int end) {
            // One buffer per slice, reused for each of its rows.
            std::vector<std::uint8_t> buffer(n);
            for (int y = begin; y < end; ++y) {
                std::uint8_t* row = top - y * stride;
                std::memcpy(buffer.data(), row, n);
                spiegelZeile(row, buffer.data(), width);
            }
        });
    }
    bitmap.assign(bitmap);
}

void spiegelnVertikal(TBitmap& bitmap)
{
    const int width = bitmap.width();
    const int height = bitmap.height();
    TBitmap flipped;
    flipped.allocate(width, height, bitmap.pixelFormat());
    if (!bitmap.empty()) {
        // Read through constScanLine: a store shared with another bitmap is not copied first.
        const std::uint8_t* const source = bitmap.constScanLine(0);
        std::uint8_t* const target = flipped.scanLine(0);
        const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
        const std::size_t n
            = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitmap.bytesPerPixel());
        const std::size_t spare = static_cast<std::size_t>(stride) - n;
        parallelFor(height, n, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                std::uint8_t* to = target - (height - 1 - y) * stride;
                std::memcpy(to, source - y * stride, n);
                // The fresh store's spare bytes would otherwise hold whatever memory held.
                std::memset(to + n, 0, spare);
            }
        });
    }
    bitmap.assign(flipped);
}

void drehen(TBitmap& bitmap)
{
    bitmap.setPixelFormat(PixelFormat::Bit32);
    const int height = bitmap.height();
    const int width = bitmap.width();
    TBitmap turned;
    turned.allocate(height, width, PixelFormat::Bit32);
    if (!bitmap.empty()) {
        // Both pictures are unbroken bottom-up runs of 4-byte pixels. Target row r is element
        // (width-1-r)*height of its run, and its pixel i is source element i*width + r: the
        // source's column r read from the bottom up.
        const auto* const source
            = reinterpret_cast<const std::uint32_t*>(bitmap.constScanLine(height - 1));
        auto* const target = reinterpret_cast<std::uint32_t*>(turned.scanLine(width - 1));
        const auto w = static_cast<std::size_t>(width);
        const auto h = static_cast<std::size_t>(height);
        const int bands = (width + kKachel - 1) / kKachel;
        parallelFor(bands, 8 * h * kKachel, [&](int firstBand, int endBand) {
            for (int band = firstBand; band < endBand; ++band) {
                const std::size_t r0 = static_cast<std::size_t>(band) * kKachel;
                const std::size_t r1 = std::min(r0 + kKachel, w);
                for (std::size_t i0 = 0; i0 < h; i0 += kKachel) {
                    const std::size_t i1 = std::min(i0 + kKachel, h);
                    for (std::size_t r = r0; r < r1; ++r) {
                        std::uint32_t* to = target + (w - 1 - r) * h;
                        const std::uint32_t* from = source + r;
                        for (std::size_t i = i0; i < i1; ++i)
                            to[i] = from[i * w];
                    }
                }
            }
        });
    }
    bitmap.assign(turned);
}
