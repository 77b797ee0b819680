#include "at_vector_level.h"
#include "image/bitmap.h"
#include "ops/filter.h"
#include "ops/presets.h"
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace test;

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The filter at each vector level it has loops for: plain C++, SSE4.1 from V2, AVX2 from V3,
// AVX-512 from V4.
class FilterAtLevel : public AtVectorLevel { };

// The same, for tests of the vector loops alone.
class VectorFilterAtLevel : public FilterAtLevel { };

INSTANTIATE_TEST_SUITE_P(Level, FilterAtLevel, everyVectorLevel(), vectorLevelTestName);
INSTANTIATE_TEST_SUITE_P(Level, VectorFilterAtLevel,
    testing::Values(VectorLevel::V2, VectorLevel::V3, VectorLevel::V4, VectorLevel::Vbmi),
    vectorLevelTestName);

// Every stored byte, spare bytes included, row 0 first.
std::vector<std::uint8_t> bytesOf(const TBitmap& picture)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.constScanLine(y);
        bytes.insert(bytes.end(), row, row + picture.stride());
    }
    return bytes;
}

// A gray picture from its values, row 0 first.
TBitmap grayPicture(int width, int height, const std::vector<int>& values)
{
    TBitmap picture;
    picture.allocate(width, height, PixelFormat::Bit24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                row[3 * x + c]
                    = static_cast<std::uint8_t>(values[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return picture;
}

// The gray values of a picture whose channels are equal; -1 marks a pixel that is not gray.
std::vector<int> grayValues(const TBitmap& picture)
{
    std::vector<int> values;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* p = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x, p += 3)
            values.push_back(p[0] == p[1] && p[1] == p[2] ? p[0] : -1);
    }
    return values;
}

// The filter as defined: the bordered picture looked up pixel by pixel, each sum taken in 64
// bits and reduced to 32 bits afterwards, C++ division, then the clamp.
std::vector<std::uint8_t> reference(
    const TBitmap& picture, BorderOption option, const Kernel& k, std::uint16_t factor)
{
    const int w = picture.width();
    const int h = picture.height();
    const auto source = [&](int x, int y, int c) { return picture.constScanLine(y)[3 * x + c]; };
    // Pixel (u, v) of the picture with a one-pixel ring around it.
    const auto bordered = [&](int u, int v, int c) {
        if (option != BorderOption::Spiegeln)
            return source(std::clamp(u - 1, 0, w - 1), std::clamp(v - 1, 0, h - 1), c);
        const bool ringColumn = u == 0 || u == w + 1;
        const bool ringRow = v == 0 || v == h + 1;
        if (ringColumn && ringRow)
            return source(u == 0 ? 0 : w - 1, v == 0 ? 0 : h - 1, c);
        const int x = u == 0 ? w - 1 : u == w + 1 ? 0 : u - 1;
        const int y = v == 0 ? h - 1 : v == h + 1 ? 0 : v - 1;
        return source(x, y, c);
    };
    std::vector<std::uint8_t> result = bytesOf(picture);
    const std::size_t stride = picture.stride();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (option == BorderOption::Ignorieren
                && (x == 0 || y == 0 || x == w - 1 || y == h - 1))
                continue;
            for (int c = 0; c < 3; ++c) {
                std::int64_t sum = 0;
                for (int dy = 0; dy < 3; ++dy) {
                    for (int dx = 0; dx < 3; ++dx)
                        sum += std::int64_t { k[static_cast<std::size_t>(3 * dy + dx)] }
                            * bordered(x + dx, y + dy, c);
                }
                const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
                const std::int32_t quotient = wrapped / std::int32_t { factor };
                result[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(3 * x + c)]
                    = static_cast<std::uint8_t>(std::clamp(quotient, 0, 255));
            }
        }
    }
    return result;
}

// Empty when equal, else where the first difference lies.
std::string firstDifference(const std::vector<std::uint8_t>& actual,
    const std::vector<std::uint8_t>& expected, std::size_t stride)
{
    if (actual.size() != expected.size())
        return "size differs";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            std::ostringstream out;
            out << "row " << i / stride << " byte " << i % stride << ": " << int { actual[i] }
                << " instead of " << int { expected[i] };
            return out.str();
        }
    }
    return {};
}

std::string describe(const Kernel& k, std::uint16_t factor)
{
    std::ostringstream out;
    out << "kernel";
    for (const auto v : k)
        out << ' ' << v;
    out << " factor " << factor;
    return out.str();
}

struct Filter {
    const char* name;
    BorderOption option;
    void (*run)(Kernel, std::uint16_t, TBitmap&);
};

