/*
 * Computes a Sobel edge strength for each colour channel and also spells out the arithmetic for a
 * single pixel. The picture pass goes from runEdges through kantenstaerke into
 * neighbourhood::rewrite, which receives a table of row loops and a function for one 3x3
 * neighbourhood. The explanation goes from explainRow through explainEdges to edgeFormula and
 * leaves the picture unchanged. Both paths share the meaning of gx and gy and the limit of 255, so
 * a change to the kernel has to be made in gradient, strengthBytes and both vector loops alike, or
 * the explained numbers part from the pixels.
 */
#include "ops/edges.h"

#include "image/error.h"
#include "ops/neighbourhood.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace {

// Each component lies within ±1020 (weights 1 + 2 + 1 times 255). A square reaches 1040400, too
// much for 16 bits, hence the 32-bit fields.
struct Gradient {
    std::int32_t gx = 0;
    std::int32_t gy = 0;
};

// Indices run in row order from the top-left, 0 1 2 / 3 4 5 / 6 7 8; the centre, index 4, has
// weight 0 and is not read. With a left column of 0 and a right column of 10, gx = 10 + 20 + 10 =
// 40, and gy = 10 - 10 = 0 when the middle column is uniform.
Gradient gradient(const std::array<std::uint8_t, 9>& v)
{
    const auto at = [&v](std::size_t i) { return static_cast<std::int32_t>(v[i]); };
    return { at(2) + 2 * at(5) + at(8) - at(0) - 2 * at(3) - at(6),
        at(6) + 2 * at(7) + at(8) - at(0) - 2 * at(1) - at(2) };
}

std::uint8_t strength(const std::array<std::uint8_t, 9>& values)
{
    const Gradient g = gradient(values);
    // The sum is at most 2080800, so the signed products cannot overflow and the conversion to
    // unsigned keeps the value.
    return begrenzteWurzel(static_cast<std::uint32_t>(g.gx * g.gx + g.gy * g.gy));
}

// The strength at each byte of a row (neighbourhood::InnerRow), in 16-bit lanes that the compiler
// makes whole vectors of: gx and gy lie within ±1020, and where either reaches 255 the root does
// too, so the sum of squares is needed only up to 255², limited to 65535 above it. The
// root in floats (begrenzteWurzel; this file is compiled without errno for the root, which a root
// of a number from 0 on never sets).
[[gnu::always_inline]] inline void strengthBytes(std::uint8_t* out, const std::uint8_t* above,
    const std::uint8_t* at, const std::uint8_t* below, std::size_t n)
{
    // An offset of 3 bytes reaches the same channel of the neighbouring pixel. Each input row must
    // therefore be readable from byte -3 to byte n + 2, and out must not be one of them: the step
    // for i + 3 still needs byte i as it was.
    for (std::size_t i = 0; i < n; ++i) {
        const auto value = [i](const std::uint8_t* row, std::ptrdiff_t dx) {
            return static_cast<std::int16_t>(row[static_cast<std::ptrdiff_t>(i) + dx]);
        };
        const auto gx = static_cast<std::int16_t>(value(above, 3) + 2 * value(at, 3)
            + value(below, 3) - value(above, -3) - 2 * value(at, -3) - value(below, -3));
        const auto gy = static_cast<std::int16_t>(value(below, -3) + 2 * value(below, 0)
            + value(below, 3) - value(above, -3) - 2 * value(above, 0) - value(above, 3));
        // |g| from 255 on counts as 255, whose square alone makes the root 255; the sum is
        // limited to 65535 without leaving 16 bits.
        const auto cx = static_cast<std::uint16_t>(std::min<std::int16_t>(
            std::max<std::int16_t>(gx, static_cast<std::int16_t>(-gx)), 255));
        const auto cy = static_cast<std::uint16_t>(std::min<std::int16_t>(
            std::max<std::int16_t>(gy, static_cast<std::int16_t>(-gy)), 255));
        const auto sx = static_cast<std::uint16_t>(cx * cx);
        const auto sy = static_cast<std::uint16_t>(cy * cy);
        // A saturating addition written with min: for cx = 255 and cy = 100, sx = 65025 is cut to
        // 65535 - 10000 = 55535 and the sum is 65535, whose root still truncates to 255.
        const auto squares = static_cast<std::uint16_t>(
            std::min<std::uint16_t>(sx, static_cast<std::uint16_t>(65535 - sy)) + sy);
        out[i] = begrenzteWurzel(squares);
    }
}

FARBLABOR_AT_LEVELS(strengthRow, strengthBytes,
    (std::uint8_t * out, const std::uint8_t* above, const std::uint8_t* at,
        const std::uint8_t* below, std::size_t n),
    (out, above, at, below, n))

