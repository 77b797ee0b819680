#include "at_vector_level.h"
#include "image/bitmap.h"
#include "image/error.h"
#include "operation_rows.h"
#include "ops/edges.h"
#include "ops/explain.h"
#include "slow_neighbourhood.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using test::pixelAt;

// The root by search: the largest r with r * r <= n.
std::int64_t slowRoot(std::int64_t n)
{
    std::int64_t r = 0;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// The slow reference, from the two kernels as written.
test::Pixel reference(const TBitmap& before, int x, int y, BorderOption border)
{
    if (test::ringKept(before, x, y, border)) {
        test::Pixel p = pixelAt(before, x, y);
        p.fourth = 0;
        return p;
    }
    constexpr int kX[9] = { -1, 0, 1, -2, 0, 2, -1, 0, 1 };
    constexpr int kY[9] = { -1, -2, -1, 0, 0, 0, 1, 2, 1 };
    const auto values = test::nineValues(before, x, y, border);
    std::array<std::uint8_t, 3> result {};
    for (std::size_t c = 0; c < 3; ++c) {
        std::int64_t gx = 0;
        std::int64_t gy = 0;
        for (std::size_t i = 0; i < 9; ++i) {
            gx += kX[i] * values[c][i];
            gy += kY[i] * values[c][i];
        }
        result[c]
            = static_cast<std::uint8_t>(std::min<std::int64_t>(255, slowRoot(gx * gx + gy * gy)));
    }
    return { result[0], result[1], result[2], 0 };
}

} // namespace

TEST(Kantenstaerke, TheWholeNumberRootIsExact)
{
    for (std::uint32_t n = 0; n < 300000; ++n)
        ASSERT_EQ(ganzeWurzel(n), static_cast<std::uint32_t>(slowRoot(n))) << n;
    // Around the squares up to the largest 32-bit number, where a double root may round up.
    for (const std::uint64_t r : { 65535ULL, 65534ULL, 46341ULL, 4097ULL, 1021ULL }) {
        for (const std::int64_t d : { -1, 0, 1 }) {
            const std::uint64_t n = r * r + static_cast<std::uint64_t>(d);
            const std::uint64_t expected = d < 0 ? r - 1 : r;
            EXPECT_EQ(ganzeWurzel(static_cast<std::uint32_t>(n)), expected) << n;
        }
    }
    EXPECT_EQ(ganzeWurzel(4294967295U), 65535U);
}

// The float root the row loops take, over every gx² + gy² there is.
TEST(Kantenstaerke, TheLimitedRootIsExactForEverySumOfSquares)
{
    std::uint32_t root = 0;
    for (std::uint32_t n = 0; n <= 2 * 1020 * 1020; ++n) {
        if ((root + 1) * (root + 1) <= n)
            ++root;
        ASSERT_EQ(begrenzteWurzel(n), std::min(root, 255U)) << n;
    }
}

// The row as the model runs it (made 24-bit first), on random pictures of both formats with full
// and with small values (where the root is not clipped), every size from 1x1 to 7x5 and every
// border option; the explanation of each pixel gives the same values and its own gx and gy.
class KantenstaerkeAtLevel : public test::AtVectorLevel { };