const Filter kFilters[] = {
    { "Spiegeln", BorderOption::Spiegeln, filternSpiegeln },
    { "Erweitern", BorderOption::Erweitern, filternErweitern },
    { "Ignorieren", BorderOption::Ignorieren, filternIgnorieren },
};

struct Setting {
    Kernel kernel;
    std::uint16_t factor;
};

// Kernels whose sums fit in 16 bits and kernels that need every bit of the 32-bit products,
// including both sides of the 16-bit limit, each with factors that test the exact division.
std::vector<Setting> settings(std::mt19937& random)
{
    std::vector<Setting> result;
    for (const auto& preset : vorgaben) {
        Kernel k;
        std::copy(preset.werte.begin(), preset.werte.begin() + 9, k.begin());
        result.push_back({ k, static_cast<std::uint16_t>(preset.werte[9]) });
    }
    const std::vector<Kernel> fixed = {
        { 0, 0, 0, 0, 16777216, 0, 0, 0, 0 },
        { 0, 0, 0, 0, 128, 0, 0, 0, 0 }, // 128 * 255 still fits in int16
        { 0, 0, 0, 0, 129, 0, 0, 0, 0 }, // 129 * 255 does not
        { -128, 0, 0, 0, 0, 0, 0, 0, 127 },
        { 0, -129, 0, 0, 1, 0, 0, 0, 0 },
        { 5, -3, 0, 7, 1, 0, 0, -2, 9 },
        { kMin, kMax, kMin, kMax, kMin, kMax, kMin, kMax, kMin },
        { kMax, 1, 0, -1, kMax, 16777216, kMin, 3, -65536 },
        // Low halves of -32768 and +32768 in the last coefficient beside high halves, and pairs
        // of coefficients whose low halves are both 0.
        { 0, 0, 0, 0, 16777216, 0, 0, 0, -32768 },
        { 65536, -131072, 0, 0, 3, 0, 0, 0, 32768 },
    };
    const std::uint16_t factors[] = { 1, 2, 3, 7, 9, 16, 255, 65535 };
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_int_distribution<std::int32_t> any(kMin, kMax);
    std::uniform_int_distribution<int> small(-40, 40);
    std::uniform_int_distribution<int> anyFactor(1, 65535);
    for (std::size_t i = 0; i < fixed.size(); ++i)
        result.push_back({ fixed[i], factors[i % std::size(factors)] });
    // Small kernels, kernels whose sums leave 16 bits without wrapping, and huge ones.
    std::uniform_int_distribution<int> medium(-300, 300);
    for (int i = 0; i < 30; ++i) {
        Kernel k;
        for (auto& v : k) {
            const std::int32_t huge[]
                = { 0, 1, -1, 16777216, kMin, kMax, any(random), small(random) };
            v = i % 3 == 0 ? small(random) / 3 : i % 3 == 1 ? medium(random) : huge[pick(random)];
        }
        const std::uint16_t factor = i % 2 == 1
            ? static_cast<std::uint16_t>(anyFactor(random))
            : factors[static_cast<std::size_t>(i / 2) % std::size(factors)];
        result.push_back({ k, factor });
    }
    return result;
}

// Runs one filter at the vector level in use, on one thread and on all as asked, on a picture of
// its own and on one that shares its pixels, and compares every byte with the reference. The
// bitmap shared with must keep its pixels.
void expectLikeReference(const Filter& filter, const Setting& setting, const TBitmap& original,
    std::initializer_list<int> threadLimits)
{
    SCOPED_TRACE(testing::Message()
        << filter.name << ' ' << original.width() << 'x' << original.height() << ' '
        << describe(setting.kernel, setting.factor));
    const auto expected = reference(original, filter.option, setting.kernel, setting.factor);
    const auto before = bytesOf(original);
    for (const int threads : threadLimits) {
        const ThreadLimit limit(threads);
        for (const bool shared : { false, true }) {
            SCOPED_TRACE(testing::Message() << (threads == 1 ? "one thread" : "all threads")
                                            << (shared ? ", shared" : ", alone"));
            TBitmap picture;
            picture.allocate(original.width(), original.height(), PixelFormat::Bit24);
            for (int y = 0; y < original.height(); ++y)
                std::copy_n(original.constScanLine(y), original.stride(), picture.scanLine(y));
            TBitmap other;
            if (shared)
                other = picture;
            filter.run(setting.kernel, setting.factor, picture);
            EXPECT_EQ(picture.width(), original.width());
            EXPECT_EQ(picture.height(), original.height());
            EXPECT_EQ(picture.pixelFormat(), PixelFormat::Bit24);
            EXPECT_EQ(firstDifference(bytesOf(picture), expected, original.stride()), "");
            if (shared) {
                EXPECT_EQ(firstDifference(bytesOf(other), before, original.stride()), "")
                    << "shared copy";
            }
        }
    }
}

