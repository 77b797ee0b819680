#include "ops/geometry.h"

#include "image/parallel.h"
#include "image/pixelrows.h"
#include "image/vectorise.h"
#include "ops/explain.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

// drehen walks the source in strips of kStripRows rows, each strip in tiles of kBand columns. The
// strip's rows are read front to back, which the processor's prefetching follows; a tile's target
// is kBand rows of 16 pixels, one 64-byte line each, so tile source and target both stay in the
// first-level cache.
constexpr std::size_t kBand = 256;
constexpr std::size_t kStripRows = 16;

// Writes the `width` 3-byte pixels of `source` into `target` in reverse order. Each pixel but the
// last moves as one 4-byte word whose fourth byte the next pixel overwrites; `source` therefore
// has one readable byte behind its last pixel, and the last pixel moves alone so that nothing is
// written behind the row's pixels.
void mirrorRow(std::uint8_t* target, const std::uint8_t* source, int width)
{
    if (width <= 0)
        return;
    const std::uint8_t* from = source + 3 * static_cast<std::ptrdiff_t>(width - 1);
    for (int x = 0; x < width - 1; ++x, target += 3, from -= 3)
        std::memcpy(target, from, 4);
    std::memcpy(target, from, 3);
}

#ifdef FARBLABOR_X86
// The same 21 pixels (63 bytes) at a time, each group reversed by one byte permute.
FARBLABOR_BYTE_PERMUTE_TARGET void mirrorRowPermute(
    std::uint8_t* target, const std::uint8_t* source, int width)
{
    alignas(64) static constexpr std::array<std::uint8_t, 64> reversed = [] {
        std::array<std::uint8_t, 64> index {};
        for (std::size_t p = 0; p < 21; ++p) {
            for (std::size_t c = 0; c < 3; ++c)
                index[3 * p + c] = static_cast<std::uint8_t>(3 * (20 - p) + c);
        }
        return index;
    }();
    const __m512i permutation = _mm512_load_si512(reversed.data());
    constexpr __mmask64 groupBytes = (std::uint64_t { 1 } << 63) - 1;
    const auto w = static_cast<std::size_t>(width);
    std::size_t x = 0;
    for (; x + 21 <= w; x += 21) {
        const __m512i group = _mm512_maskz_loadu_epi8(groupBytes, source + 3 * (w - x - 21));
        _mm512_mask_storeu_epi8(target + 3 * x, groupBytes,
            _mm512_maskz_permutexvar_epi8(groupBytes, permutation, group));
    }
    mirrorRow(target + 3 * x, source, static_cast<int>(w - x));
}
#endif

#ifdef FARBLABOR_X86
// The same 5 pixels (15 bytes) at a time, each group reversed by one byte shuffle; the 16th byte
// stored is the first of the next group, so the last pixels move by mirrorRow.
FARBLABOR_SSSE3_TARGET void mirrorRowShuffle(
    std::uint8_t* target, const std::uint8_t* source, int width)
{
    const __m128i reversed = _mm_setr_epi8(12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, 15);
    const auto w = static_cast<std::size_t>(width);
    std::size_t x = 0;
    for (; x + 6 <= w; x += 5) {
        const __m128i group
            = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * (w - x - 5)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(target + 3 * x), _mm_shuffle_epi8(group, reversed));
    }
    mirrorRow(target + 3 * x, source, static_cast<int>(w - x));
}
#endif

