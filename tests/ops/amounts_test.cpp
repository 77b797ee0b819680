// "Helligkeit erhöhen" and "Kontrast erhöhen" with the amounts their rows declare: the rows' runs
// and explanations against plain references written from the definitions, at the amounts' edges
// and at every vector level, and the explanation's text for each sign of the amount.

#include "at_vector_level.h"
#include "image/error.h"
#include "operation_rows.h"
#include "ops/explain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// table[i] := i + m up to 255 for an amount of 1 and more, else i − m down to 0; m = |amount|.
int brightened(int v, std::int64_t amount)
{
    // The sign picks the direction and the magnitude is what is added or subtracted, so the limits
    // need checking on one side only.
    const auto m = static_cast<int>(amount < 0 ? -amount : amount);
    // An amount of 0 takes the subtracting branch. The value is the same either way, but the
    // explanation tested below also shows max(100 − 0, 0) for it.
    return amount >= 1 ? std::min(v + m, 255) : std::max(v - m, 0);
}

// (v − 128) · f rounded half to even, f = amount / 100 + 1 held in single precision; plus 128,
// limited to 0..255.
int contrasted(int v, std::int64_t amount)
{
    // The sum is formed in double and narrowed once. For 55 the factor is then a little below
    // 1.55, which decides ties: 138 gives 10 · f just under 15.5, so 15 and the result 143, where
    // an exact 15.5 would round to 16.
    const float f = static_cast<float>(static_cast<double>(amount) / 100.0 + 1.0);
    // A difference of at most 8 bits times a 24-bit factor fits a double exactly, so the rounding
    // in the next line is the only one.
    const double product = (v - 128) * static_cast<double>(f);
    return std::clamp(static_cast<int>(std::nearbyint(product)) + 128, 0, 255);
}

// Pairs an operation's row with the plain function its result must match, so that one loop can
// test both operations.
struct AmountCase {
    const char* operation;
    std::int64_t amount;
    int (*plain)(int, std::int64_t);
};

// The amounts include the ends of the tested range and, for the brightness, the three values
// around the change of sign. The contrast is tested from 0 upwards.
const AmountCase kAmountCases[] = {
    { "helligkeit", -255, brightened },
    { "helligkeit", -1, brightened },
    { "helligkeit", 0, brightened },
    { "helligkeit", 1, brightened },
    { "helligkeit", 15, brightened },
    { "helligkeit", 255, brightened },
    { "kontrast", 0, contrasted },
    { "kontrast", 1, contrasted },
    { "kontrast", 55, contrasted },
    { "kontrast", 100, contrasted },
    { "kontrast", 255, contrasted },
};

// The fixture adds nothing of its own; the base class takes the vector level as the test's
// parameter, and the instantiation below supplies the levels.
class AmountsAtLevel : public test::AtVectorLevel { };

