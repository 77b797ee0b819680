#include "ops/noise.h"

#include "image/error.h"
#include "image/parallel.h"
#include "image/vectorise.h"
#include "ops/filter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

// Whether draw r hits a pixel at the share anteil (0..100 %).
bool hits(std::uint64_t r, int anteil)
{
    return (r >> 32) % 10000 < 100U * static_cast<unsigned>(anteil);
}

// The noise's offset d of draw r, from -131070 to 131070, near a bell curve.
std::int32_t offset(std::uint64_t r)
{
    const auto s = static_cast<std::int32_t>(
        (r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
    return s - 131070;
}

void checkFormat(const TBitmap& picture)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
}

std::uint64_t index(const TBitmap& picture, int x, int y)
{
    return static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(picture.width())
        + static_cast<std::uint64_t>(x);
}

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// SplitMix64's mixing of z = S + (k + 1) · kGolden into draw k.
[[gnu::always_inline]] inline std::uint64_t mixed(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The draws from `first` on, one a pixel: value[x] is 255 (an odd draw) or 0 where draw first + x
// hits at the share `limit` (100 · anteil), and hit[x] says whether it does. In 64-bit lanes that
// the compiler makes vectors of: AVX2 multiplies them from 32-bit products, AVX-512 has a 64-bit
// multiply.
[[gnu::always_inline]] inline void saltDraws(std::uint8_t* value, std::uint8_t* hit,
    std::uint64_t saat, std::uint64_t first, std::uint32_t limit, std::size_t n)
{
    // z steps by the golden gamma, which the compiler keeps as a vector of its own instead of
    // multiplying each lane's place.
    std::uint64_t z = saat + (first + 1) * kGolden;
    for (std::size_t x = 0; x < n; ++x, z += kGolden) {
        const std::uint64_t r = mixed(z);
        const auto high = static_cast<std::uint32_t>(r >> 32);
        hit[x] = high % 10000U < limit ? 0xFF : 0;
        value[x] = (r & 1) != 0 ? 0xFF : 0;
    }
}

// Each pixel of a row where hit[x] is set takes value[x] in all three channels.
[[gnu::always_inline]] inline void saltPixels(
    std::uint8_t* row, const std::uint8_t* value, const std::uint8_t* hit, std::size_t n)
{
    for (std::size_t x = 0; x < n; ++x) {
        for (std::size_t b = 0; b < 3; ++b) {
            std::uint8_t& p = row[3 * x + b];
            p = static_cast<std::uint8_t>((p & ~hit[x]) | (value[x] & hit[x]));
        }
    }
}

// The change (staerke · d) / 37837 of draws `first` on, in the order of the draws.
[[gnu::always_inline]] inline void gaussDraws(
    std::int16_t* change, std::uint64_t saat, std::uint64_t first, int staerke, std::size_t n)
{
    std::uint64_t z = saat + (first + 1) * kGolden;
    for (std::size_t t = 0; t < n; ++t, z += kGolden) {
        const std::uint64_t r = mixed(z);
        const auto low = static_cast<std::uint32_t>(r);
        const auto high = static_cast<std::uint32_t>(r >> 32);
        const auto d = static_cast<std::int32_t>(
                           (low & 0xFFFF) + (low >> 16) + (high & 0xFFFF) + (high >> 16))
            - 131070;
        change[t] = static_cast<std::int16_t>(staerke * d / 37837);
    }
}

// Each byte of a row moved by its change, limited to 0..255; the draws of a pixel come red first,
// its bytes blue first, so byte b of pixel x takes change 3x + 2 - b.
[[gnu::always_inline]] inline void gaussPixels(
    std::uint8_t* row, const std::int16_t* change, std::size_t n)
{
    for (std::size_t x = 0; x < n; ++x) {
        for (std::size_t b = 0; b < 3; ++b) {
            const int v = row[3 * x + b] + change[3 * x + 2 - b];
            row[3 * x + b] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

FARBLABOR_AT_LEVELS(saltDrawRow, saltDraws,
    (std::uint8_t * value, std::uint8_t* hit, std::uint64_t saat, std::uint64_t first,
        std::uint32_t limit, std::size_t n),
    (value, hit, saat, first, limit, n))
FARBLABOR_AT_LEVELS(saltPixelRow, saltPixels,
    (std::uint8_t * row, const std::uint8_t* value, const std::uint8_t* hit, std::size_t n),
    (row, value, hit, n))
FARBLABOR_AT_LEVELS(gaussDrawRow, gaussDraws,
    (std::int16_t * change, std::uint64_t saat, std::uint64_t first, int staerke, std::size_t n),
    (change, saat, first, staerke, n))
FARBLABOR_AT_LEVELS(gaussPixelRow, gaussPixels,
    (std::uint8_t * row, const std::int16_t* change, std::size_t n), (row, change, n))

#ifdef FARBLABOR_X86
// AVX2 has no 64-bit multiply: the draws multiply as the product of the low halves and the two
// cross products in one 32-bit multiply, and the scalar multiply makes a third of them beside.
#define FARBLABOR_AVX2_STEP FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline
#ifdef __clang__
#define FARBLABOR_SCALAR_AS_WRITTEN
#else
#define FARBLABOR_SCALAR_AS_WRITTEN __attribute__((optimize("no-tree-slp-vectorize")))
#endif

// a · c (mod 2^64) in each 64-bit lane, c given as its low halves (cLow) and with its halves
// swapped (cSwapped): the low product whole, and the two cross products' low 32 bits at once.
FARBLABOR_AVX2_STEP __m256i multiply64(__m256i a, __m256i cLow, __m256i cSwapped)
{
    const __m256i cross = _mm256_mullo_epi32(a, cSwapped);
    const __m256i high = _mm256_add_epi32(cross, _mm256_slli_epi64(cross, 32));
    return _mm256_add_epi64(
        _mm256_mul_epu32(a, cLow), _mm256_blend_epi32(_mm256_setzero_si256(), high, 0xAA));
}

struct MixConstants {
    __m256i low1;
    __m256i swapped1;
    __m256i low2;
    __m256i swapped2;
};

FARBLABOR_AVX2_STEP __m256i constant64(std::uint64_t c)
{
    return _mm256_set1_epi64x(static_cast<long long>(c));
}

FARBLABOR_AVX2_STEP MixConstants mixConstants()
{
    constexpr std::uint64_t c1 = 0xBF58476D1CE4E5B9ULL;
    constexpr std::uint64_t c2 = 0x94D049BB133111EBULL;
    const auto swapped = [](std::uint64_t c) { return c << 32 | c >> 32; };
    return { constant64(c1 & 0xFFFFFFFF), constant64(swapped(c1)), constant64(c2 & 0xFFFFFFFF),
        constant64(swapped(c2)) };
}

FARBLABOR_AVX2_STEP __m256i mixed4(__m256i z, const MixConstants& c)
{
    z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 30));
    z = multiply64(z, c.low1, c.swapped1);
    z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 27));
    z = multiply64(z, c.low2, c.swapped2);
    return _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
}

// The sum of the four 16-bit parts of each lane, in its low 32 bits.
FARBLABOR_AVX2_STEP __m256i partSums(__m256i r)
{
    const __m256i parts = constant64(0x0000FFFF0000FFFFULL);
    const __m256i pairs = _mm256_add_epi64(
        _mm256_and_si256(r, parts), _mm256_and_si256(_mm256_srli_epi64(r, 16), parts));
    return _mm256_add_epi64(pairs, _mm256_srli_epi64(pairs, 32));
}

// gaussDraws with AVX2: twelve draws a step, eight of them in vectors, the even ones in one and
// the odd ones in another so that their sums interleave into the draws' order; the division is
// the plain loop's. The compiler is kept from making vectors of the four scalar draws.
FARBLABOR_AVX2_TARGET FARBLABOR_SCALAR_AS_WRITTEN void gaussDrawsAvx2(
    std::int16_t* change, std::uint64_t saat, std::uint64_t first, int staerke, std::size_t n)
{
    const MixConstants c = mixConstants();
    const std::uint64_t z0 = saat + (first + 1) * kGolden;
    __m256i even
        = _mm256_setr_epi64x(static_cast<long long>(z0), static_cast<long long>(z0 + 2 * kGolden),
            static_cast<long long>(z0 + 4 * kGolden), static_cast<long long>(z0 + 6 * kGolden));
    __m256i odd = _mm256_add_epi64(even, constant64(kGolden));
    const __m256i step = constant64(12 * kGolden);
    const __m256i middle = _mm256_set1_epi32(131070);
    // Four of every twelve draws are made with the scalar 64-bit multiply, whose unit the vector
    // loop leaves idle (a tenth faster than eight in vectors alone; eight of sixteen was slower).
    std::uint64_t scalar = z0 + 8 * kGolden;
    constexpr std::size_t kChunk = 504;
    alignas(32) std::int32_t d[kChunk];
    std::size_t t = 0;
    while (t + 12 <= n) {
        const std::size_t count = std::min(kChunk, (n - t) / 12 * 12);
        for (std::size_t i = 0; i < count; i += 12) {
            const __m256i sums = _mm256_blend_epi32(
                partSums(mixed4(even, c)), _mm256_slli_epi64(partSums(mixed4(odd, c)), 32), 0xAA);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_sub_epi32(sums, middle));
            even = _mm256_add_epi64(even, step);
            odd = _mm256_add_epi64(odd, step);
            for (std::size_t k = 0; k < 4; ++k) {
                const std::uint64_t r = mixed(scalar + k * kGolden);
                const auto low = static_cast<std::uint32_t>(r);
                const auto high = static_cast<std::uint32_t>(r >> 32);
                d[i + 8 + k] = static_cast<std::int32_t>(
                                   (low & 0xFFFF) + (low >> 16) + (high & 0xFFFF) + (high >> 16))
                    - 131070;
            }
            scalar += 12 * kGolden;
        }
        for (std::size_t i = 0; i < count; ++i)
            change[t + i] = static_cast<std::int16_t>(staerke * d[i] / 37837);
        t += count;
    }
    gaussDraws(change + t, saat, first + t, staerke, n - t);
}

