#include "ops/colour.h"

#include "image/parallel.h"
#include "image/pixelrows.h"
#include "image/vectorise.h"
#include "ops/explain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace {

using Table = std::array<std::uint8_t, 256>;

// Byte offsets of the channels inside a 24-bit pixel.
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

// Walks the rows of a 24-bit picture, handing rowFn(row, width) the address of each row, with the
// rows split across the pool. Pixels shared with another bitmap (the saved copy, after the
// automatic reset) are copied row by row just before each row is changed, while it is in the
// cache, instead of in a separate pass over the whole picture. The other rows follow from the
// bottom-up layout, row y lying y strides below row 0.
template <typename RowFn> void forEachRow(TBitmap& bitmap, RowFn rowFn)
{
    if (bitmap.empty())
        return;
    const TBitmap previous = bitmap.detachForRewrite();
    const int width = bitmap.width();
    std::uint8_t* const top = bitmap.scanLine(0);
    const std::uint8_t* const from = previous.empty() ? nullptr : previous.constScanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
    parallelFor(bitmap.height(), 3 * static_cast<std::size_t>(width), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = top - y * stride;
            if (from)
                std::memcpy(row, from - y * stride, static_cast<std::size_t>(stride));
            rowFn(row, width);
        }
    });
}

// The row kernels, each a plain loop over the pixels of one row; `row` holds `width` 3-byte
// pixels. Those the compiler vectorises well are compiled for each vector level (vectorise.h);
// the others serve the baseline beside hand-written loops for the levels above it.
using RowLoop = void (*)(std::uint8_t* row, int width);

[[gnu::always_inline]] inline void gray(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const unsigned sum = kGrayRed * unsigned { row[kRed] }
            + kGrayGreen * unsigned { row[kGreen] } + kGrayBlue * unsigned { row[kBlue] };
        const auto g = static_cast<std::uint8_t>(sum >> kGrayShift);
        row[kBlue] = g;
        row[kGreen] = g;
        row[kRed] = g;
    }
}

[[maybe_unused]] void grayRowPlain(std::uint8_t* row, int width) { gray(row, width); }

[[gnu::always_inline]] inline void mean(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const auto a = static_cast<std::uint8_t>((unsigned { row[0] } + row[1] + row[2]) / 3);
        row[kBlue] = a;
        row[kGreen] = a;
        row[kRed] = a;
    }
}

void meanRowPlain(std::uint8_t* row, int width) { mean(row, width); }

// Keeping, clearing and inverting whole channels is one AND and one XOR per byte with masks
// that repeat every 3 bytes. Laid out over 64 pixels, the byte loop vectorises without the
// shuffles that a loop over 3-byte pixels needs.
constexpr std::size_t kMaskBytes = 3 * 64;

struct Masks {
    std::array<std::uint8_t, kMaskBytes> andMask {};
    std::array<std::uint8_t, kMaskBytes> xorMask {};
};

constexpr Masks keepMasks(int channel)
{
    Masks m;
    for (std::size_t j = 0; j < kMaskBytes; ++j)
        m.andMask[j] = static_cast<int>(j % 3) == channel ? 0xFF : 0;
    return m;
}

constexpr Masks invertMasks(int channel)
{
    Masks m;
    for (std::size_t j = 0; j < kMaskBytes; ++j) {
        m.andMask[j] = 0xFF;
        m.xorMask[j] = static_cast<int>(j % 3) == channel ? 0xFF : 0;
    }
    return m;
}

constexpr Masks kKeepRed = keepMasks(kRed);
constexpr Masks kKeepGreen = keepMasks(kGreen);
constexpr Masks kKeepBlue = keepMasks(kBlue);
constexpr Masks kInvertRed = invertMasks(kRed);
constexpr Masks kInvertGreen = invertMasks(kGreen);
constexpr Masks kInvertBlue = invertMasks(kBlue);

template <const Masks& M> [[gnu::always_inline]] inline void mask(std::uint8_t* row, int width)
{
    const Masks& masks = M;
    const std::size_t n = 3 * static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < n; i += kMaskBytes) {
        const std::size_t count = std::min(kMaskBytes, n - i);
        for (std::size_t j = 0; j < count; ++j)
            row[i + j]
                = static_cast<std::uint8_t>((row[i + j] & masks.andMask[j]) ^ masks.xorMask[j]);
    }
}

// Sepia is the channel mean raised by 0, d and 2d for blue, green and red and limited to 255. The
// mean pass is followed, while the row is still in the cache, by a byte loop with an addend that
// repeats every 3 bytes; both vectorise better than one loop writing three different values.
constexpr std::array<std::uint8_t, kMaskBytes> kSepiaAddend = [] {
    std::array<std::uint8_t, kMaskBytes> a {};
    for (std::size_t j = 0; j < kMaskBytes; ++j) {
        const auto channel = static_cast<int>(j % 3);
        a[j] = static_cast<std::uint8_t>(channel == kRed ? kSepiaRed
                : channel == kGreen                      ? kSepiaGreen
                                                         : 0);
    }
    return a;
}();

[[gnu::always_inline]] inline void tone(std::uint8_t* row, int width)
{
    const std::size_t n = 3 * static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < n; i += kMaskBytes) {
        const std::size_t count = std::min(kMaskBytes, n - i);
        for (std::size_t j = 0; j < count; ++j)
            row[i + j] = static_cast<std::uint8_t>(
                std::min(unsigned { row[i + j] } + kSepiaAddend[j], 255U));
    }
}

[[gnu::always_inline]] inline void meanAndTone(std::uint8_t* row, int width)
{
    mean(row, width);
    tone(row, width);
}

void sepiaRowPlain(std::uint8_t* row, int width) { meanAndTone(row, width); }

#ifdef FARBLABOR_X86
// Grayscale, the mean and sepia (the mean raised per channel) by byte shuffles, 16 pixels (48
// bytes) a step in each 128-bit lane: the pixels are spread into words, one byte multiply-add per
// word forms the value, and the 16 values are packed and shuffled back out to 48 bytes; on a
// whole picture a fifth faster than the compiler's own AVX2 loop. With AVX2 the two lanes take
// two steps side by side.
//
// The multiply-add takes signed bytes as weights, so the grayscale's 151 G is taken as 256 G -
// 105 G: X = 77 R - 105 G + 28 B fits in 16 bits, and (X + 256 G) >> 8 = (X >> 8) + G. The mean
// divides by 3 as a high multiply by 21846 = ceil(2^16 / 3), exact for sums up to 765.
enum class PixelValue { Gray, Mean, Sepia };

