// The arithmetic at one pixel against the real filter: the explanation's result must be the byte
// the filter writes there, for every pixel, border option and kind of kernel.

#include "image/error.h"
#include "image/uebertragen.h"
#include "operation_rows.h"
#include "ops/colour.h"
#include "ops/explain.h"
#include "ops/filter.h"
#include "ops/geometry.h"
#include "random_kernel.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

} // namespace

// Explains pixels from the untouched picture and compares them with a filtered copy, over many
// sizes, both formats, the border options, random kernels and random factors. The fixed seed
// repeats the same cases on a new run.
TEST(ExplainFilter, EveryPixelGivesTheFiltersOwnResult)
{
    std::mt19937 random(2024);
    struct Size {
        int width, height;
    };
    std::vector<Size> sizes;
    // Sides from 1 to 7 include pictures that are nothing but border, such as 2 x 5, where one
    // pixel can stand in for several neighbours.
    for (int w = 1; w <= 7; ++w) {
        for (int h = 1; h <= 7; ++h)
            sizes.push_back({ w, h });
    }
    for (const Size larger : { Size { 23, 9 }, Size { 70, 3 }, Size { 2, 40 } })
        sizes.push_back(larger);

    for (const Size size : sizes) {
        for (const BorderOption border :
            { BorderOption::Spiegeln, BorderOption::Erweitern, BorderOption::Ignorieren }) {
            const PixelFormat format = random() % 2 ? PixelFormat::Bit24 : PixelFormat::Bit32;
            const TBitmap picture = test::randomPicture(size.width, size.height, format, random);
            const Kernel kernel = test::randomKernel(random);
            const auto factor = factorFromValue(static_cast<std::int32_t>(random()));
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height)
                + " border " + borderName(border) + " factor " + std::to_string(factor));
            // filtern works in place, so it gets a bitmap of its own; explainFilter needs the
            // neighbours as they were before filtering.
            TBitmap filtered;
            uebertragen(filtered, picture);
            filtern(border, kernel, factor, filtered);
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    const FilterExplanation e
                        = explainFilter(picture, x, y, kernel, factor, border);
                    const test::Pixel shown = test::pixelAt(filtered, x, y);
                    ASSERT_EQ(e.channels[0].result, shown.r) << x << ", " << y;
                    ASSERT_EQ(e.channels[1].result, shown.g) << x << ", " << y;
                    ASSERT_EQ(e.channels[2].result, shown.b) << x << ", " << y;
                    for (const ChannelArithmetic& c : e.channels) {
                        // With Ignorieren a border pixel keeps its value and has no division to
                        // check; its results were already compared above.
                        if (e.unchanged)
                            break;
                        // The remainder completes the division, with the sum's sign.
                        const std::int64_t divisor = factor == 0 ? 1 : factor;
                        ASSERT_EQ(std::int64_t { c.quotient } * divisor + c.remainder, c.sum);
                        ASSERT_LT(std::abs(std::int64_t { c.remainder }), divisor);
                        // The two checks above would also accept -7 / 2 as -4 rest 1. The sign
                        // check leaves -3 rest -1, which is C++ division truncating toward zero.
                        ASSERT_TRUE(c.remainder == 0 || (c.remainder < 0) == (c.sum < 0));
                    }
                }
            }
        }
    }
}