TEST_P(AmountsAtLevel, TheRowsRunAndExplainTheAmountGiven)
{
    std::mt19937 random(2027);
    for (const AmountCase& c : kAmountCases) {
        const Operation& row = test::operationRow(c.operation);
        const ParameterValues values { c.amount };
        for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
            // The sizes run from a single pixel to rows of 101, so that both very short rows and
            // rows with many pixels before a remainder are covered.
            for (const auto& [width, height] : { std::pair { 1, 1 }, std::pair { 3, 5 },
                     std::pair { 37, 3 }, std::pair { 101, 7 } }) {
                SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.amount) + " on "
                    + std::to_string(width) + " x " + std::to_string(height)
                    + (format == PixelFormat::Bit32 ? ", 32-bit" : ", 24-bit"));
                const TBitmap before = test::randomPicture(width, height, format, random);
                const TBitmap after = test::runOn24(row, before, values);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const test::Pixel p = test::pixelAt(before, x, y);
                        // The expected pixel is worked out from the picture before the run,
                        // channel by channel, since neither operation mixes channels.
                        const test::Pixel expected { static_cast<std::uint8_t>(
                                                         c.plain(p.r, c.amount)),
                            static_cast<std::uint8_t>(c.plain(p.g, c.amount)),
                            static_cast<std::uint8_t>(c.plain(p.b, c.amount)) };
                        ASSERT_EQ(test::pixelAt(after, x, y), expected) << x << ", " << y;
                        // The explanation gets the picture before the run and must name the values
                        // the run produced. Checking both against the same numbers keeps the text
                        // and the picture from drifting apart.
                        ASSERT_EQ(row.explain(before, x, y, values).results,
                            (std::array { expected.r, expected.g, expected.b }))
                            << x << ", " << y;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, AmountsAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

TEST(Amounts, ThePlainReferencesGiveTheDefinedValues)
{
    // A slip in a reference would hide the same slip in the loop.
    struct Case {
        int (*plain)(int, std::int64_t);
        std::int64_t amount;
        int before;
        int after;
    };
    // Most entries sit next to a limit. With 55, 46 gives -82 · 1.55 = -127.1 and so 1, the last
    // value above 0; 209 gives 81 · 1.55 = 125.55 and so 254, just below 255.
    const Case cases[] = {
        { brightened, 15, 239, 254 },
        { brightened, -15, 16, 1 },
        { brightened, -15, 15, 0 },
        { brightened, 0, 77, 77 },
        { brightened, 255, 1, 255 },
        { brightened, -255, 254, 0 },
        { contrasted, 55, 138, 143 },
        { contrasted, 55, 118, 113 },
        { contrasted, 55, 46, 1 },
        { contrasted, 55, 209, 254 },
        { contrasted, 0, 3, 3 },
        { contrasted, 255, 129, 132 }, // 3.55 rounds to 4
        { contrasted, 255, 127, 124 },
        { contrasted, 255, 163, 252 }, // 35 · 3.55 = 124.25
        { contrasted, 255, 164, 255 },
        { contrasted, 255, 92, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + ", " + std::to_string(c.before));
        EXPECT_EQ(c.plain(c.before, c.amount), c.after);
    }
}

TEST(Amounts, TheExplanationShowsTheAmountUsed)
{
    TBitmap picture = test::marked(2, 1);
    // The channels are chosen to show different things: 100 stays inside the range for these
    // amounts, 250 passes the upper limit with +40, and 0 passes the lower one with -20.
    test::setPixel(picture, 1, 0, { 100, 250, 0 });
    struct Case {
        const char* operation;
        std::int64_t amount;
        const char* text;
    };
    // The texts are compared byte for byte, including the decimal comma, the two decimals of the
    // factor and the true minus sign. The amount 5 checks that the zero in 1,05 is not lost.
    const Case cases[] = {
        { "helligkeit", 40,
            "Pixel (1, 0) – Helligkeit erhöhen\nRot: min(100 + 40, 255); Ergebnis 140\n"
            "Grün: min(250 + 40, 255); Ergebnis 255\nBlau: min(0 + 40, 255); Ergebnis 40\n" },
        { "helligkeit", -20,
            "Pixel (1, 0) – Helligkeit erhöhen\nRot: max(100 − 20, 0); Ergebnis 80\n"
            "Grün: max(250 − 20, 0); Ergebnis 230\nBlau: max(0 − 20, 0); Ergebnis 0\n" },
        { "helligkeit", 0,
            "Pixel (1, 0) – Helligkeit erhöhen\nRot: max(100 − 0, 0); Ergebnis 100\n"
            "Grün: max(250 − 0, 0); Ergebnis 250\nBlau: max(0 − 0, 0); Ergebnis 0\n" },
        { "kontrast", 55,
            "Pixel (1, 0) – Kontrast erhöhen\nRot: (100 − 128) · 1,55 + 128; Ergebnis 85\n"
            "Grün: (250 − 128) · 1,55 + 128; Ergebnis 255\n"
            "Blau: (0 − 128) · 1,55 + 128; Ergebnis 0\n" },
        { "kontrast", 5,
            "Pixel (1, 0) – Kontrast erhöhen\nRot: (100 − 128) · 1,05 + 128; Ergebnis 99\n"
            "Grün: (250 − 128) · 1,05 + 128; Ergebnis 255\n"
            "Blau: (0 − 128) · 1,05 + 128; Ergebnis 0\n" },
        { "kontrast", 0,
            "Pixel (1, 0) – Kontrast erhöhen\nRot: (100 − 128) · 1,00 + 128; Ergebnis 100\n"
            "Grün: (250 − 128) · 1,00 + 128; Ergebnis 250\n"
            "Blau: (0 − 128) · 1,00 + 128; Ergebnis 0\n" },
        { "kontrast", 255,
            "Pixel (1, 0) – Kontrast erhöhen\nRot: (100 − 128) · 3,55 + 128; Ergebnis 29\n"
            "Grün: (250 − 128) · 3,55 + 128; Ergebnis 255\n"
            "Blau: (0 − 128) · 3,55 + 128; Ergebnis 0\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.amount));
        const Operation& row = test::operationRow(c.operation);
        EXPECT_EQ(operationText(row.explain(picture, 1, 0, { c.amount }), row.caption), c.text);
    }
    // The picture is two pixels wide, so x = 2 is the first column outside it and has to be
    // refused rather than explained.
    EXPECT_THROW(
        test::operationRow("helligkeit").explain(picture, 2, 0, { std::int64_t { 9 } }), AppError);
}

} // namespace