// Turns one tile: source pixel (k, j), at from[k * fromStep + j], goes to pixel k of target row j,
// where target row j lies j * toStep words before row 0 at `to`. With Stream, the 4 x 4 blocks are
// written past the caches, which suits target lines that are filled whole and not read again
// soon; `to` and toStep must then keep every block 16-byte aligned. Each word is written ANDed
// with `keep`.
template <bool Stream>
void turnTile(std::uint32_t* to, std::size_t toStep, const std::uint32_t* from,
    std::size_t fromStep, std::size_t rows, std::size_t cols, std::uint32_t keep)
{
    std::size_t j = 0;
#ifdef __SSE2__
    const __m128i keepWords = _mm_set1_epi32(static_cast<int>(keep));
    const auto store = [](std::uint32_t* at, __m128i value) {
        if constexpr (Stream)
            _mm_stream_si128(reinterpret_cast<__m128i*>(at), value);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
    };
    // Blocks of 4 x 4 pixels turn in registers: four source rows in, four target rows out.
    for (; j + 4 <= cols; j += 4) {
        std::size_t k = 0;
        for (; k + 4 <= rows; k += 4) {
            const std::uint32_t* in = from + k * fromStep + j;
            const __m128i a
                = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), keepWords);
            const __m128i b = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + fromStep)), keepWords);
            const __m128i c = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * fromStep)), keepWords);
            const __m128i d = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * fromStep)), keepWords);
            const __m128i ab01 = _mm_unpacklo_epi32(a, b);
            const __m128i ab23 = _mm_unpackhi_epi32(a, b);
            const __m128i cd01 = _mm_unpacklo_epi32(c, d);
            const __m128i cd23 = _mm_unpackhi_epi32(c, d);
            std::uint32_t* out = to - j * toStep + k;
            store(out, _mm_unpacklo_epi64(ab01, cd01));
            store(out - toStep, _mm_unpackhi_epi64(ab01, cd01));
            store(out - 2 * toStep, _mm_unpacklo_epi64(ab23, cd23));
            store(out - 3 * toStep, _mm_unpackhi_epi64(ab23, cd23));
        }
        for (; k < rows; ++k) {
            for (std::size_t jj = j; jj < j + 4; ++jj)
                (to - jj * toStep)[k] = from[k * fromStep + jj] & keep;
        }
    }
#elif defined(__wasm_simd128__)
    // The same 4 x 4 blocks with WebAssembly's shuffles, stored plainly: it has no streaming
    // stores.
    const v128_t keepWords = wasm_i32x4_splat(static_cast<std::int32_t>(keep));
    for (; j + 4 <= cols; j += 4) {
        std::size_t k = 0;
        for (; k + 4 <= rows; k += 4) {
            const std::uint32_t* in = from + k * fromStep + j;
            const v128_t a = wasm_v128_and(wasm_v128_load(in), keepWords);
            const v128_t b = wasm_v128_and(wasm_v128_load(in + fromStep), keepWords);
            const v128_t c = wasm_v128_and(wasm_v128_load(in + 2 * fromStep), keepWords);
            const v128_t d = wasm_v128_and(wasm_v128_load(in + 3 * fromStep), keepWords);
            const v128_t ab01 = wasm_i32x4_shuffle(a, b, 0, 4, 1, 5);
            const v128_t ab23 = wasm_i32x4_shuffle(a, b, 2, 6, 3, 7);
            const v128_t cd01 = wasm_i32x4_shuffle(c, d, 0, 4, 1, 5);
            const v128_t cd23 = wasm_i32x4_shuffle(c, d, 2, 6, 3, 7);
            std::uint32_t* out = to - j * toStep + k;
            wasm_v128_store(out, wasm_i64x2_shuffle(ab01, cd01, 0, 2));
            wasm_v128_store(out - toStep, wasm_i64x2_shuffle(ab01, cd01, 1, 3));
            wasm_v128_store(out - 2 * toStep, wasm_i64x2_shuffle(ab23, cd23, 0, 2));
            wasm_v128_store(out - 3 * toStep, wasm_i64x2_shuffle(ab23, cd23, 1, 3));
        }
        for (; k < rows; ++k) {
            for (std::size_t jj = j; jj < j + 4; ++jj)
                (to - jj * toStep)[k] = from[k * fromStep + jj] & keep;
        }
    }
