/*
 * Checks salt-and-pepper and Gaussian noise against a slow reference that recomputes each pixel
 * from the seed and the pixel's index. First zug is compared with fixed outputs and with the local
 * draw, which then serves as the reference for whole pictures. The parameterised test does this at
 * each vector level, and the last tests cover repeatability, rejected input and equal bytes across
 * levels and thread counts. That equality needs every draw to depend on seed and index, not on the
 * order in which pixels are visited.
 */
#include "at_vector_level.h"
#include "image/bitmap.h"
#include "image/error.h"
#include "image/vectorlevel.h"
#include "operation_rows.h"
#include "ops/noise.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using test::pixelAt;

// SplitMix64 as its definition writes it: the state advanced k + 1 times by the golden gamma.
std::uint64_t draw(std::uint64_t seed, std::uint64_t k)
{
    // k counts from zero, so k = 0 already advances the state once. The unsigned sum wraps modulo
    // 2^64 and equals seed + (k + 1) * gamma, so a draw can also be reached from its index without
    // the ones before it.
    std::uint64_t state = seed;
    for (std::uint64_t i = 0; i <= k; ++i)
        state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint8_t clamp255(std::int64_t v)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Zero and the largest unsigned 32-bit value are the edges; 64 bits keep the latter positive.
constexpr std::int64_t kSeeds[] = { 0, 1, 4294967295 };

} // namespace

TEST(Rauschen, TheDrawsAreSplitMix64)
{
    // Known first outputs of the generator for seeds 0 and 1234567.
    EXPECT_EQ(zug(0, 0), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zug(1234567, 0), 6457827717110365317ULL);
    EXPECT_EQ(zug(1234567, 1), 3203168211198807973ULL);
    // The fixed outputs tie zug to the generator; this loop ties draw to zug, so a later mismatch
    // points to the picture code.
    for (const std::int64_t seed : kSeeds) {
        for (std::uint64_t k = 0; k < 40; ++k)
            EXPECT_EQ(zug(static_cast<std::uint64_t>(seed), k),
                draw(static_cast<std::uint64_t>(seed), k));
    }
}

// Both rows as the model runs them (made 24-bit first) against the definitions, on random
// pictures of both formats from 1x1 to 7x5, at the parameters' edges; the explanation gives the
// same values.
class RauschenAtLevel : public test::AtVectorLevel { };