// The instructions used, for 128-bit registers and for two lanes of them.
#define FARBLABOR_STEP __attribute__((always_inline)) inline
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP void load3(const std::uint8_t* p, __m128i (&v)[3])
{
    for (int k = 0; k < 3; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
}
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP void store3(std::uint8_t* p, const __m128i (&v)[3])
{
    for (int k = 0; k < 3; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), v[k]);
}
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP __m128i broadcast(const std::uint8_t* bytes, __m128i)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP void groups(const __m128i (&v)[3], __m128i (&g)[4])
{
    g[0] = v[0];
    g[1] = _mm_alignr_epi8(v[1], v[0], 12);
    g[2] = _mm_alignr_epi8(v[2], v[1], 8);
    g[3] = _mm_srli_si128(v[2], 4);
}
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP __m128i shuffle(__m128i a, __m128i b)
{
    return _mm_shuffle_epi8(a, b);
}
// Each word's value in its low byte, the other bytes 0.
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP __m128i valueOf(__m128i words, __m128i weights, bool gray)
{
    const __m128i pairs = _mm_maddubs_epi16(words, weights);
    const __m128i sum = _mm_add_epi16(pairs, _mm_srli_epi32(pairs, 16));
    if (gray) {
        const __m128i green = _mm_and_si128(_mm_srli_epi32(words, 8), _mm_set1_epi32(0xFF));
        return _mm_and_si128(_mm_add_epi16(_mm_srai_epi16(sum, 8), green), _mm_set1_epi32(0xFF));
    }
    return _mm_and_si128(_mm_mulhi_epu16(sum, _mm_set1_epi16(21846)), _mm_set1_epi32(0xFF));
}
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP __m128i packValues(const __m128i (&v)[4])
{
    return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
}

FARBLABOR_AVX2_TARGET FARBLABOR_STEP void load3(const std::uint8_t* p, __m256i (&v)[3])
{
    for (int k = 0; k < 3; ++k) {
        v[k] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + 16 * k)), 1);
    }
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP void store3(std::uint8_t* p, const __m256i (&v)[3])
{
    for (int k = 0; k < 3; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), _mm256_castsi256_si128(v[k]));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(p + 48 + 16 * k), _mm256_extracti128_si256(v[k], 1));
    }
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP __m256i broadcast(const std::uint8_t* bytes, __m256i)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP void groups(const __m256i (&v)[3], __m256i (&g)[4])
{
    g[0] = v[0];
    g[1] = _mm256_alignr_epi8(v[1], v[0], 12);
    g[2] = _mm256_alignr_epi8(v[2], v[1], 8);
    g[3] = _mm256_srli_si256(v[2], 4);
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP __m256i shuffle(__m256i a, __m256i b)
{
    return _mm256_shuffle_epi8(a, b);
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP __m256i valueOf(__m256i words, __m256i weights, bool gray)
{
    const __m256i pairs = _mm256_maddubs_epi16(words, weights);
    const __m256i sum = _mm256_add_epi16(pairs, _mm256_srli_epi32(pairs, 16));
    if (gray) {
        const __m256i green
            = _mm256_and_si256(_mm256_srli_epi32(words, 8), _mm256_set1_epi32(0xFF));
        return _mm256_and_si256(
            _mm256_add_epi16(_mm256_srai_epi16(sum, 8), green), _mm256_set1_epi32(0xFF));
    }
    return _mm256_and_si256(
        _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846)), _mm256_set1_epi32(0xFF));
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP __m256i packValues(const __m256i (&v)[4])
{
    return _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
}
// a[j] where the mask's byte j has its top bit set, b[j] elsewhere.
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP __m128i blend(__m128i b, __m128i a, __m128i mask)
{
    return _mm_blendv_epi8(b, a, mask);
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP __m256i blend(__m256i b, __m256i a, __m256i mask)
{
    return _mm256_blendv_epi8(b, a, mask);
}
// Bytes n to n + 15 of high:low, in each 128-bit lane.
template <int N> FARBLABOR_SSSE3_TARGET FARBLABOR_STEP __m128i alignRight(__m128i high, __m128i low)
{
    return _mm_alignr_epi8(high, low, N);
}
template <int N> FARBLABOR_AVX2_TARGET FARBLABOR_STEP __m256i alignRight(__m256i high, __m256i low)
{
    return _mm256_alignr_epi8(high, low, N);
}
FARBLABOR_SSSE3_TARGET FARBLABOR_STEP __m128i addSaturated(__m128i a, __m128i b)
{
    return _mm_adds_epu8(a, b);
}
FARBLABOR_AVX2_TARGET FARBLABOR_STEP __m256i addSaturated(__m256i a, __m256i b)
{
    return _mm256_adds_epu8(a, b);
}
#undef FARBLABOR_STEP

template <typename Reg, PixelValue Kind> void pixelValueRow(std::uint8_t* row, int width)
{
    constexpr std::size_t kLanes = sizeof(Reg) / 16;
    constexpr std::size_t kStep = 48 * kLanes;
    alignas(16) static constexpr std::uint8_t spread[16]
        = { 0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80 };
    alignas(16) static constexpr std::uint8_t grayWeights[16]
        = { 28, 0x97, 77, 0, 28, 0x97, 77, 0, 28, 0x97, 77, 0, 28, 0x97, 77, 0 }; // 0x97 = -105
    alignas(16) static constexpr std::uint8_t meanWeights[16]
        = { 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0 };
    // Value p of the 16 goes to bytes 3p to 3p + 2 of the 48.
    alignas(16) static constexpr std::uint8_t out[3][16] = {
        { 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5 },
        { 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10 },
        { 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15 },
    };
    const Reg spreadIndex = broadcast(spread, Reg {});
    const Reg weights = broadcast(Kind == PixelValue::Gray ? grayWeights : meanWeights, Reg {});
    const Reg outIndex[3]
        = { broadcast(out[0], Reg {}), broadcast(out[1], Reg {}), broadcast(out[2], Reg {}) };
    // Sepia's addends by byte of the 48, which starts with a pixel.
    Reg tones[3];
    for (std::size_t k = 0; k < 3; ++k)
        tones[k] = broadcast(kSepiaAddend.data() + 16 * k, Reg {});
    const std::size_t n = 3 * static_cast<std::size_t>(width);
    std::size_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        Reg v[3];
        load3(row + i, v);
        Reg g[4];
        groups(v, g);
        Reg values[4];
        for (int k = 0; k < 4; ++k)
            values[k] = valueOf(shuffle(g[k], spreadIndex), weights, Kind == PixelValue::Gray);
        const Reg packed = packValues(values);
        for (int k = 0; k < 3; ++k) {
            v[k] = shuffle(packed, outIndex[k]);
            if constexpr (Kind == PixelValue::Sepia)
                v[k] = addSaturated(v[k], tones[k]);
        }
        store3(row + i, v);
    }
    const int done = static_cast<int>(i / 3);
    if constexpr (Kind == PixelValue::Gray)
        gray(row + i, width - done);
    else if constexpr (Kind == PixelValue::Mean)
        mean(row + i, width - done);
    else
        meanAndTone(row + i, width - done);
}

// A template takes no instruction set from its argument, so each width's loops are instantiated
// here with their target.
template FARBLABOR_SSSE3_TARGET void pixelValueRow<__m128i, PixelValue::Gray>(std::uint8_t*, int);
template FARBLABOR_SSSE3_TARGET void pixelValueRow<__m128i, PixelValue::Mean>(std::uint8_t*, int);
template FARBLABOR_SSSE3_TARGET void pixelValueRow<__m128i, PixelValue::Sepia>(std::uint8_t*, int);
template FARBLABOR_AVX2_TARGET void pixelValueRow<__m256i, PixelValue::Gray>(std::uint8_t*, int);
template FARBLABOR_AVX2_TARGET void pixelValueRow<__m256i, PixelValue::Mean>(std::uint8_t*, int);
template FARBLABOR_AVX2_TARGET void pixelValueRow<__m256i, PixelValue::Sepia>(std::uint8_t*, int);

// No AVX-512 version was written: the AVX2 loops serve at V4 and Vbmi.
constexpr LevelLoops<RowLoop> kGrayRows = { grayRowPlain, pixelValueRow<__m128i, PixelValue::Gray>,
    pixelValueRow<__m256i, PixelValue::Gray>, pixelValueRow<__m256i, PixelValue::Gray> };
constexpr LevelLoops<RowLoop> kMeanRows = { meanRowPlain, pixelValueRow<__m128i, PixelValue::Mean>,
    pixelValueRow<__m256i, PixelValue::Mean>, pixelValueRow<__m256i, PixelValue::Mean> };
constexpr LevelLoops<RowLoop> kSepiaRows
    = { sepiaRowPlain, pixelValueRow<__m128i, PixelValue::Sepia>,
          pixelValueRow<__m256i, PixelValue::Sepia>, pixelValueRow<__m256i, PixelValue::Sepia> };
#elif defined(__wasm_simd128__)
// WebAssembly's level: 16 pixels (48 bytes) a step. Each channel is gathered from the 48 bytes by
// two shuffles, the weighted sum fits in 16 bits (at most 255 << kGrayShift), and the gray values
// are spread back out by three more; the plain loop, vectorised by the compiler, took three
// times as long.
#define FARBLABOR_LANES16(F)                                                                       \
    F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), F(14), \
        F(15)