#endif
    for (; j < cols; ++j) {
        for (std::size_t k = 0; k < rows; ++k)
            (to - j * toStep)[k] = from[k * fromStep + j] & keep;
    }
}

#ifdef FARBLABOR_X86
// The turn of a 24-bit picture: blocks of N x N words, N = 4 with SSSE3 and 8 with AVX2. Each
// source row's N pixels are spread into one register as words with a fourth byte of 0 by a byte
// shuffle within each 128-bit lane, the block is transposed, and each column lands as N words of
// its target row. The spread reads 4 bytes behind the N pixels, so blocks stop 2 pixels short of
// the row's end; the last columns are moved one by one. The blocks of a 16-row strip give each
// target row one 64-byte line. AVX-512 with 16 x 16 blocks, with or without the byte permute,
// measured a third to 40 % slower than this AVX2 loop, which therefore serves from V3 on.
struct SsseTurnLanes {
    using Reg = __m128i;
    static constexpr std::size_t kWords = 4;

    FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline Reg spread(
        const std::uint8_t* pixels)
    {
        const __m128i index = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), index);
    }
    // N words as they are, ANDed with `keep`.
    FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline Reg words(
        const std::uint8_t* p, std::uint32_t keep)
    {
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_set1_epi32(static_cast<int>(keep)));
    }
    FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline Reg zero()
    {
        return _mm_setzero_si128();
    }
    FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline void transpose(
        Reg (&r)[kWords])
    {
        const __m128i ab01 = _mm_unpacklo_epi32(r[0], r[1]);
        const __m128i ab23 = _mm_unpackhi_epi32(r[0], r[1]);
        const __m128i cd01 = _mm_unpacklo_epi32(r[2], r[3]);
        const __m128i cd23 = _mm_unpackhi_epi32(r[2], r[3]);
        r[0] = _mm_unpacklo_epi64(ab01, cd01);
        r[1] = _mm_unpackhi_epi64(ab01, cd01);
        r[2] = _mm_unpacklo_epi64(ab23, cd23);
        r[3] = _mm_unpackhi_epi64(ab23, cd23);
    }
    FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline void store(
        std::uint32_t* to, Reg v, std::size_t words, bool stream)
    {
        // Streamed, a line's four 16-byte parts measured up to twice as slow on two threads as
        // plain stores: the line is written through the caches.
        (void)stream;
        if (words == kWords) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
        } else {
            alignas(16) std::uint32_t w[kWords];
            _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
            std::memcpy(to, w, 4 * words);
        }
    }
};

struct Avx2TurnLanes {
    using Reg = __m256i;
    static constexpr std::size_t kWords = 8;

    FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline Reg spread(
        const std::uint8_t* pixels)
    {
        // Pixels 0 to 3 in the low lane, 4 to 7 in the high one.
        const __m256i index = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m256i both = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 12)), 1);
        return _mm256_shuffle_epi8(both, index);
    }
    FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline Reg words(
        const std::uint8_t* p, std::uint32_t keep)
    {
        return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_set1_epi32(static_cast<int>(keep)));
    }
    FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline Reg zero()
    {
        return _mm256_setzero_si256();
    }
    FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline void transpose(
        Reg (&r)[kWords])
    {
        __m256i t[8];
        for (std::size_t i = 0; i < 8; i += 2) {
            t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
            t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
        }
        // Per 128-bit lane, u[4g + c] holds element c of rows 4g to 4g + 3.
        __m256i u[8];
        for (std::size_t g = 0; g < 8; g += 4) {
            u[g] = _mm256_unpacklo_epi64(t[g], t[g + 2]);
            u[g + 1] = _mm256_unpackhi_epi64(t[g], t[g + 2]);
            u[g + 2] = _mm256_unpacklo_epi64(t[g + 1], t[g + 3]);
            u[g + 3] = _mm256_unpackhi_epi64(t[g + 1], t[g + 3]);
        }
        for (std::size_t c = 0; c < 4; ++c) {
            r[c] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x20);
            r[4 + c] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x31);
        }
    }
    FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline void store(
        std::uint32_t* to, Reg v, std::size_t words, bool stream)
    {
        if (stream) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(to), v);
        } else if (words == kWords) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
        } else {
            alignas(32) std::uint32_t w[kWords];
            _mm256_store_si256(reinterpret_cast<__m256i*>(w), v);
            std::memcpy(to, w, 4 * words);
        }
    }
};