#ifdef FARBLABOR_X86
// The strength with AVX2, 16 bytes a step in 16-bit lanes as above, the roots as begrenzteWurzel
// takes them, eight at a time.
FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline __m256i roots(__m256i s)
{
    // The conversion must truncate, not round: the root of 1744 is about 41.76 and has to give 41,
    // as in the scalar loop.
    return _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(s)));
}

// 16 bytes from p as 16-bit lanes.
FARBLABOR_AVX2_TARGET __attribute__((always_inline)) static inline __m256i widened(
    const std::uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

FARBLABOR_AVX2_TARGET void strengthRowAvx2(std::uint8_t* out, const std::uint8_t* above,
    const std::uint8_t* at, const std::uint8_t* below, std::size_t n)
{
    const __m256i limit = _mm256_set1_epi16(255);
    std::size_t i = 0;
    // The furthest load, from i + 3, ends at byte i + 18, which is at most n + 2, so the vector
    // step reads no further than the scalar loop does.
    for (; i + 16 <= n; i += 16) {
        const __m256i aboveLeft = widened(above + i - 3);
        const __m256i aboveRight = widened(above + i + 3);
        const __m256i belowLeft = widened(below + i - 3);
        const __m256i belowRight = widened(below + i + 3);
        const __m256i gx
            = _mm256_add_epi16(_mm256_add_epi16(_mm256_sub_epi16(aboveRight, aboveLeft),
                                   _mm256_sub_epi16(belowRight, belowLeft)),
                _mm256_slli_epi16(_mm256_sub_epi16(widened(at + i + 3), widened(at + i - 3)), 1));
        const __m256i gy = _mm256_add_epi16(_mm256_add_epi16(_mm256_sub_epi16(belowLeft, aboveLeft),
                                                _mm256_sub_epi16(belowRight, aboveRight)),
            _mm256_slli_epi16(_mm256_sub_epi16(widened(below + i), widened(above + i)), 1));
        const __m256i cx = _mm256_min_epu16(_mm256_abs_epi16(gx), limit);
        const __m256i cy = _mm256_min_epu16(_mm256_abs_epi16(gy), limit);
        // 255 * 255 = 65025 fits an unsigned 16-bit lane, so the low half of the product is the
        // whole product; the unsigned saturating add then stops at 65535 instead of wrapping.
        const __m256i squares
            = _mm256_adds_epu16(_mm256_mullo_epi16(cx, cx), _mm256_mullo_epi16(cy, cy));
        // The squares are widened without sign, since values from 32768 on would otherwise turn
        // negative before the root.
        const __m256i low = roots(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(squares)));
        const __m256i high = roots(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(squares, 1)));
        // Packing works within 128-bit halves; the permute puts the 16 roots in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
        // Packing words with itself leaves the 8-byte groups as A A B B; the permute makes them A
        // B A B, so the low half holds the 16 results in order. No root exceeds 255, so packing
        // clips nothing.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
    }
    // The fewer than 16 bytes left over go through the scalar loop, which gives the same values,
    // so the place where the loops meet does not show.
    strengthBytes(out + i, above + i, at + i, below + i, n - i);
}

// The same with SSE4.1, 8 bytes a step.
FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline __m128i roots(__m128i s)
{
    return _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(s)));
}

FARBLABOR_SSSE3_TARGET __attribute__((always_inline)) static inline __m128i widened8(
    const std::uint8_t* p)
{
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

FARBLABOR_SSSE3_TARGET void strengthRowSse(std::uint8_t* out, const std::uint8_t* above,
    const std::uint8_t* at, const std::uint8_t* below, std::size_t n)
{
    const __m128i limit = _mm_set1_epi16(255);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i aboveLeft = widened8(above + i - 3);
        const __m128i aboveRight = widened8(above + i + 3);
        const __m128i belowLeft = widened8(below + i - 3);
        const __m128i belowRight = widened8(below + i + 3);
        const __m128i gx = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(aboveRight, aboveLeft),
                                             _mm_sub_epi16(belowRight, belowLeft)),
            _mm_slli_epi16(_mm_sub_epi16(widened8(at + i + 3), widened8(at + i - 3)), 1));
        const __m128i gy = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(belowLeft, aboveLeft),
                                             _mm_sub_epi16(belowRight, aboveRight)),
            _mm_slli_epi16(_mm_sub_epi16(widened8(below + i), widened8(above + i)), 1));
        const __m128i cx = _mm_min_epu16(_mm_abs_epi16(gx), limit);
        const __m128i cy = _mm_min_epu16(_mm_abs_epi16(gy), limit);
        const __m128i squares = _mm_adds_epu16(_mm_mullo_epi16(cx, cx), _mm_mullo_epi16(cy, cy));
        const __m128i low = roots(_mm_cvtepu16_epi32(squares));
        const __m128i high = roots(_mm_cvtepu16_epi32(_mm_srli_si128(squares, 8)));
        const __m128i words = _mm_packus_epi32(low, high);
        // One 128-bit register has no halves to reorder, so the low 8 bytes are already in order
        // and only they are stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    strengthBytes(out + i, above + i, at + i, below + i, n - i);
}