// Eight bits as eight bytes, 0xFF for a bit set.
constexpr std::array<std::uint64_t, 256> kBitBytes = [] {
    std::array<std::uint64_t, 256> bytes {};
    for (std::size_t bits = 0; bits < 256; ++bits) {
        for (std::size_t b = 0; b < 8; ++b) {
            if ((bits >> b & 1) != 0)
                bytes[bits] |= std::uint64_t { 0xFF } << (8 * b);
        }
    }
    return bytes;
}();

// The hit and the odd draw of each of four draws as bits, from their 64-bit lanes: (r >> 32) mod
// 10000 by the multiply that divides a 32-bit number by 10000 exactly, (x · 3518437209) >> 45.
FARBLABOR_AVX2_STEP void saltBits(__m256i r, __m256i limits, int& hit, int& odd)
{
    const __m256i high = _mm256_srli_epi64(r, 32);
    const __m256i quotient
        = _mm256_srli_epi64(_mm256_mul_epu32(high, constant64(3518437209ULL)), 45);
    const __m256i rest = _mm256_sub_epi64(high, _mm256_mul_epu32(quotient, constant64(10000)));
    hit = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(limits, rest)));
    odd = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_slli_epi64(r, 63)));
}

// saltDraws with AVX2: twelve draws a step, eight in vectors of four consecutive ones, and four
// with the scalar multiply, as for the Gaussian noise.
FARBLABOR_AVX2_TARGET FARBLABOR_SCALAR_AS_WRITTEN void saltDrawsAvx2(std::uint8_t* value,
    std::uint8_t* hit, std::uint64_t saat, std::uint64_t first, std::uint32_t limit, std::size_t n)
{
    const MixConstants c = mixConstants();
    const std::uint64_t z0 = saat + (first + 1) * kGolden;
    __m256i low
        = _mm256_setr_epi64x(static_cast<long long>(z0), static_cast<long long>(z0 + kGolden),
            static_cast<long long>(z0 + 2 * kGolden), static_cast<long long>(z0 + 3 * kGolden));
    __m256i high = _mm256_add_epi64(low, constant64(4 * kGolden));
    const __m256i step = constant64(12 * kGolden);
    const __m256i limits = constant64(limit);
    std::uint64_t scalar = z0 + 8 * kGolden;
    std::size_t x = 0;
    for (; x + 12 <= n; x += 12) {
        int hitLow = 0;
        int oddLow = 0;
        int hitHigh = 0;
        int oddHigh = 0;
        saltBits(mixed4(low, c), limits, hitLow, oddLow);
        saltBits(mixed4(high, c), limits, hitHigh, oddHigh);
        low = _mm256_add_epi64(low, step);
        high = _mm256_add_epi64(high, step);
        const std::uint64_t hits = kBitBytes[static_cast<std::size_t>(hitLow | hitHigh << 4)];
        const std::uint64_t odds = kBitBytes[static_cast<std::size_t>(oddLow | oddHigh << 4)];
        std::memcpy(hit + x, &hits, 8);
        std::memcpy(value + x, &odds, 8);
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint64_t r = mixed(scalar + k * kGolden);
            hit[x + 8 + k] = static_cast<std::uint32_t>(r >> 32) % 10000U < limit ? 0xFF : 0;
            value[x + 8 + k] = (r & 1) != 0 ? 0xFF : 0;
        }
        scalar += 12 * kGolden;
    }
    saltDraws(value + x, hit + x, saat, first + x, limit, n - x);
}