// The shuffles through clang's builtin, which takes its lanes from a macro's expansion.
using WasmBytes = std::uint8_t __attribute__((vector_size(16)));
#define FARBLABOR_SHUFFLE(A, B, LANE)                                                              \
    reinterpret_cast<v128_t>(__builtin_shufflevector(                                              \
        reinterpret_cast<WasmBytes>(A), reinterpret_cast<WasmBytes>(B), FARBLABOR_LANES16(LANE)))
// Channel C of the 16 pixels in a, b, c (bytes 0 to 15, 16 to 31, 32 to 47): the first shuffle
// takes the bytes of a and b, the second keeps those and takes the rest from c.
template <int C> v128_t channelOf(v128_t a, v128_t b, v128_t c)
{
    constexpr auto first = [](int p) { return 3 * p + C < 32 ? 3 * p + C : 0; };
    constexpr auto second = [](int p) { return 3 * p + C < 32 ? p : 3 * p + C - 16; };
#define FARBLABOR_FIRST(P) first(P)
#define FARBLABOR_SECOND(P) second(P)
    const v128_t ab = FARBLABOR_SHUFFLE(a, b, FARBLABOR_FIRST);
    return FARBLABOR_SHUFFLE(ab, c, FARBLABOR_SECOND);
#undef FARBLABOR_FIRST
#undef FARBLABOR_SECOND
}
// Bytes 16 K to 16 K + 15 of the 48 that repeat each of the 16 values three times.
template <int K> v128_t spreadOf(v128_t values)
{
    constexpr auto lane = [](int j) { return (16 * K + j) / 3; };
#define FARBLABOR_LANE(J) lane(J)
    return FARBLABOR_SHUFFLE(values, values, FARBLABOR_LANE);
#undef FARBLABOR_LANE
}
#undef FARBLABOR_SHUFFLE
#undef FARBLABOR_LANES16

void grayRowWasm(std::uint8_t* row, int width)
{
    const v128_t red = wasm_i16x8_splat(kGrayRed);
    const v128_t green = wasm_i16x8_splat(kGrayGreen);
    const v128_t blue = wasm_i16x8_splat(kGrayBlue);
    int x = 0;
    for (; x + 16 <= width; x += 16, row += 48) {
        const v128_t a = wasm_v128_load(row);
        const v128_t b = wasm_v128_load(row + 16);
        const v128_t c = wasm_v128_load(row + 32);
        const v128_t r = channelOf<kRed>(a, b, c);
        const v128_t g = channelOf<kGreen>(a, b, c);
        const v128_t bl = channelOf<kBlue>(a, b, c);
        const v128_t low = wasm_u16x8_shr(
            wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(r), red),
                               wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(g), green)),
                wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(bl), blue)),
            kGrayShift);
        const v128_t high = wasm_u16x8_shr(
            wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(r), red),
                               wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(g), green)),
                wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(bl), blue)),
            kGrayShift);
        const v128_t values = wasm_u8x16_narrow_i16x8(low, high);
        wasm_v128_store(row, spreadOf<0>(values));
        wasm_v128_store(row + 16, spreadOf<1>(values));
        wasm_v128_store(row + 32, spreadOf<2>(values));
    }
    gray(row, width - x);
}

constexpr LevelLoops<RowLoop> kGrayRows = { grayRowWasm, grayRowWasm, grayRowWasm, grayRowWasm };
constexpr LevelLoops<RowLoop> kMeanRows
    = { meanRowPlain, meanRowPlain, meanRowPlain, meanRowPlain };
constexpr LevelLoops<RowLoop> kSepiaRows
    = { sepiaRowPlain, sepiaRowPlain, sepiaRowPlain, sepiaRowPlain };
#else
constexpr LevelLoops<RowLoop> kGrayRows
    = { grayRowPlain, grayRowPlain, grayRowPlain, grayRowPlain };
constexpr LevelLoops<RowLoop> kMeanRows
    = { meanRowPlain, meanRowPlain, meanRowPlain, meanRowPlain };
constexpr LevelLoops<RowLoop> kSepiaRows
    = { sepiaRowPlain, sepiaRowPlain, sepiaRowPlain, sepiaRowPlain };