// AVX-512 takes the AVX2 loop: the compiler's own loop there is no faster than it.
constexpr LevelLoops<neighbourhood::InnerRow> kStrengthRows
    = { strengthRowBaseline, strengthRowSse, strengthRowAvx2, strengthRowAvx2 };
#else
constexpr LevelLoops<neighbourhood::InnerRow> kStrengthRows = strengthRow;
#endif

} // namespace

std::uint32_t ganzeWurzel(std::uint32_t n)
{
    // The double root of a 32-bit number is off by at most one; the two steps mend that.
    auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    // 64-bit products are needed here: for n = 4294967295 the root is 65535, and the test of
    // 65536² would wrap to 0 in 32 bits and keep the second loop going.
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    return static_cast<std::uint32_t>(root);
}

void kantenstaerke(BorderOption border, TBitmap& picture)
{
    // The row loops and strength must agree on every neighbourhood; both end in the root truncated
    // and limited to 255.
    neighbourhood::rewrite(border, picture, kStrengthRows, strength);
}

EdgeExplanation explainEdges(const TBitmap& picture, int x, int y, BorderOption border)
{
    EdgeExplanation explanation;
    explanation.x = x;
    explanation.y = y;
    // A kept pixel returns early with only its results filled in; gx, gy, squares and root stay 0,
    // so callers have to check unchanged before showing them.
    if (const auto kept = neighbourhood::keptValues(picture, x, y, border)) {
        explanation.unchanged = true;
        for (std::size_t c = 0; c < 3; ++c)
            explanation.channels[c].result = (*kept)[c];
        return explanation;
    }
    const auto values = neighbourhood::valuesAt(picture, x, y, border);
    for (std::size_t c = 0; c < 3; ++c) {
        EdgeChannel& channel = explanation.channels[c];
        channel.values = values[c];
        const Gradient g = gradient(channel.values);
        channel.gx = g.gx;
        channel.gy = g.gy;
        channel.squares = g.gx * g.gx + g.gy * g.gy;
        // The full root is kept here, up to 1442, because the formula shows it with its remainder;
        // only result is limited to 255.
        channel.root
            = static_cast<std::int32_t>(ganzeWurzel(static_cast<std::uint32_t>(channel.squares)));
        channel.result = static_cast<std::uint8_t>(std::min(channel.root, 255));
    }
    return explanation;
}

namespace {

// "gx = 12, gy = -40; √(144 + 1600) = √1744 = 41 Rest 63", with " (höchstens 255)" where the
// root is larger than a channel holds.
std::string edgeFormula(const EdgeChannel& channel)
{
    // As the root is rounded down, the remainder lies between 0 and twice the root: for 1744 it is
    // 1744 - 41² = 63.
    const std::int32_t rest = channel.squares - channel.root * channel.root;
    std::string text = "gx = " + std::to_string(channel.gx) + ", gy = " + std::to_string(channel.gy)
        + "; √(" + std::to_string(channel.gx * channel.gx) + " + "
        + std::to_string(channel.gy * channel.gy) + ") = √" + std::to_string(channel.squares)
        + " = " + std::to_string(channel.root) + " Rest " + std::to_string(rest);
    // For gx = 300 and gy = 0 the text shows the root 300 with this addition, while the channel's
    // result is 255.
    if (channel.root > 255)
        text += " (höchstens 255)";
    return text;
}

// The border option is taken from the values by the same borderOf as in explainRow, so equal
// parameters explain the pixel as this run computes it.
void runEdges(TBitmap& picture, const ParameterValues& values)
{
    kantenstaerke(neighbourhood::borderOf(values), picture);
}

OperationExplanation explainRow(const TBitmap& before, int x, int y, const ParameterValues& values)
{
    const EdgeExplanation edges = explainEdges(before, x, y, neighbourhood::borderOf(values));
    OperationExplanation explanation;
    // The operation moves no pixels, so the source position equals the target position.
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        explanation.results[c] = edges.channels[c].result;
        explanation.formulas[c]
            = edges.unchanged ? "bleibt (Rand, Ignorieren)" : edgeFormula(edges.channels[c]);
    }
    return explanation;
}

const Operation kEdgeOperations[] = {
    { "kantenstaerke", "Kantenstärke (Sobel)",
        "Wurzel aus gx² + gy² nach Sobel, höchstens 255: Kanten jeder Richtung werden hell",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, neighbourhood::kBorderOnly, runEdges,
        explainRow },
};

} // namespace

// The span refers to an array with static lifetime, so it stays valid after the return.
std::span<const Operation> edgeOperations() { return kEdgeOperations; }