constexpr LevelLoops<decltype(&saltDrawRowBaseline)> kSaltDraws
    = { saltDrawRowBaseline, saltDrawRowV2, saltDrawsAvx2, saltDrawRowV4 };
// The same with SSE4.1 for the second level, two lanes a vector: six draws a step, four in
// vectors and two with the scalar multiply.
#define FARBLABOR_SSE_STEP FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline

FARBLABOR_SSE_STEP __m128i multiply64(__m128i a, __m128i cLow, __m128i cSwapped)
{
    const __m128i cross = _mm_mullo_epi32(a, cSwapped);
    const __m128i high = _mm_add_epi32(cross, _mm_slli_epi64(cross, 32));
    return _mm_add_epi64(_mm_mul_epu32(a, cLow), _mm_blend_epi16(_mm_setzero_si128(), high, 0xCC));
}

FARBLABOR_SSE_STEP __m128i mixed2(__m128i z, const __m128i (&c)[4])
{
    z = _mm_xor_si128(z, _mm_srli_epi64(z, 30));
    z = multiply64(z, c[0], c[1]);
    z = _mm_xor_si128(z, _mm_srli_epi64(z, 27));
    z = multiply64(z, c[2], c[3]);
    return _mm_xor_si128(z, _mm_srli_epi64(z, 31));
}

