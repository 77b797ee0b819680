#include "at_vector_level.h"
#include "image/bitmap.h"
#include "image/error.h"
#include "operation_rows.h"
#include "ops/explain.h"
#include "ops/filter.h"
#include "ops/vorzeichen.h"
#include "random_kernel.h"
#include "slow_neighbourhood.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using test::pixelAt;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

constexpr NegativeRule kRules[]
    = { NegativeRule::Abschneiden, NegativeRule::Betrag, NegativeRule::Versatz };

// The row's values for these settings and this rule.
ParameterValues valuesOf(const FilterSettings& settings, NegativeRule rule)
{
    return { settings, Named { static_cast<int>(rule) } };
}

// The value of quotient q under the rule, from the rules' words, in 64 bits.
std::uint8_t ruled(std::int64_t q, NegativeRule rule)
{
    std::int64_t value = q;
    if (rule == NegativeRule::Betrag)
        value = std::min<std::int64_t>(255, q < 0 ? -q : q);
    else if (rule == NegativeRule::Versatz)
        value = 128 + q;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// The slow reference: the exact sum in 64 bits, wrapped to 32 bits as the filter does, divided
// truncating toward zero by the factor (0 counting as 1), then the rule.
test::Pixel reference(
    const TBitmap& before, int x, int y, const FilterSettings& settings, NegativeRule rule)
{
    if (test::ringKept(before, x, y, settings.border)) {
        test::Pixel p = pixelAt(before, x, y);
        p.fourth = 0;
        return p;
    }
    const std::int64_t divisor = settings.factor == 0 ? 1 : settings.factor;
    const auto values = test::nineValues(before, x, y, settings.border);
    std::array<std::uint8_t, 3> result {};
    for (std::size_t c = 0; c < 3; ++c) {
        std::int64_t exact = 0;
        for (std::size_t i = 0; i < 9; ++i)
            exact += std::int64_t { settings.kernel[i] } * values[c][i];
        const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(exact));
        result[c] = ruled(wrapped / divisor, rule);
    }
    return { result[0], result[1], result[2], 0 };
}

// The first pixel of `after` that differs from the reference, or "".
std::string firstWrongPixel(
    const TBitmap& before, const TBitmap& after, const FilterSettings& settings, NegativeRule rule)
{
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const test::Pixel expected = reference(before, x, y, settings, rule);
            if (pixelAt(after, x, y) != expected) {
                return "(" + std::to_string(x) + ", " + std::to_string(y)
                    + "): " + testing::PrintToString(pixelAt(after, x, y)) + " instead of "
                    + testing::PrintToString(expected);
            }
        }
    }
    return "";
}

struct NamedKernel {
    const char* name;
    Kernel kernel;
};

// One kernel for each of the filter's loops and the sums that stress them.
const NamedKernel kKernels[] = {
    { "Sobel x", { -1, 0, 1, -2, 0, 2, -1, 0, 1 } }, // byte multiply-add
    { "Laplace", { 0, 1, 0, 1, -4, 1, 0, 1, 0 } },
    { "asymmetric", { 2, -7, 0, 5, -1, 3, -6, 0, 1 } },
    { "byte extremes", { -128, 127, 0, 0, -128, 0, 0, 127, 0 } }, // sums near -2^15
    { "16-bit", { 128, 0, -128, 0, 0, 0, 0, 0, 0 } }, // 16-bit lanes, no byte pairs
    { "32-bit low", { 300, -1000, 5, 7, -20000, 3, 0, 1, 2 } }, // 32-bit, no high halves
    { "32-bit wrapping", { 3, 70000, -5, 1, 16777216, -1, 2, -70000, 1 } },
    { "-2^31", { 0, 0, 0, 0, kMin, 0, 0, 0, 0 } }, // odd values give a quotient of -2^31
    { "extremes", { kMin, kMax, kMin, kMax, kMin, kMax, kMin, kMax, 1 } },
};

// 0 counts as 1; 65535 is what the field makes of -1.
constexpr std::uint16_t kFactors[] = { 0, 1, 2, 7, 256, 65535 };

class VorzeichenAtLevel : public test::AtVectorLevel { };
INSTANTIATE_TEST_SUITE_P(
    Level, VorzeichenAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

} // namespace