#endif

#define FARBLABOR_MASK_ROW(NAME, MASKS)                                                            \
    FARBLABOR_AT_LEVELS(NAME, mask<MASKS>, (std::uint8_t * row, int width), (row, width))
FARBLABOR_MASK_ROW(keepRedRow, kKeepRed)
FARBLABOR_MASK_ROW(keepGreenRow, kKeepGreen)
FARBLABOR_MASK_ROW(keepBlueRow, kKeepBlue)
FARBLABOR_MASK_ROW(invertRedRow, kInvertRed)
FARBLABOR_MASK_ROW(invertGreenRow, kInvertGreen)
FARBLABOR_MASK_ROW(invertBlueRow, kInvertBlue)
#undef FARBLABOR_MASK_ROW

void applyRows(TBitmap& bitmap, const LevelLoops<RowLoop>& rowLoop)
{
    forEachRow(bitmap, rowLoop.pick());
    bitmap.notifyChanged();
}

template <int A, int B> [[gnu::always_inline]] inline void swap(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint8_t a = row[A];
        row[A] = row[B];
        row[B] = a;
    }
}

template <int A, int B> void swapRowPlain(std::uint8_t* row, int width) { swap<A, B>(row, width); }

#ifdef FARBLABOR_X86
// Swaps channels A < B of 16 pixels (48 bytes) a step in each 128-bit lane: each of the three
// registers takes its A bytes from itself moved B - A bytes down, and its B bytes from itself
// moved up, across the registers' edges; one blend each. The compiler's own loop took three to
// four times as long on a row in the cache.
template <typename Reg, int A, int B> void swapRowShuffled(std::uint8_t* row, int width)
{
    static_assert(A < B);
    constexpr int kDistance = B - A;
    constexpr std::size_t kStep = 48 * (sizeof(Reg) / 16);
    // Byte j of register k is byte 16 k + j of the 48: masks for its A and its B bytes.
    alignas(16) static constexpr std::array<std::array<std::uint8_t, 16>, 6> masks = [] {
        std::array<std::array<std::uint8_t, 16>, 6> m {};
        for (std::size_t j = 0; j < 48; ++j) {
            m[j / 16][j % 16] = static_cast<int>(j % 3) == A ? 0x80 : 0;
            m[3 + j / 16][j % 16] = static_cast<int>(j % 3) == B ? 0x80 : 0;
        }
        return m;
    }();
    Reg takeA[3];
    Reg takeB[3];
    for (std::size_t k = 0; k < 3; ++k) {
        takeA[k] = broadcast(masks[k].data(), Reg {});
        takeB[k] = broadcast(masks[3 + k].data(), Reg {});
    }
    const std::size_t n = 3 * static_cast<std::size_t>(width);
    std::size_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        Reg v[3];
        load3(row + i, v);
        // The last register has no A byte within kDistance of its end, the first no B byte at
        // its start, so what they read beyond the 48 bytes is never taken.
        const Reg down[3] = { alignRight<kDistance>(v[1], v[0]), alignRight<kDistance>(v[2], v[1]),
            alignRight<kDistance>(v[2], v[2]) };
        const Reg up[3] = { alignRight<16 - kDistance>(v[0], v[0]),
            alignRight<16 - kDistance>(v[1], v[0]), alignRight<16 - kDistance>(v[2], v[1]) };
        for (std::size_t k = 0; k < 3; ++k)
            v[k] = blend(blend(v[k], down[k], takeA[k]), up[k], takeB[k]);
        store3(row + i, v);
    }
    swap<A, B>(row + i, static_cast<int>((n - i) / 3));
}

template FARBLABOR_SSSE3_TARGET void swapRowShuffled<__m128i, kGreen, kRed>(std::uint8_t*, int);
template FARBLABOR_SSSE3_TARGET void swapRowShuffled<__m128i, kBlue, kRed>(std::uint8_t*, int);
template FARBLABOR_SSSE3_TARGET void swapRowShuffled<__m128i, kBlue, kGreen>(std::uint8_t*, int);
template FARBLABOR_AVX2_TARGET void swapRowShuffled<__m256i, kGreen, kRed>(std::uint8_t*, int);
template FARBLABOR_AVX2_TARGET void swapRowShuffled<__m256i, kBlue, kRed>(std::uint8_t*, int);
template FARBLABOR_AVX2_TARGET void swapRowShuffled<__m256i, kBlue, kGreen>(std::uint8_t*, int);
#endif

// A and B in either order.
template <int A, int B> void swapChannels(TBitmap& bitmap)
{
    RowLoop swapRow = swapRowPlain<A, B>;
#ifdef FARBLABOR_X86
    constexpr int kLow = std::min(A, B);
    constexpr int kHigh = std::max(A, B);
    // AVX-512's byte permute measured three times slower than two AVX2 steps side by side.
    if (vectorLevel() >= VectorLevel::V3)
        swapRow = swapRowShuffled<__m256i, kLow, kHigh>;
    else if (vectorLevel() >= VectorLevel::V2)
        swapRow = swapRowShuffled<__m128i, kLow, kHigh>;
#endif
    forEachRow(bitmap, swapRow);
    bitmap.notifyChanged();
}

// target[i] := table[source[i]] for the first n bytes; target and source may be one row. The
// compiler cannot vectorise a byte table, so AVX2 and AVX-512 have versions of their own.
using LookUpRow = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, const Table&);

void lookUpRowPlain(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, const Table& table)
{
    for (std::size_t i = 0; i < n; ++i)
        target[i] = table[source[i]];
}