FARBLABOR_SSE_STEP __m128i partSums(__m128i r)
{
    const __m128i parts = _mm_set1_epi64x(0x0000FFFF0000FFFFLL);
    const __m128i pairs
        = _mm_add_epi64(_mm_and_si128(r, parts), _mm_and_si128(_mm_srli_epi64(r, 16), parts));
    return _mm_add_epi64(pairs, _mm_srli_epi64(pairs, 32));
}

FARBLABOR_SSSE3_TARGET FARBLABOR_SCALAR_AS_WRITTEN void gaussDrawsSse(
    std::int16_t* change, std::uint64_t saat, std::uint64_t first, int staerke, std::size_t n)
{
    constexpr std::uint64_t c1 = 0xBF58476D1CE4E5B9ULL;
    constexpr std::uint64_t c2 = 0x94D049BB133111EBULL;
    const auto swapped = [](std::uint64_t v) { return static_cast<long long>(v << 32 | v >> 32); };
    const __m128i c[4] = { _mm_set1_epi64x(static_cast<long long>(c1 & 0xFFFFFFFF)),
        _mm_set1_epi64x(swapped(c1)), _mm_set1_epi64x(static_cast<long long>(c2 & 0xFFFFFFFF)),
        _mm_set1_epi64x(swapped(c2)) };
    const std::uint64_t z0 = saat + (first + 1) * kGolden;
    __m128i even
        = _mm_set_epi64x(static_cast<long long>(z0 + 2 * kGolden), static_cast<long long>(z0));
    __m128i odd = _mm_add_epi64(even, _mm_set1_epi64x(static_cast<long long>(kGolden)));
    const __m128i step = _mm_set1_epi64x(static_cast<long long>(6 * kGolden));
    const __m128i middle = _mm_set1_epi32(131070);
    std::uint64_t scalar = z0 + 4 * kGolden;
    constexpr std::size_t kChunk = 504;
    alignas(16) std::int32_t d[kChunk];
    std::size_t t = 0;
    while (t + 6 <= n) {
        const std::size_t count = std::min(kChunk, (n - t) / 6 * 6);
        for (std::size_t i = 0; i < count; i += 6) {
            const __m128i sums = _mm_blend_epi16(
                partSums(mixed2(even, c)), _mm_slli_epi64(partSums(mixed2(odd, c)), 32), 0xCC);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_sub_epi32(sums, middle));
            even = _mm_add_epi64(even, step);
            odd = _mm_add_epi64(odd, step);
            for (std::size_t k = 0; k < 2; ++k) {
                const std::uint64_t r = mixed(scalar + k * kGolden);
                const auto low = static_cast<std::uint32_t>(r);
                const auto high = static_cast<std::uint32_t>(r >> 32);
                d[i + 4 + k] = static_cast<std::int32_t>(
                                   (low & 0xFFFF) + (low >> 16) + (high & 0xFFFF) + (high >> 16))
                    - 131070;
            }
            scalar += 6 * kGolden;
        }
        for (std::size_t i = 0; i < count; ++i)
            change[t + i] = static_cast<std::int16_t>(staerke * d[i] / 37837);
        t += count;
    }
    gaussDraws(change + t, saat, first + t, staerke, n - t);
}
#undef FARBLABOR_SSE_STEP