// The row as the model runs it, on random pictures with full and with small values (where the
// quotients lie near 0 and the rules' limits), every size from 1x1 to 7x5 and rows for each loop
// width with their tails, against the reference for every kernel, factor, border option and
// rule.
TEST_P(VorzeichenAtLevel, MatchesTheReferenceOnRandomPictures)
{
    const Operation& row = test::operationRow("vorzeichen");
    std::mt19937 random(3301);
    std::vector<NamedKernel> kernels(std::begin(kKernels), std::end(kKernels));
    for (int i = 0; i < 3; ++i)
        kernels.push_back({ "random", test::randomKernel(random) });
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= 7; ++w) {
        for (int h = 1; h <= 5; ++h)
            sizes.emplace_back(w, h);
    }
    // 30 interior bytes fill a 16-byte step but no 32-byte one, 33 and 54 a 32-byte step but
    // no 64-byte one, 195 several 64-byte steps with a tail.
    for (const int w : { 12, 13, 18, 20 })
        sizes.emplace_back(w, 4);
    sizes.emplace_back(67, 5);
    for (const auto& [w, h] : sizes) {
        for (const int range : { 256, 5 }) {
            TBitmap before = test::randomPicture(w, h, PixelFormat::Bit24, random);
            test::mapPixelBytes(before, [range](std::uint8_t v) { return v % range; });
            for (const NamedKernel& kernel : kernels) {
                for (const std::uint16_t factor : kFactors) {
                    for (const BorderOption border : kBorderOptions) {
                        const FilterSettings settings { kernel.kernel, factor, border };
                        for (const NegativeRule rule : kRules) {
                            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " range "
                                + std::to_string(range) + " " + kernel.name + " factor "
                                + std::to_string(factor) + " " + borderName(border) + " "
                                + negativeRuleName(rule));
                            const TBitmap after
                                = test::runOn24(row, before, valuesOf(settings, rule));
                            ASSERT_EQ(firstWrongPixel(before, after, settings, rule), "");
                        }
                    }
                }
            }
        }
    }
}

// Large enough for the rows to be split across threads; a bitmap that shares the pixels keeps
// them, since the operation reads from a copy.
TEST_P(VorzeichenAtLevel, MatchesTheReferenceWhenRowsAreSplitAcrossThreads)
{
    std::mt19937 random(8);
    const TBitmap original = test::randomPicture(301, 200, PixelFormat::Bit24, random);
    for (const NamedKernel& kernel : { kKernels[0], kKernels[6] }) {
        for (const BorderOption border : kBorderOptions) {
            for (const NegativeRule rule : kRules) {
                SCOPED_TRACE(std::string(kernel.name) + " " + borderName(border) + " "
                    + negativeRuleName(rule));
                const test::ThreadLimit limit(0);
                TBitmap picture = original;
                const TBitmap sharing = picture;
                filternMitVorzeichen(border, kernel.kernel, 3, rule, picture);
                EXPECT_TRUE(test::samePixels(sharing, original));
                ASSERT_EQ(
                    firstWrongPixel(original, picture, { kernel.kernel, 3, border }, rule), "");
            }
        }
    }
}

// Quotients at the rules' limits, written out by hand: a kernel that weighs the pixel alone on a
// picture of one grey value, so that every pixel has the same quotient. 67 pixels wide, so that
// every loop width meets it.
TEST_P(VorzeichenAtLevel, QuotientsAtTheLimitsOfEachRule)
{
    struct Case {
        std::int32_t weight; // of the pixel itself
        std::uint16_t factor;
        std::uint8_t grey;
        std::array<std::uint8_t, 3> expected; // abschneiden, betrag, versatz
    };
    const Case cases[] = {
        { -1, 1, 37, { 0, 37, 91 } }, { -1, 1, 127, { 0, 127, 1 } }, { -1, 1, 128, { 0, 128, 0 } },
        { 1, 1, 127, { 127, 127, 255 } }, { 1, 1, 128, { 128, 128, 255 } },
        { -3, 2, 1, { 0, 1, 127 } }, // -3 / 2 = -1, toward zero
        { -1, 2, 255, { 0, 127, 1 } },
        { -128, 1, 255, { 0, 255, 0 } }, // the byte loops' smallest sum, -32640
        { -128, 255, 255, { 0, 128, 0 } }, { -128, 256, 255, { 0, 127, 1 } },
        { 128, 255, 255, { 128, 128, 255 } }, // 16-bit lanes
        { -129, 256, 255, { 0, 128, 0 } }, // 32-bit lanes
        { -256, 2, 1, { 0, 128, 0 } }, { -255, 1, 1, { 0, 255, 0 } }, { -256, 1, 1, { 0, 255, 0 } },
        { kMin, 1, 1, { 0, 255, 0 } }, // q = -2^31, whose amount leaves int32
        { kMin, 0, 1, { 0, 255, 0 } }, { kMin, 65535, 1, { 0, 255, 0 } }, // q = -32768
        { kMin, 2, 2, { 0, 0, 128 } }, // the sum wraps to 0
        { kMax, 1, 1, { 255, 255, 255 } }, { kMax, 1, 2, { 0, 2, 126 } }, // the sum wraps to -2
    };
    for (const Case& c : cases) {
        for (const BorderOption border : kBorderOptions) {
            for (std::size_t r = 0; r < 3; ++r) {
                SCOPED_TRACE(std::to_string(c.weight) + " / " + std::to_string(c.factor) + " on "
                    + std::to_string(c.grey) + ", " + borderName(border) + ", "
                    + negativeRuleName(kRules[r]));
                TBitmap picture = test::marked(67, 3);
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 67; ++x)
                        test::setPixel(picture, x, y, test::gray(c.grey));
                }
                filternMitVorzeichen(
                    border, { 0, 0, 0, 0, c.weight, 0, 0, 0, 0 }, c.factor, kRules[r], picture);
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 67; ++x) {
                        const bool kept = border == BorderOption::Ignorieren
                            && (x == 0 || y == 0 || x == 66 || y == 2);
                        ASSERT_EQ(pixelAt(picture, x, y), test::gray(kept ? c.grey : c.expected[r]))
                            << x << ", " << y;
                    }
                }
            }
        }
    }
}