// Words: the source holds 32-bit words, turned as they are, ANDed with `keep`; else 3-byte pixels.
template <typename Lanes, bool Words>
void turnStripShuffled(std::uint32_t* target, std::size_t h, const std::uint8_t* bottom,
    std::size_t stride, std::size_t w, std::size_t i0, std::size_t rows, bool stream,
    std::uint32_t keep)
{
    constexpr std::size_t n = Lanes::kWords;
    constexpr std::size_t kBlocks = kStripRows / n;
    constexpr std::size_t kPixelBytes = Words ? 4 : 3;
    // The spread reads 4 bytes behind its pixels.
    constexpr std::size_t kBehind = Words ? 0 : 2;
    // All blocks of the strip are turned before any is stored, so that each target line is
    // written whole, one part after the other.
    typename Lanes::Reg block[kBlocks][n];
    std::size_t r0 = 0;
    for (; r0 + n + kBehind <= w; r0 += n) {
        for (std::size_t b = 0; b < kBlocks; ++b) {
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t row = b * n + k;
                const std::uint8_t* from = bottom + (i0 + row) * stride + kPixelBytes * r0;
                if (row >= rows)
                    block[b][k] = Lanes::zero();
                else if constexpr (Words)
                    block[b][k] = Lanes::words(from, keep);
                else
                    block[b][k] = Lanes::spread(from);
            }
            Lanes::transpose(block[b]);
        }
        for (std::size_t c = 0; c < n; ++c) {
            std::uint32_t* to = target + (w - 1 - r0 - c) * h + i0;
            for (std::size_t b = 0; b < kBlocks && b * n < rows; ++b)
                Lanes::store(to + b * n, block[b][c], std::min(n, rows - b * n), stream);
        }
    }
    for (; r0 < w; ++r0) {
        std::uint32_t* to = target + (w - 1 - r0) * h + i0;
        for (std::size_t k = 0; k < rows; ++k) {
            const std::uint8_t* p = bottom + (i0 + k) * stride + kPixelBytes * r0;
            to[k] = (std::uint32_t { p[0] } | std::uint32_t { p[1] } << 8
                        | std::uint32_t { p[2] } << 16 | (Words ? std::uint32_t { p[3] } << 24 : 0))
                & keep;
        }
    }
}

// A template takes no instruction set from its argument, so each width's strip is instantiated
// here with its target.
#define FARBLABOR_TURN_STRIP(TARGET, LANES, WORDS)                                                 \
    template TARGET void turnStripShuffled<LANES, WORDS>(std::uint32_t*, std::size_t,              \
        const std::uint8_t*, std::size_t, std::size_t, std::size_t, std::size_t, bool,             \
        std::uint32_t);
FARBLABOR_TURN_STRIP(FARBLABOR_SSSE3_TARGET, SsseTurnLanes, false)
FARBLABOR_TURN_STRIP(FARBLABOR_SSSE3_TARGET, SsseTurnLanes, true)
FARBLABOR_TURN_STRIP(FARBLABOR_AVX2_TARGET, Avx2TurnLanes, false)
FARBLABOR_TURN_STRIP(FARBLABOR_AVX2_TARGET, Avx2TurnLanes, true)
#undef FARBLABOR_TURN_STRIP
#endif

} // namespace