TEST_P(RauschenAtLevel, BothMatchTheirDefinitionAndTheirExplanations)
{
    const Operation& salz = test::operationRow("rauschen-salz");
    const Operation& gauss = test::operationRow("rauschen-gauss");
    EXPECT_EQ(salz.control, nullptr);
    EXPECT_EQ(gauss.control, nullptr);
    std::mt19937 random(4242);
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        for (int w = 1; w <= 7; ++w) {
            for (int h = 1; h <= 5; ++h) {
                const TBitmap before = test::randomPicture(w, h, format, random);
                for (const std::int64_t seed : kSeeds) {
                    for (const std::int64_t amount : { 0, 5, 50, 100 }) {
                        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " seed "
                            + std::to_string(seed) + " amount " + std::to_string(amount)
                            + (format == PixelFormat::Bit32 ? " 32" : " 24"));
                        const ParameterValues values { amount, seed };
                        TBitmap salted = before;
                        salted.setPixelFormat(PixelFormat::Bit24);
                        salz.run(salted, values);
                        TBitmap noisy = before;
                        noisy.setPixelFormat(PixelFormat::Bit24);
                        gauss.run(noisy, values);
                        if (format == PixelFormat::Bit24) {
                            EXPECT_TRUE(test::spareBytesMarked(salted));
                            EXPECT_TRUE(test::spareBytesMarked(noisy));
                        }
                        for (int y = 0; y < h; ++y) {
                            for (int x = 0; x < w; ++x) {
                                // Index in reading order, without row padding: in a picture 7
                                // wide, pixel (2, 1) has i = 9. The same seed therefore gives
                                // another pattern at another width.
                                const auto i = static_cast<std::uint64_t>(y * w + x);
                                test::Pixel p = pixelAt(before, x, y);
                                p.fourth = 0;
                                const std::uint64_t r = draw(static_cast<std::uint64_t>(seed), i);
                                test::Pixel expected = p;
                                // The upper half of the draw decides whether the pixel is hit, its
                                // lowest bit whether it turns white or black. The remainder is 0
                                // to 9999, so amount 5 hits below 500, 0 hits nothing and 100 hits
                                // everything.
                                if (static_cast<std::int64_t>((r >> 32) % 10000) < 100 * amount)
                                    expected = test::gray(r % 2 == 1 ? 255 : 0);
                                ASSERT_EQ(pixelAt(salted, x, y), expected) << x << ", " << y;
                                const auto e = salz.explain(before, x, y, values);
                                EXPECT_EQ(e.results,
                                    (std::array<std::uint8_t, 3> {
                                        expected.r, expected.g, expected.b }));

                                std::array<std::uint8_t, 3> channels { p.r, p.g, p.b };
                                for (std::uint64_t c = 0; c < 3; ++c) {
                                    // Each channel has its own draw: pixel 9 uses draws 27, 28 and
                                    // 29.
                                    const std::uint64_t q
                                        = draw(static_cast<std::uint64_t>(seed), 3 * i + c);
                                    std::int64_t s = 0;
                                    // Four 16-bit parts add up to 0 to 262140, roughly
                                    // bell-shaped; subtracting half the maximum, 131070, centres
                                    // the sum on zero.
                                    for (int part = 0; part < 4; ++part)
                                        s += static_cast<std::int64_t>((q >> (16 * part)) & 0xFFFF);
                                    const std::int64_t d = s - 131070;
                                    // 37837 is about 65536 / sqrt(3), the standard deviation of
                                    // the sum, so amount is the noise's standard deviation in
                                    // channel steps. The division truncates toward zero: amount 50
                                    // and d = -40000 give -52, and a channel of 30 becomes -22,
                                    // clamped to 0.
                                    channels[c] = clamp255(channels[c] + amount * d / 37837);
                                }
                                ASSERT_EQ(pixelAt(noisy, x, y),
                                    (test::Pixel { channels[0], channels[1], channels[2], 0 }))
                                    << x << ", " << y;
                                EXPECT_EQ(gauss.explain(before, x, y, values).results, channels);
                            }
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, RauschenAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

TEST(Rauschen, TheSameSeedHitsTheSamePixelsAndStrengthZeroChangesNothing)
{
    std::mt19937 random(7);
    const TBitmap before = test::randomPicture(40, 30, PixelFormat::Bit24, random);
    TBitmap once = before;
    salzUndPfeffer(10, 99, once);
    EXPECT_FALSE(test::samePixels(once, before));
    // Salting the result again with the same seed hits the same pixels with the same colours, so
    // nothing changes; seed 100 must then change something.
    TBitmap twice = once;
    salzUndPfeffer(10, 99, twice);
    EXPECT_TRUE(test::samePixels(twice, once));
    salzUndPfeffer(10, 100, twice);
    EXPECT_FALSE(test::samePixels(twice, once));

    TBitmap still = before;
    gaussRauschen(0, 4294967295U, still);
    EXPECT_TRUE(test::samePixels(still, before));
    TBitmap wide;
    wide.allocate(2, 2, PixelFormat::Bit32);
    EXPECT_THROW(salzUndPfeffer(5, 1, wide), AppError);
    EXPECT_THROW(gaussRauschen(5, 1, wide), AppError);
    // Columns run from 0 to 39, so x = 40 is the first one outside.
    EXPECT_THROW(test::operationRow("rauschen-salz").explain(before, 40, 0, { 5, 1 }), AppError);
}

// What a class's screens show: a seed's noise is the same bytes at every vector level the
// processor has and for every thread count, on a picture large enough to be split.
TEST(Rauschen, TheSameSeedGivesTheSameBytesAtEveryLevelAndThreadCount)
{
    std::mt19937 random(12);
    const TBitmap before = test::randomPicture(613, 449, PixelFormat::Bit24, random);
    const auto noise = [&before](int anteil, int staerke) {
        TBitmap picture = before;
        salzUndPfeffer(anteil, 4294967295U, picture);
        gaussRauschen(staerke, 4294967295U, picture);
        return picture;
    };
    // The call returns the limit in force before, which is put back at the end so that later tests
    // are not affected.
    const VectorLevel limit = setVectorLimit(VectorLevel::Baseline);
    TBitmap expected;
    {
        const test::ThreadLimit one(1);
        expected = noise(10, 30);
    }
    for (const VectorLevel level : { VectorLevel::Baseline, VectorLevel::V2, VectorLevel::V3,
             VectorLevel::V4, VectorLevel::Vbmi }) {
        if (level > processorVectorLevel())
            continue;
        setVectorLimit(level);
        for (const int threads : { 1, 2, 3, 7 }) {
            SCOPED_TRACE(std::string(vectorLevelName(level)) + ", " + std::to_string(threads));
            const test::ThreadLimit limited(threads);
            // An EXPECT lets the loop go on after a mismatch; an ASSERT would return from the test
            // before the limit is restored.
            EXPECT_TRUE(test::samePixels(noise(10, 30), expected));
        }
    }
    setVectorLimit(limit);
}