// sources holds the 3 x 3 neighbourhood row by row: 0 is the upper left, 1 above, 3 left, 4 the
// pixel itself and 8 the lower right. The coordinates say where a value was read, and
// fromElsewhere says whether its place lies outside the picture.
TEST(ExplainFilter, NamesWhereTheBorderTookEachValueFrom)
{
    // Pixel (0, 0) of a 4 x 3 picture: the neighbours above and to the left lie outside.
    const TBitmap picture = test::marked(4, 3);
    const Kernel kernel { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    const FilterExplanation spiegeln
        = explainFilter(picture, 0, 0, kernel, 1, BorderOption::Spiegeln);
    // Spiegeln takes a missing neighbour from the opposite edge: row -1 becomes row 2 and column
    // -1 becomes column 3. Corners are the exception: wrapping both ways would give (3, 2), but
    // (0, 0) is expected.
    EXPECT_EQ(spiegeln.sources[1].y, 2); // the bottom row
    EXPECT_EQ(spiegeln.sources[3].x, 3); // the right column
    EXPECT_EQ(spiegeln.sources[0].x, 0); // the corner from the nearest corner
    EXPECT_EQ(spiegeln.sources[0].y, 0);
    // Entries 0 and 4 both refer to (0, 0); the flag is what tells the borrowed value from the
    // pixel's own.
    EXPECT_TRUE(spiegeln.sources[0].fromElsewhere);
    EXPECT_FALSE(spiegeln.sources[4].fromElsewhere);
    EXPECT_FALSE(spiegeln.sources[8].fromElsewhere);

    const FilterExplanation erweitern
        = explainFilter(picture, 0, 0, kernel, 1, BorderOption::Erweitern);
    // Erweitern repeats the nearest edge pixel, so a coordinate of -1 becomes 0.
    EXPECT_EQ(erweitern.sources[1].y, 0);
    EXPECT_EQ(erweitern.sources[3].x, 0);
    EXPECT_TRUE(erweitern.sources[3].fromElsewhere);

    // Column 3 is the last of four, so (3, 1) counts as border although its row is an inner one;
    // (1, 1) has all eight neighbours inside.
    EXPECT_TRUE(explainFilter(picture, 3, 1, kernel, 1, BorderOption::Ignorieren).unchanged);
    EXPECT_FALSE(explainFilter(picture, 1, 1, kernel, 1, BorderOption::Ignorieren).unchanged);
}

TEST(ExplainFilter, TextForWorksheets)
{
    // A 3 x 3 picture: red 10 * (y * 3 + x + 1), green 200, blue as red + 1.
    TBitmap picture = test::marked(3, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const auto r = static_cast<std::uint8_t>(10 * (y * 3 + x + 1));
            test::setPixel(picture, x, y, { r, 200, static_cast<std::uint8_t>(r + 1) });
        }
    }
    // The coefficients add up to 8, so uniform green gives 8 * 200 = 1600. The kernel is symmetric
    // and red rises evenly around the centre value 50, which gives 8 * 50 = 400. Blue is one
    // higher per pixel, so its sum is 408 and dividing by 16 leaves 8.
    const Kernel kernel { 1, 2, 1, 2, -4, 2, 1, 2, 1 };
    const FilterExplanation inner
        = explainFilter(picture, 1, 1, kernel, 16, BorderOption::Erweitern);
    EXPECT_EQ(filterText(inner, kernel, 16, BorderOption::Erweitern),
        "Pixel (1, 1) – Rand: Erweitern – Faktor 16\n"
        "Rot: 1·10 + 2·20 + 1·30 + 2·40 + (-4)·50 + 2·60 + 1·70 + 2·80 + 1·90 = 400; "
        "400 / 16 = 25 Rest 0; Ergebnis 25\n"
        "Grün: 1·200 + 2·200 + 1·200 + 2·200 + (-4)·200 + 2·200 + 1·200 + 2·200 + 1·200 = 1600; "
        "1600 / 16 = 100 Rest 0; Ergebnis 100\n"
        "Blau: 1·11 + 2·21 + 1·31 + 2·41 + (-4)·51 + 2·61 + 1·71 + 2·81 + 1·91 = 408; "
        "408 / 16 = 25 Rest 8; Ergebnis 25\n");

    // Pixel (0, 2) lies in the left column and the bottom row. Its red is 10 * (2 * 3 + 0 + 1) =
    // 70, and the text shows that stored value without a sum.
    const FilterExplanation corner
        = explainFilter(picture, 0, 2, kernel, 16, BorderOption::Ignorieren);
    EXPECT_EQ(filterText(corner, kernel, 16, BorderOption::Ignorieren),
        "Pixel (0, 2) – Rand: Ignorieren – Faktor 16\n"
        "Rot: Randpixel bleibt unverändert; Ergebnis 70\n"
        "Grün: Randpixel bleibt unverändert; Ergebnis 200\n"
        "Blau: Randpixel bleibt unverändert; Ergebnis 71\n");

    // 0x7FFFFFFF times 50 leaves the 32-bit range and wraps to -50. The expected value is
    // multiplied unsigned, where wrapping is defined, and cast afterwards; a signed product would
    // be undefined.
    const Kernel huge { 0, 0, 0, 0, 0x7FFFFFFF, 0, 0, 0, 0 };
    const FilterExplanation wrapped = explainFilter(picture, 1, 1, huge, 1, BorderOption::Spiegeln);
    EXPECT_TRUE(wrapped.channels[0].wrapped);
    EXPECT_EQ(wrapped.channels[0].sum, static_cast<std::int32_t>(0x7FFFFFFFu * 50u));
    EXPECT_NE(filterText(wrapped, huge, 1, BorderOption::Spiegeln).find(" (Überlauf); "),
        std::string::npos);
}