TEST_P(KantenstaerkeAtLevel, MatchesTheReferenceAndItsExplanation)
{
    const Operation& row = test::operationRow("kantenstaerke");
    EXPECT_EQ(row.control, nullptr);
    ASSERT_EQ(row.parameters.size(), 1U);
    EXPECT_EQ(row.parameters[0].kind, ParameterKind::FilterSettings);
    std::mt19937 random(1729);
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        for (const int range : { 256, 40, 3 }) {
            for (int w = 1; w <= 7; ++w) {
                for (int h = 1; h <= 5; ++h) {
                    TBitmap before = test::randomPicture(w, h, format, random);
                    test::mapPixelBytes(before, [range](std::uint8_t v) { return v % range; });
                    for (const BorderOption border : kBorderOptions) {
                        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " "
                            + borderName(border) + " range " + std::to_string(range)
                            + (format == PixelFormat::Bit32 ? " 32" : " 24"));
                        const ParameterValues values { FilterSettings { {}, 1, border } };
                        const TBitmap after = test::runOn24(row, before, values);
                        ASSERT_EQ(after.pixelFormat(), PixelFormat::Bit24);
                        for (int y = 0; y < h; ++y) {
                            for (int x = 0; x < w; ++x) {
                                const test::Pixel expected = reference(before, x, y, border);
                                ASSERT_EQ(pixelAt(after, x, y), expected) << x << ", " << y;
                                EXPECT_EQ(row.explain(before, x, y, values).results,
                                    (std::array<std::uint8_t, 3> {
                                        expected.r, expected.g, expected.b }));
                            }
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, KantenstaerkeAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

TEST(Kantenstaerke, ExplainsGxGyAndTheRoot)
{
    // Red rises to the right by 10 a column, green falls downwards by 1 a row, blue is 200 on
    // the right column only.
    TBitmap picture;
    picture.allocate(3, 3, PixelFormat::Bit24);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            test::setPixel(picture, x, y,
                { static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(9 - y),
                    static_cast<std::uint8_t>(x == 2 ? 200 : 0), 0 });
    }
    const ParameterValues ignoring { FilterSettings { {}, 1, BorderOption::Ignorieren } };
    EXPECT_EQ(operationText(test::operationRow("kantenstaerke").explain(picture, 1, 1, ignoring),
                  "Kantenstärke (Sobel)"),
        "Pixel (1, 1) – Kantenstärke (Sobel)\n"
        "Rot: gx = 80, gy = 0; √(6400 + 0) = √6400 = 80 Rest 0; Ergebnis 80\n"
        "Grün: gx = 0, gy = -8; √(0 + 64) = √64 = 8 Rest 0; Ergebnis 8\n"
        "Blau: gx = 800, gy = 0; √(640000 + 0) = √640000 = 800 Rest 0 (höchstens 255); "
        "Ergebnis 255\n");
    const EdgeExplanation e = explainEdges(picture, 1, 1, BorderOption::Erweitern);
    EXPECT_EQ(e.channels[1].gy, -8);
    EXPECT_EQ(e.channels[2].root, 800);
    EXPECT_TRUE(explainEdges(picture, 2, 1, BorderOption::Ignorieren).unchanged);
    EXPECT_THROW(explainEdges(picture, 0, 3, BorderOption::Spiegeln), AppError);
    TBitmap wide;
    wide.allocate(2, 2, PixelFormat::Bit32);
    EXPECT_THROW(kantenstaerke(BorderOption::Spiegeln, wide), AppError);
}

// Every gradient the strength can meet up to ±300 in each direction (gx and gy always have the
// same parity: their sum is twice a sum of values), each at the centre of a 3x3 block of its own
// in a long row of blocks, so that the row loops of each level compute every root there is.
class KantenstaerkeRootsAtLevel : public test::AtVectorLevel { };

TEST_P(KantenstaerkeRootsAtLevel, AreExactForEveryGradient)
{
    struct Gradient {
        int gx;
        int gy;
    };
    std::vector<Gradient> gradients;
    for (int a = 0; a <= 300; ++a) {
        for (int b = a % 2; b <= 300; b += 2)
            gradients.push_back(
                { gradients.size() % 3 == 1 ? -a : a, gradients.size() % 4 == 2 ? -b : b });
    }
    const int blocks = static_cast<int>((gradients.size() + 2) / 3);
    TBitmap picture = test::marked(3 * blocks, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3 * blocks; ++x)
            test::setPixel(picture, x, y, test::gray(0));
    }
    // With v8 = 1 for odd gradients, gx = 2 (v5 - v3) + v8 and gy = 2 (v7 - v1) + v8.
    const auto setValue = [&picture](int x, int y, std::size_t channel, int value) {
        std::uint8_t* p = picture.scanLine(y) + 3 * x + (2 - static_cast<int>(channel));
        *p = static_cast<std::uint8_t>(value);
    };
    for (std::size_t i = 0; i < gradients.size(); ++i) {
        const int left = 3 * static_cast<int>(i / 3);
        const std::size_t channel = i % 3;
        const Gradient g = gradients[i];
        const int odd = (g.gx % 2 + 2) % 2;
        setValue(left + 2, 2, channel, odd);
        const int hx = (g.gx - odd) / 2;
        const int hy = (g.gy - odd) / 2;
        setValue(hx >= 0 ? left + 2 : left, 1, channel, std::abs(hx));
        setValue(left + 1, hy >= 0 ? 2 : 0, channel, std::abs(hy));
    }
    kantenstaerke(BorderOption::Erweitern, picture);
    for (std::size_t i = 0; i < gradients.size(); ++i) {
        const Gradient g = gradients[i];
        const std::int64_t expected
            = std::min<std::int64_t>(255, slowRoot(g.gx * g.gx + g.gy * g.gy));
        const std::uint8_t* p = picture.constScanLine(1) + 3 * (3 * static_cast<int>(i / 3) + 1)
            + (2 - static_cast<int>(i % 3));
        ASSERT_EQ(*p, expected) << "gx " << g.gx << ", gy " << g.gy;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, KantenstaerkeRootsAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);