#undef FARBLABOR_AVX2_STEP
#undef FARBLABOR_SCALAR_AS_WRITTEN
constexpr LevelLoops<decltype(&gaussDrawRowBaseline)> kGaussDraws
    = { gaussDrawRowBaseline, gaussDrawsSse, gaussDrawsAvx2, gaussDrawRowV4 };
#else
constexpr LevelLoops<decltype(&gaussDrawRowBaseline)> kGaussDraws = gaussDrawRow;
constexpr LevelLoops<decltype(&saltDrawRowBaseline)> kSaltDraws = saltDrawRow;
#endif

// Walks the rows of a 24-bit picture across the pool: a shared picture gets a store of its own
// with each row copied just before it changes; rowFn(row, y, scratch) then changes row y.
template <typename Scratch, typename RowFn>
void changeRows(TBitmap& picture, std::size_t scratchSize, RowFn rowFn)
{
    checkFormat(picture);
    if (picture.empty())
        return;
    const TBitmap previous = picture.detachForRewrite();
    std::uint8_t* const top = picture.scanLine(0);
    const std::uint8_t* const from = previous.empty() ? nullptr : previous.constScanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(picture.stride());
    parallelFor(
        picture.height(), 3 * static_cast<std::size_t>(picture.width()), [&](int begin, int end) {
            std::vector<Scratch> scratch(scratchSize);
            for (int y = begin; y < end; ++y) {
                std::uint8_t* row = top - y * stride;
                if (from)
                    std::memcpy(row, from - y * stride, static_cast<std::size_t>(stride));
                rowFn(row, y, scratch.data());
            }
        });
}

} // namespace

std::uint64_t zug(std::uint64_t saat, std::uint64_t k) { return mixed(saat + (k + 1) * kGolden); }

void salzUndPfeffer(int anteil, std::uint32_t saat, TBitmap& picture)
{
    const auto width = static_cast<std::size_t>(picture.width());
    const auto limit = 100U * static_cast<std::uint32_t>(anteil);
    const auto draws = kSaltDraws.pick();
    const auto pixels = saltPixelRow.pick();
    changeRows<std::uint8_t>(
        picture, 2 * width, [&](std::uint8_t* row, int y, std::uint8_t* scratch) {
            draws(scratch, scratch + width, saat, static_cast<std::uint64_t>(y) * width, limit,
                width);
            pixels(row, scratch, scratch + width, width);
        });
}

void gaussRauschen(int staerke, std::uint32_t saat, TBitmap& picture)
{
    const auto width = static_cast<std::size_t>(picture.width());
    const auto draws = kGaussDraws.pick();
    const auto pixels = gaussPixelRow.pick();
    changeRows<std::int16_t>(
        picture, 3 * width, [&](std::uint8_t* row, int y, std::int16_t* scratch) {
            draws(scratch, saat, 3 * static_cast<std::uint64_t>(y) * width, staerke, 3 * width);
            pixels(row, scratch, width);
        });
}

