/*
 * Checks histogram equalisation, channel by channel, against a slow recomputation that rescans the
 * whole picture for every count. The parameterised test runs the operation from the table at each
 * vector level and compares every pixel, and the values its explanation reports, with that
 * recomputation on the untouched input. A separate test fixes the explanation's exact wording on a
 * four-pixel picture, then equalises the same picture in place and checks its end pixels, an empty
 * picture and a refused format.
 */
#include "at_vector_level.h"
#include "image/bitmap.h"
#include "image/error.h"
#include "operation_rows.h"
#include "ops/equalise.h"
#include "ops/explain.h"
#include "test_support.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using test::pixelAt;

// The definition written out for one channel value: pixels counted afresh for each.
std::uint8_t reference(const TBitmap& picture, int channel, int v)
{
    const auto value = [&](int x, int y) {
        const test::Pixel p = pixelAt(picture, x, y);
        return channel == 0 ? p.r : channel == 1 ? p.g : p.b;
    };
    // Counts the pixels whose channel value is at most upTo, by a full scan on each call.
    const auto cdf = [&](int upTo) {
        std::int64_t n = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                n += value(x, y) <= upTo ? 1 : 0;
        }
        return n;
    };
    // The search stops at the first non-zero count, so c0 is the number of pixels holding the
    // smallest value present. For reds 10, 10, 20, 30 it stops at u = 10 with c0 = 2.
    std::int64_t c0 = 0;
    for (int u = 0; u < 256 && c0 == 0; ++u)
        c0 = cdf(u);
    const std::int64_t n = std::int64_t { picture.width() } * picture.height();
    // A channel with a single value has c0 equal to n; returning v unchanged avoids a division by
    // zero below.
    if (n == c0)
        return static_cast<std::uint8_t>(v);
    // Adding half the divisor before the whole-number division rounds to nearest, with halves
    // going up: cdf 3, c0 2, n 4 gives (255 + 1) / 2 = 128.
    return static_cast<std::uint8_t>(((cdf(v) - c0) * 255 + (n - c0) / 2) / (n - c0));
}

} // namespace

// The row as the model runs it (made 24-bit first) on random pictures of both formats from 1x1
// to 7x5, with full and with few values, and on pictures of one colour; the explanation gives
// the same values.
class HistogrammausgleichAtLevel : public test::AtVectorLevel { };

TEST_P(HistogrammausgleichAtLevel, MatchesTheReferenceAndItsExplanation)
{
    const Operation& row = test::operationRow("ausgleich");
    EXPECT_EQ(row.control, nullptr);
    EXPECT_TRUE(row.parameters.empty());
    std::mt19937 random(2718);
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        for (const int range : { 256, 5, 1 }) {
            for (int w = 1; w <= 7; ++w) {
                for (int h = 1; h <= 5; ++h) {
                    TBitmap before = test::randomPicture(w, h, format, random);
                    // Range 1 sets every byte to 90 and so reaches the single-value case; range 5
                    // leaves only 100 to 104, which must spread out to 0..255.
                    test::mapPixelBytes(before,
                        [range](std::uint8_t v) { return range == 1 ? 90 : 100 + v % range; });
                    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " range "
                        + std::to_string(range) + (format == PixelFormat::Bit32 ? " 32" : " 24"));
                    const TBitmap after = test::runOn24(row, before, ParameterValues {});
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            const test::Pixel p = pixelAt(before, x, y);
                            const test::Pixel expected { reference(before, 0, p.r),
                                reference(before, 1, p.g), reference(before, 2, p.b), 0 };
                            ASSERT_EQ(pixelAt(after, x, y), expected) << x << ", " << y;
                            EXPECT_EQ(row.explain(before, x, y, {}).results,
                                (std::array<std::uint8_t, 3> {
                                    expected.r, expected.g, expected.b }));
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, HistogrammausgleichAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

TEST(Histogrammausgleich, ExplainsCdfC0AndNAndLeavesEmptyPicturesAlone)
{
    // Red 10, 10, 20, 30; green 50 throughout; blue 0, 255, 0, 255.
    TBitmap picture;
    picture.allocate(4, 1, PixelFormat::Bit24);
    const std::uint8_t reds[] = { 10, 10, 20, 30 };
    for (int x = 0; x < 4; ++x)
        test::setPixel(
            picture, x, 0, { reds[x], 50, static_cast<std::uint8_t>(x % 2 == 0 ? 0 : 255), 0 });
    EXPECT_EQ(operationText(test::operationRow("ausgleich").explain(picture, 2, 0, {}),
                  "Histogrammausgleich"),
        "Pixel (2, 0) – Histogrammausgleich\n"
        "Rot: cdf(20) = 3, c₀ = 2, N = 4: ((3 − 2)·255 + 1) / 2; Ergebnis 128\n"
        "Grün: cdf(50) = 4, c₀ = 4, N = 4: nur ein Wert, bleibt; Ergebnis 50\n"
        "Blau: cdf(0) = 2, c₀ = 2, N = 4: ((2 − 2)·255 + 1) / 2; Ergebnis 0\n");
    // This overwrites the picture, so the explanation above has to be taken first. Red 30 has cdf
    // 4, hence (2 · 255 + 1) / 2 = 255.
    ausgleich(picture);
    EXPECT_EQ(pixelAt(picture, 0, 0), (test::Pixel { 0, 50, 0, 0 }));
    EXPECT_EQ(pixelAt(picture, 3, 0), (test::Pixel { 255, 50, 255, 0 }));

    TBitmap empty;
    empty.allocate(0, 0, PixelFormat::Bit24);
    EXPECT_NO_THROW(ausgleich(empty));
    TBitmap wide;
    // Called directly, the operation rejects 32-bit pictures, which is why the test above goes
    // through runOn24.
    wide.allocate(2, 2, PixelFormat::Bit32);
    EXPECT_THROW(ausgleich(wide), AppError);
}