#ifdef FARBLABOR_X86
// A byte shuffle looks up the low four bits of each index in a 16-byte part, or gives 0 where the
// index's top bit is set. Each half of the table (indices below 128, and from 128 on as x - 128)
// is stored as eight parts, and part h (1 to 8) is looked up with x + 128 - 16 h, saturated:
// its top bit is clear just for the x below 16 h. So the parts above x's high four bits H answer,
// and they are stored such that their answers combined by XOR give table[x]: part 8 holds the
// half's last 16 entries (block 7), part h < 8 the XOR of its 16-entry blocks h - 1 and h, so
// the XOR of parts H + 1 to 8 is block H. Lanes has load, store, broadcast (of a 16-byte part
// to every 128-bit lane), set8, xor8, addSaturated8 and shuffle (bytes within each 128-bit lane).
template <typename Lanes>
void lookUpShuffled(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, const Table& table)
{
    using Reg = typename Lanes::Reg;
    alignas(16) std::uint8_t stored[2][8][16];
    for (std::size_t half = 0; half < 2; ++half) {
        const std::uint8_t* entries = table.data() + 128 * half;
        for (std::size_t low = 0; low < 16; ++low) {
            stored[half][7][low] = entries[16 * 7 + low];
            for (std::size_t h = 1; h < 8; ++h)
                stored[half][h - 1][low] = entries[16 * (h - 1) + low] ^ entries[16 * h + low];
        }
    }
    Reg parts[2][8];
    Reg below[8];
    for (std::size_t h = 0; h < 8; ++h) {
        parts[0][h] = Lanes::broadcast(stored[0][h]);
        parts[1][h] = Lanes::broadcast(stored[1][h]);
        below[h] = Lanes::set8(static_cast<char>(128 - 16 * (h + 1)));
    }
    const Reg topBit = Lanes::set8(static_cast<char>(0x80));
    std::size_t i = 0;
    for (; i + Lanes::kBytes <= n; i += Lanes::kBytes) {
        const Reg index[2]
            = { Lanes::load(source + i), Lanes::xor8(Lanes::load(source + i), topBit) };
        Reg value = Lanes::xor8(
            Lanes::shuffle(parts[0][7], index[0]), Lanes::shuffle(parts[1][7], index[1]));
        for (std::size_t half = 0; half < 2; ++half) {
            for (std::size_t h = 0; h < 7; ++h) {
                value = Lanes::xor8(value,
                    Lanes::shuffle(parts[half][h], Lanes::addSaturated8(index[half], below[h])));
            }
        }
        Lanes::store(target + i, value);
    }
    lookUpRowPlain(target + i, source + i, n - i, table);
}

#define FARBLABOR_LANE_STEP __attribute__((always_inline)) static inline