TEST_P(FilterAtLevel, MatchesReferenceOnRandomPictures)
{
    std::mt19937 random(20261215);
    const auto all = settings(random);
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= 7; ++w) {
        for (int h = 1; h <= 5; ++h)
            sizes.emplace_back(w, h);
    }
    // Rows for each loop width and its tail. Widths 5 to 7 give 9 to 15 interior bytes: one
    // 8-byte step and no 16-byte one, so every level above the baseline falls to its narrowest
    // loop. 30 bytes fill a 16-byte step but no 32-byte one, 33 and 54 a 32-byte step but no
    // 64-byte one, 48 whole 16-byte steps, 195 several 64-byte steps with a tail.
    for (const int w : { 12, 13, 18, 20 })
        sizes.emplace_back(w, 4);
    sizes.emplace_back(67, 9);
    for (const auto& [w, h] : sizes) {
        const TBitmap original = randomPicture(w, h, PixelFormat::Bit24, random);
        for (const auto& filter : kFilters) {
            for (const auto& setting : all)
                expectLikeReference(filter, setting, original, { 1, 0 });
        }
    }
}

TEST_P(FilterAtLevel, MatchesReferenceWhenRowsAreSplitAcrossThreads)
{
    // Large enough for the thread pool to take part; row ranges then meet inside the picture.
    std::mt19937 random(4);
    const TBitmap original = randomPicture(301, 600, PixelFormat::Bit24, random);
    const Setting hipass { { -1, -1, -1, -1, 9, -1, -1, -1, -1 }, 1 };
    const Setting wide { { 3, kMax, -7, 16777216, 1, 0, kMin, 2, 5 }, 3 };
    for (const auto& filter : kFilters) {
        for (const auto& setting : { hipass, wide })
            expectLikeReference(filter, setting, original, { 0 });
    }
}

TEST_P(VectorFilterAtLevel, DividesExactlyByEveryKindOfFactor)
{
    // Each row differs from the one above by its own index, so down the columns the "above"
    // and "own" weights meet every pair of byte values and the sums cover their whole range.
    constexpr int w = 256;
    constexpr int h = 257;
    std::vector<int> values;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            values.push_back((x + y * (y + 1) / 2) % 256);
    }
    const TBitmap original = grayPicture(w, h, values);
    std::vector<std::uint16_t> factors;
    for (int f = 1; f <= 130; ++f)
        factors.push_back(static_cast<std::uint16_t>(f));
    for (int bit = 8; bit <= 15; ++bit) {
        for (const int delta : { -1, 0, 1 })
            factors.push_back(static_cast<std::uint16_t>((1 << bit) + delta));
    }
    for (const int f : { 243, 729, 2187, 6561, 19683, 59049, 1000, 10007, 32767, 65521, 65535 })
        factors.push_back(static_cast<std::uint16_t>(f));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyFactor(131, 65535);
    for (int i = 0; i < 40; ++i)
        factors.push_back(static_cast<std::uint16_t>(anyFactor(random)));

    const Kernel kernels[] = {
        { 0, 127, 0, 0, 1, 0, 0, 0, 0 }, // sums 0 .. 32640 in 16-bit lanes
        { 0, -128, 0, 0, 1, 0, 0, 0, 0 },
        { 0, 128, 0, 0, 1, 0, 0, 0, 0 }, // 16-bit lanes without the byte multiply-add
        { 0, 65536, 0, 0, -1, 0, 0, 0, 0 }, // quotients just below whole numbers
        { 0, 257, 0, 0, 1, 0, 0, 0, 0 },
    };
    // The plain loop divides with the language's own division.
    for (const auto& kernel : kernels) {
        std::vector<std::int32_t> sums;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int own = values[static_cast<std::size_t>(y * w + x)];
                const int above = values[static_cast<std::size_t>(std::max(y - 1, 0) * w + x)];
                sums.push_back(kernel[1] * above + kernel[4] * own);
            }
        }
        for (const std::uint16_t factor : factors) {
            TBitmap picture = original;
            filternErweitern(kernel, factor, picture);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* row = picture.constScanLine(y);
                for (int x = 0; x < w; ++x) {
                    const std::int32_t sum = sums[static_cast<std::size_t>(y * w + x)];
                    const int expected = std::clamp(sum / factor, 0, 255);
                    if (row[3 * x] != expected) {
                        FAIL() << describe(kernel, factor) << ": sum " << sum << " gives "
                               << int { row[3 * x] } << " instead of " << expected;
                    }
                }
            }
        }
    }
}