TEST(ExplainFilter, TheDivisionIsWrittenWithItsRemainder)
{
    struct Case {
        std::int32_t sum;
        std::uint16_t factor;
        const char* text;
    };
    // The last two rows take the lowest and highest 32-bit sums with the largest factor: 32768 *
    // 65535 is 2147450880, which leaves 32768 and 32767. The lowest is written as -2147483647 - 1
    // because 2147483648 does not fit an int.
    const Case cases[] = {
        { 1020, 9, "1020 / 9 = 113 Rest 3" },
        { -7, 2, "-7 / 2 = -3 Rest -1" }, // truncated toward zero, as the filter does
        { -1020, 9, "-1020 / 9 = -113 Rest -3" },
        { 18, 9, "18 / 9 = 2 Rest 0" },
        { 0, 16, "0 / 16 = 0 Rest 0" },
        { 5, 7, "5 / 7 = 0 Rest 5" },
        { -5, 7, "-5 / 7 = 0 Rest -5" },
        { 3198, 1, "3198 / 1 = 3198 Rest 0" },
        { 3198, 0, "3198 / 1 = 3198 Rest 0" }, // a factor of 0 counts as 1
        { -2147483647 - 1, 65535, "-2147483648 / 65535 = -32768 Rest -32768" },
        { 2147483647, 65535, "2147483647 / 65535 = 32768 Rest 32767" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(divisionText(c.sum, c.factor), c.text);
    }

    // In the Lupe's lines: a negative sum, and a factor of 0 divides by 1 there too.
    TBitmap picture = test::marked(3, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            test::setPixel(picture, x, y, { 1, 10, 0 });
    }
    // The single coefficient makes the sums -7 for red, -70 for green and 0 for blue. The
    // quotients -3 and -35 stay negative in the text, while the result after them is clamped to 0.
    const Kernel kernel { 0, 0, 0, 0, -7, 0, 0, 0, 0 };
    const std::string halved
        = filterText(explainFilter(picture, 1, 1, kernel, 2, BorderOption::Spiegeln), kernel, 2,
            BorderOption::Spiegeln);
    EXPECT_NE(halved.find("Rot: 0·1 + 0·1 + 0·1 + 0·1 + (-7)·1 + 0·1 + 0·1 + 0·1 + 0·1 = -7; "
                          "-7 / 2 = -3 Rest -1; Ergebnis 0\n"),
        std::string::npos)
        << halved;
    EXPECT_NE(halved.find("= -70; -70 / 2 = -35 Rest 0; Ergebnis 0\n"), std::string::npos)
        << halved;
    // The 0 goes to both functions, and the text must show the divisor used, 1, in the heading as
    // well as in the division.
    const std::string whole
        = filterText(explainFilter(picture, 1, 1, kernel, 0, BorderOption::Spiegeln), kernel, 0,
            BorderOption::Spiegeln);
    EXPECT_NE(whole.find(" – Faktor 1\n"), std::string::npos) << whole;
    EXPECT_NE(whole.find("= -7; -7 / 1 = -7 Rest 0; Ergebnis 0\n"), std::string::npos) << whole;
}

TEST(ExplainOperation, EveryPixelGivesTheOperationsOwnResult)
{
    // operation is the name explainRow is called with, and run changes the picture. explainRow is
    // given no amounts, so the 15 and 55 in the lambdas below have to match the ones it explains
    // with.
    struct Case {
        const char* operation;
        void (*run)(TBitmap&);
        PixelFormat format;
    };
    const Case cases[] = {
        { "graustufen", graustufen, PixelFormat::Bit24 },
        { "mittelwert", mittelwert, PixelFormat::Bit24 },
        { "sepia", sepia, PixelFormat::Bit24 },
        { "invertieren", invertieren, PixelFormat::Bit32 },
        { "helligkeit", [](TBitmap& b) { helligkeit(b, b, 15); }, PixelFormat::Bit24 },
        { "kontrast", [](TBitmap& b) { kontrast(b, 55); }, PixelFormat::Bit24 },
        { "nur-rot", nurRot, PixelFormat::Bit24 },
        { "nur-gruen", nurGruen, PixelFormat::Bit24 },
        { "nur-blau", nurBlau, PixelFormat::Bit24 },
        { "tausche-rg", tauscheRG, PixelFormat::Bit24 },
        { "tausche-rb", tauscheRB, PixelFormat::Bit24 },
        { "tausche-gb", tauscheGB, PixelFormat::Bit24 },
        { "invertiere-r", invertiereR, PixelFormat::Bit24 },
        { "invertiere-g", invertiereG, PixelFormat::Bit24 },
        { "invertiere-b", invertiereB, PixelFormat::Bit24 },
        { "spiegeln-horizontal", spiegelnHorizontal, PixelFormat::Bit24 },
        { "spiegeln-vertikal", spiegelnVertikal, PixelFormat::Bit24 },
        { "drehen", drehen, PixelFormat::Bit24 },
    };
    std::mt19937 random(99);
    for (const Case& c : cases) {
        for (const auto& [width, height] : { std::pair { 1, 1 }, std::pair { 5, 3 },
                 std::pair { 1, 6 }, std::pair { 7, 1 }, std::pair { 19, 11 } }) {
            SCOPED_TRACE(std::string(c.operation) + " on " + std::to_string(width) + " x "
                + std::to_string(height));
            const TBitmap before = test::randomPicture(width, height, c.format, random);
            TBitmap after(before);
            c.run(after);
            // The loops use the size of after because a quarter turn swaps the sides: 5 x 3
            // becomes 3 x 5. x and y are places in the result, while explainRow reads from before.
            for (int y = 0; y < after.height(); ++y) {
                for (int x = 0; x < after.width(); ++x) {
                    const OperationExplanation e = test::explainRow(c.operation, before, x, y);
                    const test::Pixel shown = test::pixelAt(after, x, y);
                    ASSERT_EQ(e.results, (std::array { shown.r, shown.g, shown.b }))
                        << x << ", " << y;
                    // A geometric operation moves pixels without changing them, so the place given
                    // by fromX and fromY must hold the shown value in the picture before.
                    if (test::operationRow(c.operation).geometric) {
                        const test::Pixel from = test::pixelAt(before, e.fromX, e.fromY);
                        ASSERT_EQ(from.r, shown.r);
                    }
                }
            }
        }
    }
}

TEST(ExplainOperation, TextShowsTheFormulaWithThePixelsNumbers)
{
    TBitmap picture = test::marked(2, 2);
    test::setPixel(picture, 1, 0, { 200, 12, 30 });
    // 15400 + 1812 + 840 is 18052, and 18052 >> 8 is 70. The three lines agree because gray has
    // equal channels.
    EXPECT_EQ(operationText(test::explainRow("graustufen", picture, 1, 0), "Graustufenbild"),
        "Pixel (1, 0) – Graustufenbild\n"
        "Rot: (77·200 + 151·12 + 28·30) >> 8; Ergebnis 70\n"
        "Grün: (77·200 + 151·12 + 28·30) >> 8; Ergebnis 70\n"
        "Blau: (77·200 + 151·12 + 28·30) >> 8; Ergebnis 70\n");
    EXPECT_EQ(operationText(test::explainRow("tausche-rb", picture, 1, 0), "R-B"),
        "Pixel (1, 0) – R-B\nRot: Blau 30; Ergebnis 30\nGrün: 12; Ergebnis 12\n"
        "Blau: Rot 200; Ergebnis 200\n");
    // After a quarter turn the 2 x 2 picture's top-right pixel came from its top-left.
    const OperationExplanation turned = test::explainRow("drehen", picture, 1, 0);
    EXPECT_EQ(turned.fromX, 0);
    EXPECT_EQ(turned.fromY, 0);
    EXPECT_EQ(turned.formulas[0], "aus Pixel (0, 0)");
    // Columns of a 2 x 2 picture end at 1, so x = 2 must be refused with an AppError.
    EXPECT_THROW(test::explainRow("sepia", picture, 2, 0), AppError);
}