struct Avx2Lanes {
    using Reg = __m256i;
    static constexpr std::size_t kBytes = 32;
    FARBLABOR_AVX2_TARGET FARBLABOR_LANE_STEP Reg load(const std::uint8_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_LANE_STEP void store(std::uint8_t* p, Reg v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_LANE_STEP Reg broadcast(const std::uint8_t* part)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(part)));
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_LANE_STEP Reg set8(char v) { return _mm256_set1_epi8(v); }
    FARBLABOR_AVX2_TARGET FARBLABOR_LANE_STEP Reg addSaturated8(Reg a, Reg b)
    {
        return _mm256_adds_epu8(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_LANE_STEP Reg xor8(Reg a, Reg b)
    {
        return _mm256_xor_si256(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_LANE_STEP Reg shuffle(Reg table, Reg index)
    {
        return _mm256_shuffle_epi8(table, index);
    }
};

struct Avx512Lanes {
    using Reg = __m512i;
    static constexpr std::size_t kBytes = 64;
    FARBLABOR_AVX512BW_TARGET FARBLABOR_LANE_STEP Reg load(const std::uint8_t* p)
    {
        return _mm512_loadu_si512(p);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_LANE_STEP void store(std::uint8_t* p, Reg v)
    {
        _mm512_storeu_si512(p, v);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_LANE_STEP Reg broadcast(const std::uint8_t* part)
    {
        // The zero-masked form with every lane selected: GCC 12 warns about the plain one.
        return _mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(part)));
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_LANE_STEP Reg set8(char v) { return _mm512_set1_epi8(v); }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_LANE_STEP Reg addSaturated8(Reg a, Reg b)
    {
        return _mm512_adds_epu8(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_LANE_STEP Reg xor8(Reg a, Reg b)
    {
        return _mm512_xor_si512(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_LANE_STEP Reg shuffle(Reg table, Reg index)
    {
        return _mm512_shuffle_epi8(table, index);
    }
};

#undef FARBLABOR_LANE_STEP

// A template takes no instruction set from its argument, so each width's look-up is instantiated
// here with its target.
template FARBLABOR_AVX2_TARGET void lookUpShuffled<Avx2Lanes>(
    std::uint8_t*, const std::uint8_t*, std::size_t, const Table&);
template FARBLABOR_AVX512BW_TARGET void lookUpShuffled<Avx512Lanes>(
    std::uint8_t*, const std::uint8_t*, std::size_t, const Table&);

// Looks up 64 bytes at a time: each of two two-register permutes covers half the table, chosen by
// the low seven bits of the index, and the index's top bit picks between the halves.
FARBLABOR_BYTE_PERMUTE_TARGET void lookUpRowPermute(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, const Table& table)
{
    const __m512i part0 = _mm512_loadu_si512(table.data());
    const __m512i part1 = _mm512_loadu_si512(table.data() + 64);
    const __m512i part2 = _mm512_loadu_si512(table.data() + 128);
    const __m512i part3 = _mm512_loadu_si512(table.data() + 192);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i index = _mm512_loadu_si512(source + i);
        const __m512i lower = _mm512_permutex2var_epi8(part0, index, part1);
        const __m512i upper = _mm512_permutex2var_epi8(part2, index, part3);
        _mm512_storeu_si512(
            target + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lower, upper));
    }
    lookUpRowPlain(target + i, source + i, n - i, table);
}
#endif

// The row look-up for the level in use, chosen once for all rows of a picture.
LookUpRow pickLookUpRow()
{
#ifdef FARBLABOR_X86
    switch (vectorLevel()) {
    case VectorLevel::Baseline:
    case VectorLevel::V2:
        // With 16-byte registers, the shuffles and their combining take longer than the plain
        // loop's loads from a table in the cache.
        break;
    case VectorLevel::V3:
        return lookUpShuffled<Avx2Lanes>;
    case VectorLevel::V4:
        return lookUpShuffled<Avx512Lanes>;
    case VectorLevel::Vbmi:
        return lookUpRowPermute;
    }
#endif
    return lookUpRowPlain;
}

// Brightness raised or lowered by m, limited to 0 .. 255; target and source may be one row.
[[gnu::always_inline]] inline void raise(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, std::uint8_t m)
{
    for (std::size_t i = 0; i < n; ++i)
        target[i] = static_cast<std::uint8_t>(std::min(unsigned { source[i] } + m, 255U));
}

[[gnu::always_inline]] inline void lower(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, std::uint8_t m)
{
    for (std::size_t i = 0; i < n; ++i)
        target[i] = static_cast<std::uint8_t>(source[i] > m ? source[i] - m : 0);
}

FARBLABOR_AT_LEVELS(raiseRow, raise,
    (std::uint8_t * target, const std::uint8_t* source, std::size_t n, std::uint8_t m),
    (target, source, n, m))
FARBLABOR_AT_LEVELS(lowerRow, lower,
    (std::uint8_t * target, const std::uint8_t* source, std::size_t n, std::uint8_t m),
    (target, source, n, m))

// `from` may be `to` itself.
[[gnu::always_inline]] inline void invert(
    std::uint32_t* to, const std::uint32_t* from, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        to[i] = ~from[i];
}

FARBLABOR_AT_LEVELS(invertWords, invert,
    (std::uint32_t * to, const std::uint32_t* from, std::size_t count), (to, from, count))

} // namespace

void graustufen(TBitmap& bitmap)
{
    forEachRow(bitmap, kGrayRows.pick());
    bitmap.notifyChanged();
}

void graustufenZeile(std::uint8_t* row, int width) { kGrayRows.pick()(row, width); }

void mittelwert(TBitmap& bitmap)
{
    forEachRow(bitmap, kMeanRows.pick());
    bitmap.notifyChanged();
}

void helligkeit(TBitmap& target, const TBitmap& source, std::int32_t amount)
{
    // The magnitude is taken as an unsigned byte, as the amount's low 8 bits after negation.
    const std::uint32_t magnitude
        = amount < 0 ? 0U - static_cast<std::uint32_t>(amount) : static_cast<std::uint32_t>(amount);
    const auto m = static_cast<std::uint8_t>(magnitude);
    const auto shiftRow = amount >= 1 ? raiseRow.pick() : lowerRow.pick();

    if (target.empty())
        return;
    // A target that shares its pixels gets a store of its own without a copy: its pixels as they
    // were stay in `previous`, which is what a source that is the target itself reads. Another
    // source keeps its store and is read there; in one bitmap each byte is read before it is
    // overwritten.
    const TBitmap previous = target.detachForRewrite();
    const TBitmap& from = &source == &target && !previous.empty() ? previous : source;
    std::uint8_t* const targetTop = target.scanLine(0);
    const std::uint8_t* const sourceTop = from.constScanLine(0);
    const auto targetStride = static_cast<std::ptrdiff_t>(target.stride());
    const auto sourceStride = static_cast<std::ptrdiff_t>(from.stride());
    const std::size_t n = 3 * static_cast<std::size_t>(target.width());
    // The spare bytes behind the pixels come along from the pixels as they were.
    const std::uint8_t* const spareTop = previous.empty() ? nullptr : previous.constScanLine(0);
    const std::size_t spare = static_cast<std::size_t>(targetStride) - n;
    parallelFor(target.height(), n, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = targetTop - y * targetStride;
            shiftRow(row, sourceTop - y * sourceStride, n, m);
            if (spareTop)
                std::memcpy(
                    row + n, spareTop - y * targetStride + static_cast<std::ptrdiff_t>(n), spare);
        }
    });
}

void kontrast(TBitmap& bitmap, std::uint8_t amount)
{
    // The factor is formed in double and rounded once to single precision; each product of that
    // float with an 8-bit integer is exact in double, so nearbyint sees the true tie cases.
    const auto factor = static_cast<float>(amount / 100.0 + 1.0);
    Table table;
    for (int i = 0; i < 256; ++i) {
        const double product = (i - kContrastCentre) * static_cast<double>(factor);
        const auto rounded = static_cast<int>(std::nearbyint(product));
        table[static_cast<std::size_t>(i)]
            = static_cast<std::uint8_t>(std::clamp(rounded + kContrastCentre, 0, 255));
    }
    const LookUpRow lookUpRow = pickLookUpRow();
    forEachRow(bitmap, [&table, lookUpRow](std::uint8_t* row, int width) {
        lookUpRow(row, row, 3 * static_cast<std::size_t>(width), table);
    });
}

void sepia(TBitmap& bitmap) { forEachRow(bitmap, kSepiaRows.pick()); }

void nurRot(TBitmap& bitmap) { applyRows(bitmap, keepRedRow); }

void nurGruen(TBitmap& bitmap) { applyRows(bitmap, keepGreenRow); }

void nurBlau(TBitmap& bitmap) { applyRows(bitmap, keepBlueRow); }

void tauscheRG(TBitmap& bitmap) { swapChannels<kRed, kGreen>(bitmap); }

void tauscheRB(TBitmap& bitmap) { swapChannels<kRed, kBlue>(bitmap); }

void tauscheGB(TBitmap& bitmap) { swapChannels<kGreen, kBlue>(bitmap); }

void invertiereR(TBitmap& bitmap) { applyRows(bitmap, invertRedRow); }

void invertiereG(TBitmap& bitmap) { applyRows(bitmap, invertGreenRow); }

void invertiereB(TBitmap& bitmap) { applyRows(bitmap, invertBlueRow); }

void invertieren(TBitmap& bitmap)
{
    const int height = bitmap.height();
    const int width = bitmap.width();
    if (bitmap.pixelFormat() == PixelFormat::Bit24) {
        if (bitmap.empty() || width == 0) {
            bitmap.setPixelFormat(PixelFormat::Bit32);
        } else {
            // Spread into words and inverted row by row while the row is in the cache: one pass
            // over the picture where the change of format and the inversion took two.
            TBitmap inverted;
            inverted.allocate(width, height, PixelFormat::Bit32);
            const auto invertRun = invertWords.pick();
            parallelFor(height, 4 * static_cast<std::size_t>(width), [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    std::uint8_t* row = inverted.scanLine(y);
                    spreadToWords(row, bitmap.constScanLine(y), width);
                    auto* const words = reinterpret_cast<std::uint32_t*>(row);
                    invertRun(words, words, static_cast<std::size_t>(width));
                }
            });
            bitmap.assign(inverted);
            return;
        }
    }
    // Rows without pixels: row height-1 exists but holds nothing to invert.
    if (height > 0 && width == 0) {
        bitmap.notifyChanged();
        return;
    }
    // Asked for before anything is counted, so a picture without rows fails unchanged.
    static_cast<void>(bitmap.constScanLine(height - 1));
    // Shared pixels (kept for undo, or the saved copy) are read where they are and inverted into
    // a store of its own: one pass instead of a copy and a pass.
    const TBitmap previous = bitmap.detachForRewrite();
    auto* const run = reinterpret_cast<std::uint32_t*>(bitmap.scanLine(height - 1));
    const auto* const from = previous.empty()
        ? run
        : reinterpret_cast<const std::uint32_t*>(previous.constScanLine(height - 1));
    // The 32-bit rows lie bottom-up without gaps: the block from row height-1 on is the picture.
    const auto invertRun = invertWords.pick();
    parallelFor(height, 4 * static_cast<std::size_t>(width), [&](int begin, int end) {
        const auto w = static_cast<std::size_t>(width);
        const std::size_t first = static_cast<std::size_t>(begin) * w;
        invertRun(run + first, from + first, static_cast<std::size_t>(end - begin) * w);
    });
    bitmap.notifyChanged();
}

namespace {

// Each operation's arithmetic at one pixel, in the numbers of that pixel.

std::string number(int value) { return std::to_string(value); }

ColourFormula same(const std::string& text, int value)
{
    return { { text, text, text }, { value, value, value } };
}

std::string invert(int value) { return "255 − " + number(value); }

ColourFormula grayFormula(int r, int g, int b)
{
    return same('(' + number(kGrayRed) + "·" + number(r) + " + " + number(kGrayGreen) + "·"
            + number(g) + " + " + number(kGrayBlue) + "·" + number(b) + ") >> "
            + number(kGrayShift),
        (kGrayRed * r + kGrayGreen * g + kGrayBlue * b) >> kGrayShift);
}

std::string meanText(int r, int g, int b)
{
    std::string text = "(";
    for (const int value : { r, g, b }) {
        if (text.size() > 1)
            text += " + ";
        text += number(value);
    }
    return text + ") / 3";
}

ColourFormula meanFormula(int r, int g, int b) { return same(meanText(r, g, b), (r + g + b) / 3); }

ColourFormula sepiaFormula(int r, int g, int b)
{
    const std::string mean = meanText(r, g, b);
    const int a = (r + g + b) / 3;
    return { { "min(" + mean + " + " + number(kSepiaRed) + ", 255)",
                 "min(" + mean + " + " + number(kSepiaGreen) + ", 255)", mean },
        { std::min(a + kSepiaRed, 255), std::min(a + kSepiaGreen, 255), a } };
}

ColourFormula invertFormula(int r, int g, int b)
{
    return { { invert(r), invert(g), invert(b) }, { 255 - r, 255 - g, 255 - b } };
}

// min(v + N, 255) for N >= 1, max(v − |N|, 0) for the others, as the loop's table has it.
ColourFormula brightenFormula(int r, int g, int b, int amount)
{
    ColourFormula f;
    const int values[3] = { r, g, b };
    const int magnitude = amount < 0 ? -amount : amount;
    for (std::size_t c = 0; c < 3; ++c) {
        if (amount >= 1) {
            f.text[c] = "min(" + number(values[c]) + " + " + number(magnitude) + ", 255)";
            f.value[c] = std::min(values[c] + magnitude, 255);
        } else {
            f.text[c] = "max(" + number(values[c]) + " − " + number(magnitude) + ", 0)";
            f.value[c] = std::max(values[c] - magnitude, 0);
        }
    }
    return f;
}

// The factor amount / 100 + 1 with a decimal comma and two places ("1,55", "1,05", "3,55").
std::string contrastFactorText(int amount)
{
    const int hundredths = amount % 100;
    return number(1 + amount / 100) + "," + (hundredths < 10 ? "0" : "") + number(hundredths);
}

ColourFormula contrastFormula(int r, int g, int b, int amount)
{
    // The factor held in single precision as kontrast holds it, the product rounded half to even.
    const auto factor = static_cast<float>(amount / 100.0 + 1.0);
    const std::string factorText = contrastFactorText(amount);
    ColourFormula f;
    const int values[3] = { r, g, b };
    for (std::size_t c = 0; c < 3; ++c) {
        const double product = (values[c] - kContrastCentre) * static_cast<double>(factor);
        f.value[c]
            = std::clamp(static_cast<int>(std::nearbyint(product)) + kContrastCentre, 0, 255);
        f.text[c] = '(' + number(values[c]) + " − " + number(kContrastCentre) + ") · " + factorText
            + " + " + number(kContrastCentre);
    }
    return f;
}

ColourFormula onlyRedFormula(int r, int, int) { return { { number(r), "0", "0" }, { r, 0, 0 } }; }
ColourFormula onlyGreenFormula(int, int g, int) { return { { "0", number(g), "0" }, { 0, g, 0 } }; }
ColourFormula onlyBlueFormula(int, int, int b) { return { { "0", "0", number(b) }, { 0, 0, b } }; }

ColourFormula swapRGFormula(int r, int g, int b)
{
    return { { "Grün " + number(g), "Rot " + number(r), number(b) }, { g, r, b } };
}
ColourFormula swapRBFormula(int r, int g, int b)
{
    return { { "Blau " + number(b), number(g), "Rot " + number(r) }, { b, g, r } };
}
ColourFormula swapGBFormula(int r, int g, int b)
{
    return { { number(r), "Blau " + number(b), "Grün " + number(g) }, { r, b, g } };
}

ColourFormula invertRFormula(int r, int g, int b)
{
    return { { invert(r), number(g), number(b) }, { 255 - r, g, b } };
}
ColourFormula invertGFormula(int r, int g, int b)
{
    return { { number(r), invert(g), number(b) }, { r, 255 - g, b } };
}
ColourFormula invertBFormula(int r, int g, int b)
{
    return { { number(r), number(g), invert(b) }, { r, g, 255 - b } };
}

// A row for an operation without parameters: its loop and its formula.
template <void (*loop)(TBitmap&), ColourFormula (*formula)(int, int, int)>
constexpr Operation colour(const char* id, const char* caption, const char* description,
    const char* control, const CountsRule* counts = nullptr,
    PixelFormat format = PixelFormat::Bit24)
{
    return { id, caption, description, control, OperationKind::Pixels, format, {},
        [](TBitmap& picture, const ParameterValues&) { loop(picture); },
        [](const TBitmap& before, int x, int y, const ParameterValues&) {
            return explainColour(before, x, y, formula);
        },
        -1, false, counts };
}

// The pixel's own values, as explainColour reads them, for a formula that needs an amount too.
ColourFormula unchanged(int r, int g, int b) { return { {}, { r, g, b } }; }

// A row for an operation with one amount, an Integer parameter: its loop and its formula take
// the amount given.
template <void (*loop)(TBitmap&, int), ColourFormula (*formula)(int, int, int, int)>
constexpr Operation withAmount(const char* id, const char* caption, const char* description,
    const char* control, std::span<const Parameter> parameters, const char* menuItem)
{
    Operation row { id, caption, description, control, OperationKind::Pixels, PixelFormat::Bit24,
        parameters,
        [](TBitmap& picture, const ParameterValues& values) {
            loop(picture, static_cast<int>(std::get<std::int64_t>(values.at(0))));
        },
        [](const TBitmap& before, int x, int y, const ParameterValues& values) {
            OperationExplanation e = explainColour(before, x, y, unchanged);
            const ColourFormula f = formula(e.results[0], e.results[1], e.results[2],
                static_cast<int>(std::get<std::int64_t>(values.at(0))));
            e.formulas = f.text;
            for (std::size_t c = 0; c < 3; ++c)
                e.results[c] = static_cast<std::uint8_t>(f.value[c]);
            return e;
        } };
    row.menuItem = menuItem;
    return row;
}

void brighten(TBitmap& picture, int amount) { helligkeit(picture, picture, amount); }
void raiseContrast(TBitmap& picture, int amount)
{
    kontrast(picture, static_cast<std::uint8_t>(amount));
}

// The amounts: their defaults are the buttons' own, which a button always applies.
const Parameter kBetrag[] = {
    { "betrag", "Betrag",
        "Um so viel wird jeder Farbwert heller, bei negativem Betrag dunkler; das Ergebnis bleibt "
        "in 0 bis 255",
        ParameterKind::Integer, -255, 255, kBrightenAmount },
};
const Parameter kProzent[] = {
    { "prozent", "Prozent",
        "Um so viel Prozent werden die Farbwerte von der Mitte 128 weggestreckt; das Ergebnis "
        "bleibt in 0 bis 255",
        ParameterKind::Integer, 0, 255, kContrastAmount },
};

constexpr int kBrightness = 3;
constexpr CountsRule kToGray { { { { kBrightness }, { kBrightness }, { kBrightness } } }, true };
constexpr CountsRule kInverted { { { { 0, true }, { 1, true }, { 2, true } } } };
constexpr CountsRule kRedInverted { { { { 0, true }, { 1 }, { 2 } } } };
constexpr CountsRule kGreenInverted { { { { 0 }, { 1, true }, { 2 } } } };
constexpr CountsRule kBlueInverted { { { { 0 }, { 1 }, { 2, true } } } };
constexpr CountsRule kRedGreenSwapped { { { { 1 }, { 0 }, { 2 } } } };
constexpr CountsRule kRedBlueSwapped { { { { 2 }, { 1 }, { 0 } } } };
constexpr CountsRule kGreenBlueSwapped { { { { 0 }, { 2 }, { 1 } } } };
constexpr CountsRule kOnlyRed { { { { 0 }, { 1, false, true }, { 2, false, true } } } };
constexpr CountsRule kOnlyGreen { { { { 0, false, true }, { 1 }, { 2, false, true } } } };
constexpr CountsRule kOnlyBlue { { { { 0, false, true }, { 1, false, true }, { 2 } } } };

// A text made at compile time, so that the table below, which points at it, needs no start-up
// order: the pieces' characters one after another, then the terminating zero.
template <std::size_t Length> struct FixedText {
    std::array<char, Length + 1> chars {};
    constexpr const char* c_str() const { return chars.data(); }
};

template <int Value> constexpr auto decimal()
{
    static_assert(Value >= 0);
    constexpr std::size_t length = [] {
        std::size_t n = 1;
        for (int v = Value; v >= 10; v /= 10)
            ++n;
        return n;
    }();
    FixedText<length> text;
    int v = Value;
    for (std::size_t i = length; i-- > 0; v /= 10)
        text.chars[i] = static_cast<char>('0' + v % 10);
    return text;
}

template <std::size_t N> constexpr FixedText<N - 1> literal(const char (&text)[N])
{
    FixedText<N - 1> fixed;
    for (std::size_t i = 0; i < N; ++i)
        fixed.chars[i] = text[i];
    return fixed;
}

template <std::size_t... Lengths> constexpr auto join(const FixedText<Lengths>&... pieces)
{
    FixedText<(Lengths + ...)> text;
    std::size_t at = 0;
    ((std::copy_n(
          pieces.chars.begin(), Lengths, text.chars.begin() + static_cast<std::ptrdiff_t>(at)),
         at += Lengths),
        ...);
    return text;
}

// The buttons' tooltips name their amounts.
constexpr auto kBrightenDescription = join(
    literal("Jeder Farbwert um "), decimal<kBrightenAmount>(), literal(" heller, höchstens 255"));
constexpr auto kContrastDescription = join(literal("Farbwerte um "), decimal<kContrastAmount>(),
    literal(" % von der Mitte "), decimal<kContrastCentre>(), literal(" weggestreckt"));

const Operation kColourOperations[] = {
    colour<graustufen, grayFormula>("graustufen", "Graustufenbild",
        "Grau nach Helligkeit: (77·R + 151·G + 28·B) / 256", "D4", &kToGray),
    colour<mittelwert, meanFormula>(
        "mittelwert", "Mittelwertbild", "Grau als Mittelwert der Kanäle: (R + G + B) / 3", "D8"),
    colour<sepia, sepiaFormula>("sepia", "Sepia-Tönung",
        "Bräunlich wie ein altes Foto: Mittelwert, Rot +68, Grün +34", "D9"),
    colour<invertieren, invertFormula>("invertieren", "Bild invertieren",
        "Negativ: jeder Farbwert wird 255 minus Wert", "D5", &kInverted, PixelFormat::Bit32),
    withAmount<brighten, brightenFormula>("helligkeit", "Helligkeit erhöhen",
        kBrightenDescription.c_str(), "D6", kBetrag, "Helligkeit ändern …"),
    withAmount<raiseContrast, contrastFormula>("kontrast", "Kontrast erhöhen",
        kContrastDescription.c_str(), "D7", kProzent, "Kontrast erhöhen um …"),
    colour<nurRot, onlyRedFormula>(
        "nur-rot", "Rot", "Nur der Rotkanal bleibt, Grün und Blau werden 0", "D11", &kOnlyRed),
    colour<nurGruen, onlyGreenFormula>(
        "nur-gruen", "Grün", "Nur der Grünkanal bleibt, Rot und Blau werden 0", "D12", &kOnlyGreen),
    colour<nurBlau, onlyBlueFormula>(
        "nur-blau", "Blau", "Nur der Blaukanal bleibt, Rot und Grün werden 0", "D13", &kOnlyBlue),
    colour<tauscheRG, swapRGFormula>(
        "tausche-rg", "R-G", "Tauscht Rot und Grün", "D14", &kRedGreenSwapped),
    colour<tauscheRB, swapRBFormula>(
        "tausche-rb", "R-B", "Tauscht Rot und Blau", "D15", &kRedBlueSwapped),
    colour<tauscheGB, swapGBFormula>(
        "tausche-gb", "G-B", "Tauscht Grün und Blau", "D10", &kGreenBlueSwapped),
    colour<invertiereR, invertRFormula>(
        "invertiere-r", "R inv", "Kehrt nur Rot um: R wird 255 − R", "D16", &kRedInverted),
    colour<invertiereG, invertGFormula>(
        "invertiere-g", "G inv", "Kehrt nur Grün um: G wird 255 − G", "D17", &kGreenInverted),
    colour<invertiereB, invertBFormula>(
        "invertiere-b", "B inv", "Kehrt nur Blau um: B wird 255 − B", "D18", &kBlueInverted),
};

} // namespace

std::span<const Operation> colourOperations() { return kColourOperations; }