TEST(Filter, WorkedExamplesTellTheBorderOptionsApart)
{
    const std::vector<int> nine = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const Kernel above = { 0, 1, 0, 0, 0, 0, 0, 0, 0 };
    const Kernel upperLeft = { 1, 0, 0, 0, 0, 0, 0, 0, 0 };
    const Kernel left = { 0, 0, 0, 1, 0, 0, 0, 0, 0 };
    const Kernel hipass = { -1, -1, -1, -1, 9, -1, -1, -1, -1 };
    const Kernel wrap = { 0, 0, 0, 0, 16777216, 0, 0, 0, 0 };
    const Kernel ones = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    struct Case {
        const char* name;
        int width;
        int height;
        std::vector<int> values;
        Kernel kernel;
        std::uint16_t factor;
        BorderOption option;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "above, Spiegeln", 3, 3, nine, above, 1, BorderOption::Spiegeln,
            { 7, 8, 9, 1, 2, 3, 4, 5, 6 } },
        { "above, Erweitern", 3, 3, nine, above, 1, BorderOption::Erweitern,
            { 1, 2, 3, 1, 2, 3, 4, 5, 6 } },
        { "above, Ignorieren", 3, 3, nine, above, 1, BorderOption::Ignorieren,
            { 1, 2, 3, 4, 2, 6, 7, 8, 9 } },
        { "upper left, Spiegeln", 3, 3, nine, upperLeft, 1, BorderOption::Spiegeln,
            { 1, 7, 8, 3, 1, 2, 6, 4, 5 } },
        { "upper left, Erweitern", 3, 3, nine, upperLeft, 1, BorderOption::Erweitern,
            { 1, 1, 2, 1, 1, 2, 4, 4, 5 } },
        { "left, Spiegeln", 3, 3, nine, left, 1, BorderOption::Spiegeln,
            { 3, 1, 2, 6, 4, 5, 9, 7, 8 } },
        { "left, Erweitern", 3, 3, nine, left, 1, BorderOption::Erweitern,
            { 1, 1, 2, 4, 4, 5, 7, 7, 8 } },
        { "2x2 hipass, Erweitern", 2, 2, { 10, 20, 30, 40 }, hipass, 1, BorderOption::Erweitern,
            { 0, 0, 60, 130 } },
        { "2x2 hipass, Spiegeln", 2, 2, { 10, 20, 30, 40 }, hipass, 1, BorderOption::Spiegeln,
            { 0, 0, 80, 190 } },
        { "2x2 hipass, Ignorieren", 2, 2, { 10, 20, 30, 40 }, hipass, 1, BorderOption::Ignorieren,
            { 10, 20, 30, 40 } },
        { "1x1 sum of the kernel", 1, 1, { 10 }, ones, 4, BorderOption::Spiegeln, { 22 } },
        { "1x1, Ignorieren", 1, 1, { 10 }, ones, 4, BorderOption::Ignorieren, { 10 } },
        // 255 * 16777216 wraps to -16777216.
        { "wrap-around", 5, 1, { 0, 1, 127, 128, 255 }, wrap, 1, BorderOption::Erweitern,
            { 0, 255, 255, 0, 0 } },
        { "uniform, hipass keeps it", 3, 2, { 77, 77, 77, 77, 77, 77 }, hipass, 1,
            BorderOption::Spiegeln, { 77, 77, 77, 77, 77, 77 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap picture = grayPicture(c.width, c.height, c.values);
        filtern(c.option, c.kernel, c.factor, picture);
        EXPECT_EQ(grayValues(picture), c.expected);
    }
}

TEST(Filter, BegrenzenLimitsToByteRange)
{
    const std::pair<std::int32_t, int> cases[] = {
        { kMin, 0 },
        { -1, 0 },
        { 0, 0 },
        { 1, 1 },
        { 128, 128 },
        { 254, 254 },
        { 255, 255 },
        { 256, 255 },
        { kMax, 255 },
    };
    for (const auto& [value, limited] : cases)
        EXPECT_EQ(begrenzen(value), limited) << value;
}

TEST(Filter, FactorFromValueKeepsLow16BitsAndTurnsZeroIntoOne)
{
    const std::pair<std::int32_t, int> cases[] = {
        { 0, 1 },
        { 1, 1 },
        { 65536, 1 },
        { -1, 65535 },
        { -8, 65528 },
        { 65536 + 1, 1 },
        { 65536 + 300, 300 },
        { 65536 + 65535, 65535 },
        { 32, 32 },
        { kMin, 1 },
        { kMax, 65535 },
    };
    for (const auto& [value, factor] : cases)
        EXPECT_EQ(factorFromValue(value), factor) << value;
}

} // namespace
