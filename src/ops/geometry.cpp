#include "geometry.h"

#include "parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Pixels per side of the square tiles in which drehen turns: a source tile's 64 rows of 256 bytes
// and the target tile stay in the first-level cache while the source is read column-wise.
constexpr int kKachel = 64;

// Writes the `width` 3-byte pixels of `source` into `target` in reverse order. Each pixel but the
// last moves as one 4-byte word whose fourth byte the next pixel overwrites; `source` therefore
// has one readable byte behind its last pixel, and the last pixel moves alone so that nothing is
// written behind the row's pixels.
void spiegelZeile(std::uint8_t* target, const std::uint8_t* source, int width)
{
    const std::uint8_t* from = source + 3 * static_cast<std::ptrdiff_t>(width - 1);
    for (int x = 0; x < width - 1; ++x, target += 3, from -= 3)
        std::memcpy(target, from, 4);
    std::memcpy(target, from, 3);
}

// One tile of the turn: target row r (counted from the top) takes source column r from the
// bottom up, for the source columns [r0, r1) and the target columns [i0, i1).
void dreheKachel(std::uint32_t* target, const std::uint32_t* source, std::size_t w, std::size_t h,
    std::size_t r0, std::size_t r1, std::size_t i0, std::size_t i1)
{
    std::size_t r = r0;
#ifdef __SSE2__
    // Blocks of 4 x 4 pixels turn in registers: four source rows in, four target rows out.
    const std::size_t i4 = i0 + (i1 - i0) / 4 * 4;
    for (; r + 4 <= r1; r += 4) {
        for (std::size_t i = i0; i < i4; i += 4) {
            const std::uint32_t* from = source + i * w + r;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + w));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * w));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * w));
            const __m128i ab01 = _mm_unpacklo_epi32(a, b);
            const __m128i ab23 = _mm_unpackhi_epi32(a, b);
            const __m128i cd01 = _mm_unpacklo_epi32(c, d);
            const __m128i cd23 = _mm_unpackhi_epi32(c, d);
            // Target row r + 1 lies one run row before row r.
            std::uint32_t* to = target + (w - 1 - r) * h + i;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi64(ab01, cd01));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to - h), _mm_unpackhi_epi64(ab01, cd01));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to - 2 * h), _mm_unpacklo_epi64(ab23, cd23));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to - 3 * h), _mm_unpackhi_epi64(ab23, cd23));
        }
        for (std::size_t k = r; k < r + 4; ++k) {
            std::uint32_t* to = target + (w - 1 - k) * h;
            for (std::size_t i = i4; i < i1; ++i)
                to[i] = source[i * w + k];
        }
    }
#endif
    for (; r < r1; ++r) {
        std::uint32_t* to = target + (w - 1 - r) * h;
        for (std::size_t i = i0; i < i1; ++i)
            to[i] = source[i * w + r];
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
            // One buffer per slice, reused for each of its rows, with the byte that spiegelZeile
            // may read behind the last pixel.
            std::vector<std::uint8_t> buffer(n + 1);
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
                for (std::size_t i0 = 0; i0 < h; i0 += kKachel)
                    dreheKachel(target, source, w, h, r0, r1, i0, std::min(i0 + kKachel, h));
            }
        });
    }
    bitmap.assign(turned);
}