// "Abschneiden" is the filter itself, byte for byte.
TEST_P(VorzeichenAtLevel, AbschneidenIsTheFilter)
{
    std::mt19937 random(51);
    const TBitmap original = test::randomPicture(45, 6, PixelFormat::Bit24, random);
    for (const NamedKernel& kernel : kKernels) {
        for (const BorderOption border : kBorderOptions) {
            SCOPED_TRACE(std::string(kernel.name) + " " + borderName(border));
            TBitmap filtered = original;
            filtern(border, kernel.kernel, 5, filtered);
            TBitmap signedFiltered = original;
            filternMitVorzeichen(
                border, kernel.kernel, 5, NegativeRule::Abschneiden, signedFiltered);
            EXPECT_TRUE(test::samePixels(filtered, signedFiltered));
        }
    }
}

// The Lupe's explanation of every pixel, corners, edges and inside, gives the operation's value.
TEST(Vorzeichen, TheExplanationOfEveryPixelIsTheOperationsValue)
{
    const Operation& row = test::operationRow("vorzeichen");
    std::mt19937 random(77);
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        for (const auto& [w, h] : { std::pair { 1, 1 }, { 2, 5 }, { 4, 3 }, { 5, 4 } }) {
            const TBitmap before = test::randomPicture(w, h, format, random);
            for (const NamedKernel& kernel : { kKernels[0], kKernels[2], kKernels[7] }) {
                for (const BorderOption border : kBorderOptions) {
                    for (const NegativeRule rule : kRules) {
                        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + kernel.name
                            + " " + borderName(border) + " " + negativeRuleName(rule));
                        const ParameterValues values = valuesOf({ kernel.kernel, 3, border }, rule);
                        const TBitmap after = test::runOn24(row, before, values);
                        for (int y = 0; y < h; ++y) {
                            for (int x = 0; x < w; ++x) {
                                const test::Pixel p = pixelAt(after, x, y);
                                EXPECT_EQ(row.explain(before, x, y, values).results,
                                    (std::array<std::uint8_t, 3> { p.r, p.g, p.b }))
                                    << x << ", " << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(Vorzeichen, ExplainsTheQuotientAndTheRuleForItsSign)
{
    // Red rises to the right by 10 a column, green falls to the right by 20, blue is 1 at the
    // centre only.
    TBitmap picture;
    picture.allocate(3, 3, PixelFormat::Bit24);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            test::setPixel(picture, x, y,
                { static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(200 - 20 * x),
                    static_cast<std::uint8_t>(x == 1 && y == 1 ? 1 : 0), 0 });
    }
    const Operation& row = test::operationRow("vorzeichen");
    const Kernel sobelX { -1, 0, 1, -2, 0, 2, -1, 0, 1 };
    const auto text = [&](const Kernel& kernel, std::uint16_t factor, NegativeRule rule, int x) {
        const ParameterValues values = valuesOf({ kernel, factor, BorderOption::Ignorieren }, rule);
        return operationText(row.explain(picture, x, 1, values), row.caption);
    };
    EXPECT_EQ(text(sobelX, 1, NegativeRule::Versatz, 1),
        "Pixel (1, 1) – Filter mit Vorzeichen\n"
        "Rot: (-1)·0 + 0·10 + 1·20 + (-2)·0 + 0·10 + 2·20 + (-1)·0 + 0·10 + 1·20 = 80; "
        "80 / 1 = 80 Rest 0; q = 80 → Versatz 128 + 80 = 208; Ergebnis 208\n"
        "Grün: (-1)·200 + 0·180 + 1·160 + (-2)·200 + 0·180 + 2·160 + (-1)·200 + 0·180 + 1·160 "
        "= -160; -160 / 1 = -160 Rest 0; q = -160 → Versatz 128 + (-160) = -32 (mindestens 0); "
        "Ergebnis 0\n"
        "Blau: (-1)·0 + 0·0 + 1·0 + (-2)·0 + 0·1 + 2·0 + (-1)·0 + 0·0 + 1·0 = 0; 0 / 1 = 0 Rest "
        "0; q = 0 → Versatz 128 + 0 = 128; Ergebnis 128\n");
    const std::string betrag = text(sobelX, 3, NegativeRule::Betrag, 1);
    EXPECT_NE(betrag.find("-160 / 3 = -53 Rest -1; q = -53 → Betrag 53; Ergebnis 53\n"),
        std::string::npos)
        << betrag;
    const std::string clipped = text(sobelX, 0, NegativeRule::Abschneiden, 1);
    EXPECT_NE(
        clipped.find("q = -160 → abgeschnitten (mindestens 0); Ergebnis 0\n"), std::string::npos)
        << clipped;
    // The sum of -2^31 has an amount beyond 32 bits.
    const std::string smallest = text({ 0, 0, 0, 0, kMin, 0, 0, 0, 0 }, 1, NegativeRule::Betrag, 1);
    EXPECT_NE(smallest.find("Blau: 0·0 + 0·0 + 0·0 + 0·0 + (-2147483648)·1 + 0·0 + 0·0 + 0·0 + "
                            "0·0 = -2147483648; -2147483648 / 1 = -2147483648 Rest 0; q = "
                            "-2147483648 → Betrag 2147483648 (höchstens 255); Ergebnis 255\n"),
        std::string::npos)
        << smallest;
    // 10 · (2^31 - 1) wraps to -10.
    const std::string wrapped = text({ 0, 0, 0, 0, kMax, 0, 0, 0, 0 }, 1, NegativeRule::Betrag, 1);
    EXPECT_NE(wrapped.find("= -10 (Überlauf); -10 / 1 = -10 Rest 0; q = -10 → Betrag 10; "
                           "Ergebnis 10\n"),
        std::string::npos)
        << wrapped;
    EXPECT_EQ(text(sobelX, 1, NegativeRule::Betrag, 0),
        "Pixel (0, 1) – Filter mit Vorzeichen\n"
        "Rot: bleibt (Rand, Ignorieren); Ergebnis 0\n"
        "Grün: bleibt (Rand, Ignorieren); Ergebnis 200\n"
        "Blau: bleibt (Rand, Ignorieren); Ergebnis 0\n");
    EXPECT_THROW(row.explain(picture, 3, 0, valuesOf({}, NegativeRule::Betrag)), AppError);
}

TEST(Vorzeichen, TheRowDeclaresTheFilterSettingsAndTheRuleWithBetragFirstChosen)
{
    const Operation& row = test::operationRow("vorzeichen");
    EXPECT_STREQ(row.caption, "Filter mit Vorzeichen");
    EXPECT_EQ(row.control, nullptr);
    EXPECT_EQ(row.menuItem, nullptr);
    EXPECT_EQ(row.kind, OperationKind::Pixels);
    ASSERT_EQ(row.parameters.size(), 2U);
    EXPECT_EQ(row.parameters[0].kind, ParameterKind::FilterSettings);
    const Parameter& negativ = row.parameters[1];
    EXPECT_STREQ(negativ.id, "negativ");
    EXPECT_EQ(negativ.kind, ParameterKind::Choice);
    // The command line's names, in the order of the rules.
    ASSERT_EQ(negativ.names.size(), 3U);
    EXPECT_STREQ(negativ.names[0], "abschneiden");
    EXPECT_STREQ(negativ.names[1], "betrag");
    EXPECT_STREQ(negativ.names[2], "versatz");
    EXPECT_EQ(defaultValue(negativ), ParameterValue(Named { 1 }));
    TBitmap wide;
    wide.allocate(3, 3, PixelFormat::Bit32);
    EXPECT_THROW(
        filternMitVorzeichen(BorderOption::Spiegeln, kStartKernel, 1, NegativeRule::Versatz, wide),
        AppError);
}
