/*
 * Checks the black-and-white threshold operation against a reference that works from single
 * pixels. The reference weighs a pixel's colours into a brightness and, for the automatic
 * threshold, tries every split of the picture's brightness values. The parameterised test runs the
 * operation at each vector level and compares picture, automatic threshold and explanation with
 * it; the plain tests pin hand-calculated thresholds and the exact explanation text.
 */
#include "at_vector_level.h"
#include "image/bitmap.h"
#include "image/error.h"
#include "operation_rows.h"
#include "ops/explain.h"
#include "ops/threshold.h"
#include "test_support.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using test::pixelAt;

__extension__ typedef __int128 Wide;

// The weights add up to 256, so the shift by 8 keeps the result within 0 to 255 and a grey pixel's
// brightness is its own level: (77 + 151 + 28) · 50 >> 8 = 50.
int brightness(const test::Pixel& p) { return (77 * p.r + 151 * p.g + 28 * p.b) >> 8; }

// Otsu written out: for each t, both classes counted and summed from the pixels themselves.
int slowOtsu(const TBitmap& picture)
{
    std::vector<int> b;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            b.push_back(brightness(pixelAt(picture, x, y)));
    }
    // Stays 128 when no t leaves pixels on both sides, as in a picture of one brightness.
    int best = 128;
    double bestValue = -1;
    for (int t = 1; t <= 255; ++t) {
        Wide n0 = 0, n1 = 0, s0 = 0, s1 = 0;
        for (const int v : b) {
            (v < t ? n0 : n1) += 1;
            (v < t ? s0 : s1) += v;
        }
        // An empty class would make the divisor below zero.
        if (n0 == 0 || n1 == 0)
            continue;
        // d is n0 · n1 times the difference of the class means, so d² / (n0 · n1) grows with the
        // distance between the classes and with their balance. For the levels 0 and 255 at t = 1,
        // d = 0 · 1 - 255 · 1 = -255 and the value is 65025.
        const Wide d = s0 * n1 - s1 * n0;
        const double value = static_cast<double>(d) * static_cast<double>(d)
            / (static_cast<double>(n0) * static_cast<double>(n1));
        // Strictly greater, so that the smallest t of several equally good ones wins.
        if (value > bestValue) {
            bestValue = value;
            best = t;
        }
    }
    return best;
}

// One row with one grey pixel per level, so that the brightness values of the picture are exactly
// the given levels.
TBitmap grayPicture(const std::vector<std::uint8_t>& levels)
{
    TBitmap picture;
    picture.allocate(static_cast<int>(levels.size()), 1, PixelFormat::Bit24);
    for (std::size_t i = 0; i < levels.size(); ++i)
        test::setPixel(picture, static_cast<int>(i), 0, test::gray(levels[i]));
    return picture;
}

} // namespace

// The row as the model runs it (made 24-bit first), at the thresholds' edges and by Otsu, on
// random pictures of both formats from 1x1 to 7x5; the explanation gives the same values.
class SchwellenwertAtLevel : public test::AtVectorLevel { };

TEST_P(SchwellenwertAtLevel, MatchesTheReferenceAndItsExplanation)
{
    const Operation& row = test::operationRow("schwelle");
    EXPECT_EQ(row.control, nullptr);
    std::mt19937 random(97);
    // An integer is a fixed threshold, Named { 0 } asks for Otsu. With 0 every pixel turns white,
    // with 1 only brightness 0 stays black, with 255 only brightness 255 turns white.
    const std::vector<ParameterValue> thresholds { std::int64_t { 0 }, std::int64_t { 1 },
        std::int64_t { 128 }, std::int64_t { 255 }, Named { 0 } };
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        for (int w = 1; w <= 7; ++w) {
            for (int h = 1; h <= 5; ++h) {
                const TBitmap before = test::randomPicture(w, h, format, random);
                for (const ParameterValue& threshold : thresholds) {
                    const bool otsu = std::holds_alternative<Named>(threshold);
                    // Otsu's threshold is taken from the picture before its conversion to 24 bits,
                    // as are the brightness values compared below.
                    const int t = otsu ? slowOtsu(before)
                                       : static_cast<int>(std::get<std::int64_t>(threshold));
                    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " T "
                        + std::to_string(t) + (otsu ? " otsu" : "")
                        + (format == PixelFormat::Bit32 ? " 32" : " 24"));
                    if (otsu) {
                        EXPECT_EQ(otsuSchwelle(before), t);
                    }
                    const ParameterValues values { threshold };
                    const TBitmap after = test::runOn24(row, before, values);
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            // A brightness equal to the threshold counts as white.
                            const auto v = static_cast<std::uint8_t>(
                                brightness(pixelAt(before, x, y)) >= t ? 255 : 0);
                            ASSERT_EQ(pixelAt(after, x, y), test::gray(v)) << x << ", " << y;
                            EXPECT_EQ(row.explain(before, x, y, values).results,
                                (std::array<std::uint8_t, 3> { v, v, v }));
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SchwellenwertAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

TEST(Schwellenwert, OtsuFindsTheSmallestOfTheBestAndOtherwise128)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> levels;
        int expected;
    };
    // In the tie, the split after 0 gives d = 0 · 3 - 400 · 1 = -400 and the split before 200
    // gives d = 200 · 1 - 200 · 3 = -400; both divide 160000 by 3, so t = 1 comes first.
    const Case cases[] = {
        // Every t from 51 to 200 splits the two levels alike: the smallest is taken.
        { "two levels", { 50, 200, 200, 50, 50 }, 51 },
        // 0 | 100 100 200 and 0 100 100 | 200 are equally good.
        { "a tie of two splits", { 0, 100, 100, 200 }, 1 },
        { "one colour", { 77, 77, 77 }, 128 },
        { "one pixel", { 0 }, 128 },
        { "black and white", { 0, 255 }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TBitmap picture = grayPicture(c.levels);
        EXPECT_EQ(slowOtsu(picture), c.expected);
        EXPECT_EQ(otsuSchwelle(picture), c.expected);
    }
}

TEST(Schwellenwert, ExplainsTheBrightnessAgainstTheThreshold)
{
    TBitmap picture = grayPicture({ 50, 200 });
    // A coloured pixel shows that the three weights meet the right channels: 15400 + 1812 + 840 =
    // 18052, and 18052 >> 8 = 70.
    test::setPixel(picture, 1, 0, { 200, 12, 30, 0 });
    const Operation& row = test::operationRow("schwelle");
    EXPECT_EQ(operationText(row.explain(picture, 1, 0, { std::int64_t { 69 } }), "Schwellenwert"),
        "Pixel (1, 0) – Schwellenwert\n"
        "Rot: (77·200 + 151·12 + 28·30) >> 8 = 70 ≥ 69; Ergebnis 255\n"
        "Grün: (77·200 + 151·12 + 28·30) >> 8 = 70 ≥ 69; Ergebnis 255\n"
        "Blau: (77·200 + 151·12 + 28·30) >> 8 = 70 ≥ 69; Ergebnis 255\n");
    // The brightness values are 50 and 70, so t = 51 is the smallest that parts them, and the left
    // pixel falls below it.
    EXPECT_EQ(row.explain(picture, 0, 0, { Named { 0 } }).formulas[0],
        "(77·50 + 151·50 + 28·50) >> 8 = 50 < 51 (Otsu)");
    // Column 2 is the first one outside this picture, which is two pixels wide.
    EXPECT_THROW(row.explain(picture, 2, 0, { Named { 0 } }), AppError);
}