void spiegelnHorizontal(TBitmap& bitmap)
{
    if (!bitmap.empty()) {
        const int width = bitmap.width();
        const int height = bitmap.height();
        const std::size_t n = 3 * static_cast<std::size_t>(width);
        const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
#ifdef FARBLABOR_X86
        const VectorLevel level = vectorLevel();
        const auto mirror = level >= VectorLevel::Vbmi ? mirrorRowPermute
            : level >= VectorLevel::V2                 ? mirrorRowShuffle
                                                       : mirrorRow;
#else
        const auto mirror = mirrorRow;
#endif
        // Pixels shared with another bitmap (the saved copy, after the automatic reset) are
        // mirrored into a store of our own in one pass, instead of being copied first and then
        // mirrored in place.
        const TBitmap previous = bitmap.detachForRewrite();
        const bool aside = !previous.empty();
        const std::uint8_t* const from = aside ? previous.constScanLine(0) : nullptr;
        std::uint8_t* const top = bitmap.scanLine(0);
        const std::size_t spare = static_cast<std::size_t>(stride) - n;
        parallelFor(height, n, [&](int begin, int end) {
            // One buffer per slice, reused for each of its rows, with the byte that mirrorRow
            // may read behind the last pixel.
            std::vector<std::uint8_t> buffer(n + 1);
            for (int y = begin; y < end; ++y) {
                std::uint8_t* row = top - y * stride;
                // Row 0 ends the block, so nothing may be read behind it; in place, each row
                // must be read before it is written.
                if (aside && y > 0) {
                    mirror(row, from - y * stride, width);
                } else {
                    std::memcpy(buffer.data(), aside ? from : row, n);
                    mirror(row, buffer.data(), width);
                }
                // The spare bytes come along unchanged, as a copy of the store would bring them.
                if (aside)
                    std::memcpy(row + n, from - y * stride + static_cast<std::ptrdiff_t>(n), spare);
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
    const int height = bitmap.height();
    const int width = bitmap.width();
    TBitmap turned;
    turned.allocate(height, width, PixelFormat::Bit32);
    if (!bitmap.empty()) {
        // A 24-bit picture just made from a 32-bit one may still hold its 32-bit words: they are
        // turned as they are, their fourth bytes cleared, which saves packing them first.
        const std::uint8_t* const words = bitmap.unpackedWords();
        const bool packed = !words && bitmap.pixelFormat() == PixelFormat::Bit24;
        const std::uint32_t keep = words ? 0x00FFFFFFU : 0xFFFFFFFFU;
        // Source rows are counted from the bottom, as the 32-bit run lies: source row i is picture
        // row height-1-i, and target row r takes source column r from i = 0 on. The target is one
        // such run, target row r lying (width-1-r) * height words after its start.
        const std::uint8_t* const bottom = words ? words : bitmap.constScanLine(height - 1);
        const auto w = static_cast<std::size_t>(width);
        const auto h = static_cast<std::size_t>(height);
        const std::size_t stride = words ? 4 * w : bitmap.stride();
        auto* const target = reinterpret_cast<std::uint32_t*>(turned.scanLine(width - 1));
        const bool stream
            = h % kStripRows == 0 && reinterpret_cast<std::uintptr_t>(target) % 64 == 0;
        const int strips = static_cast<int>((h + kStripRows - 1) / kStripRows);
#ifdef FARBLABOR_X86
        const VectorLevel level = vectorLevel();
        if (level >= VectorLevel::V2) {
            const auto turnStrip = level >= VectorLevel::V3
                ? (packed ? turnStripShuffled<Avx2TurnLanes, false>
                          : turnStripShuffled<Avx2TurnLanes, true>)
                : (packed ? turnStripShuffled<SsseTurnLanes, false>
                          : turnStripShuffled<SsseTurnLanes, true>);
            parallelFor(strips, 8 * kStripRows * w, [&](int firstStrip, int endStrip) {
                for (int strip = firstStrip; strip < endStrip; ++strip) {
                    const std::size_t i0 = static_cast<std::size_t>(strip) * kStripRows;
                    turnStrip(target, h, bottom, stride, w, i0, std::min(kStripRows, h - i0),
                        stream, keep);
                }
                // Streamed stores must be visible before the caller reads the turned picture.
                if (stream)
                    _mm_sfence();
            });
            bitmap.assign(turned);
            return;
        }
#endif
        parallelFor(strips, 8 * kStripRows * w, [&](int firstStrip, int endStrip) {
            // A 24-bit source is turned from its tile packed into 32-bit words; the fourth byte
            // becomes 0, as converting the picture to 32 bits first would make it.
            std::vector<std::uint32_t> tileWords(packed ? kStripRows * kBand : 0);
            for (int strip = firstStrip; strip < endStrip; ++strip) {
                const std::size_t i0 = static_cast<std::size_t>(strip) * kStripRows;
                const std::size_t rows = std::min(kStripRows, h - i0);
                for (std::size_t r0 = 0; r0 < w; r0 += kBand) {
                    const std::size_t cols = std::min(kBand, w - r0);
                    const std::uint32_t* from = nullptr;
                    std::size_t fromStep = 0;
                    if (packed) {
                        for (std::size_t k = 0; k < rows; ++k)
                            spreadToWords(
                                reinterpret_cast<std::uint8_t*>(tileWords.data() + k * kBand),
                                bottom + (i0 + k) * stride + 3 * r0, static_cast<int>(cols));
                        from = tileWords.data();
                        fromStep = kBand;
                    } else {
                        from = reinterpret_cast<const std::uint32_t*>(bottom) + i0 * w + r0;
                        fromStep = w;
                    }
                    std::uint32_t* to = target + (w - 1 - r0) * h + i0;
                    if (stream)
                        turnTile<true>(to, h, from, fromStep, rows, cols, keep);
                    else
                        turnTile<false>(to, h, from, fromStep, rows, cols, keep);
                }
            }
#ifdef __SSE2__
            // Streamed stores must be visible before the caller reads the turned picture.
            if (stream)
                _mm_sfence();
#endif
        });
    }
    bitmap.assign(turned);
}

namespace {

// Where each result pixel comes from: the picture it read is `before`.
OperationExplanation explainMirror(const TBitmap& before, int x, int y, const ParameterValues&)
{
    return explainMove(before, x, y, before.width(), before.height(), before.width() - 1 - x, y);
}

OperationExplanation explainFlip(const TBitmap& before, int x, int y, const ParameterValues&)
{
    return explainMove(before, x, y, before.width(), before.height(), x, before.height() - 1 - y);
}

OperationExplanation explainTurn(const TBitmap& before, int x, int y, const ParameterValues&)
{
    // The old left column, read from the bottom up, becomes the new top row.
    return explainMove(before, x, y, before.height(), before.width(), y, before.height() - 1 - x);
}

const Operation kGeometryOperations[] = {
    { "spiegeln-horizontal", "Spiegeln links–rechts",
        "Spiegelt das Bild an der senkrechten Mitte: links und rechts vertauscht", "S1",
        OperationKind::Pixels, PixelFormat::Bit24, {},
        [](TBitmap& picture, const ParameterValues&) { spiegelnHorizontal(picture); },
        explainMirror, -1, true },
    { "spiegeln-vertikal", "Kippen oben–unten",
        "Kippt das Bild an der waagerechten Mitte: oben und unten vertauscht", "S2",
        OperationKind::Pixels, PixelFormat::Bit24, {},
        [](TBitmap& picture, const ParameterValues&) { spiegelnVertikal(picture); }, explainFlip,
        -1, true },
    { "drehen", "Vierteldrehung", "Dreht das Bild um 90° im Uhrzeigersinn", "S3",
        OperationKind::Turn, PixelFormat::Bit24, {},
        [](TBitmap& picture, const ParameterValues&) { drehen(picture); }, explainTurn, -1, true },
};

} // namespace

std::span<const Operation> geometryOperations() { return kGeometryOperations; }