namespace {

const Parameter kSalz[] = {
    { "anteil", "Anteil", "Wie viel Prozent der Pixel weiß oder schwarz werden",
        ParameterKind::Integer, 0, 100, 5 },
    { "saat", "Saat", "Dieselbe Saat trifft dieselben Pixel, auf jedem Rechner",
        ParameterKind::Integer, 0, 4294967295, 1 },
};

const Parameter kGauss[] = {
    { "staerke", "Stärke", "Wie weit das Rauschen die Farbwerte verschiebt", ParameterKind::Integer,
        0, 100, 20 },
    { "saat", "Saat", "Dieselbe Saat gibt dasselbe Rauschen, auf jedem Rechner",
        ParameterKind::Integer, 0, 4294967295, 1 },
};

int intAt(const ParameterValues& values, std::size_t i)
{
    return static_cast<int>(std::get<std::int64_t>(values.at(i)));
}

std::uint32_t seedOf(const ParameterValues& values)
{
    return static_cast<std::uint32_t>(std::get<std::int64_t>(values.at(1)));
}

void checkInside(const TBitmap& before, int x, int y)
{
    if (x < 0 || y < 0 || x >= before.width() || y >= before.height())
        throw AppError("Pixel outside the picture");
}

const std::uint8_t* pixelAt(const TBitmap& before, int x, int y)
{
    return before.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * before.bytesPerPixel();
}

OperationExplanation explainSalz(const TBitmap& before, int x, int y, const ParameterValues& values)
{
    checkInside(before, x, y);
    const int anteil = intAt(values, 0);
    const std::uint64_t k = index(before, x, y);
    const std::uint64_t r = zug(seedOf(values), k);
    const std::uint8_t* p = pixelAt(before, x, y);
    // "Zug 12: (r >> 32) mod 10000 = 4711 < 500, r ungerade: weiß"
    std::string text = "Zug " + std::to_string(k)
        + ": (r >> 32) mod 10000 = " + std::to_string((r >> 32) % 10000)
        + (hits(r, anteil) ? " < " : " ≥ ") + std::to_string(100 * anteil);
    if (hits(r, anteil))
        text += (r & 1) != 0 ? ", r ungerade: weiß" : ", r gerade: schwarz";
    else
        text += ": bleibt";
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        explanation.formulas[c] = text;
        explanation.results[c] = hits(r, anteil) ? ((r & 1) != 0 ? 255 : 0) : p[kByteOf[c]];
    }
    return explanation;
}

OperationExplanation explainGauss(
    const TBitmap& before, int x, int y, const ParameterValues& values)
{
    checkInside(before, x, y);
    const int staerke = intAt(values, 0);
    const std::uint8_t* p = pixelAt(before, x, y);
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint64_t k = 3 * index(before, x, y) + c;
        const std::int32_t d = offset(zug(seedOf(values), k));
        const int value = p[kByteOf[c]];
        const std::int32_t change = staerke * d / 37837;
        // "Zug 5: d = 1234; 200 + (20·1234) / 37837 = 200 + 0"
        explanation.formulas[c] = "Zug " + std::to_string(k) + ": d = " + std::to_string(d) + "; "
            + std::to_string(value) + " + (" + std::to_string(staerke) + "·" + std::to_string(d)
            + ") / 37837 = " + std::to_string(value) + " + " + std::to_string(change);
        explanation.results[c] = begrenzen(value + change);
    }
    return explanation;
}

const Operation kNoiseOperations[] = {
    { "rauschen-salz", "Salz-und-Pfeffer-Rauschen",
        "Setzt einen Anteil der Pixel auf Weiß oder Schwarz, dieselbe Saat trifft dieselben Pixel",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, kSalz,
        [](TBitmap& picture, const ParameterValues& values) {
            salzUndPfeffer(intAt(values, 0), seedOf(values), picture);
        },
        explainSalz },
    { "rauschen-gauss", "Gaußsches Rauschen",
        "Verschiebt jeden Farbwert um ein glockenförmig verteiltes Stück, dieselbe Saat gibt "
        "dasselbe Rauschen",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, kGauss,
        [](TBitmap& picture, const ParameterValues& values) {
            gaussRauschen(intAt(values, 0), seedOf(values), picture);
        },
        explainGauss },
};

} // namespace

std::span<const Operation> noiseOperations() { return kNoiseOperations; }
