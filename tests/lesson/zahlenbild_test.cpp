// "Neues Bild aus Zahlen" without a window: what a cell's text reads as, the fills, the cells kept
// through a change of size, and the picture OK makes or the message it refuses with.

#include "image/error.h"
#include "lesson/zahlenbild.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using Kind = CellReading::Kind;

CellColour grey(std::uint8_t value) { return { value, value, value }; }

// SplitMix64 written out from its definition, for the noise fill.
std::uint64_t splitMix(std::uint64_t seed, std::uint64_t k)
{
    // Draw k comes straight from its index, without running the draws before it: the state after k
    // + 1 steps is the seed plus k + 1 times the increment. The unsigned arithmetic wraps at 64
    // bits, which the method relies on.
    std::uint64_t z = seed + (k + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The fill's values row by row.
std::vector<int> fillValues(const Zahlenbild& bild)
{
    // The helper also checks what it reads: the three channels are equal and the text shown for
    // the cell is the same number in decimal. Returning red alone therefore loses nothing.
    std::vector<int> values;
    for (int y = 0; y < bild.height(); ++y) {
        for (int x = 0; x < bild.width(); ++x) {
            const CellColour colour = bild.fillColour(x, y);
            EXPECT_EQ(colour, grey(colour.red)) << "every fill is grey";
            EXPECT_EQ(bild.fillText(x, y), std::to_string(colour.red));
            values.push_back(colour.red);
        }
    }
    return values;
}

CellColour pixel(const TBitmap& picture, int x, int y)
{
    // A 24-bit pixel lies in memory as blue, green, red, so the bytes are turned round for
    // CellColour. The step of three bytes holds for Bit24 only.
    const std::uint8_t* p = picture.constScanLine(y) + x * 3;
    return { p[2], p[1], p[0] };
}

} // namespace

TEST(Zahlenbild, ACellReadsAsAGreyThreeValuesTheFillOrAFault)
{
    struct Case {
        const char* text;
        Kind kind;
        CellColour colour = {};
    };
    // Spaces and tabs separate values and may stand around them, but commas may not. Text counts
    // as a colour with one value or three; two or four whole numbers are NotAColour even though
    // each would be in range.
    const Case cases[] = {
        { "", Kind::Fill },
        { "   ", Kind::Fill },
        { " \t ", Kind::Fill },
        { "0", Kind::Colour, grey(0) },
        { " 255 ", Kind::Colour, grey(255) },
        { "10 20 30", Kind::Colour, { 10, 20, 30 } },
        { "  10\t20   30  ", Kind::Colour, { 10, 20, 30 } },
        // The grid's integer rule: a sign, and "$" or "0x" for hexadecimal.
        { "+7", Kind::Colour, grey(7) },
        { "$FF 0x10 x0A", Kind::Colour, { 255, 16, 10 } },
        { "256", Kind::OutOfRange },
        { "-1", Kind::OutOfRange },
        { "0 0 300", Kind::OutOfRange },
        { "$100", Kind::OutOfRange },
        { "1 2", Kind::NotAColour },
        { "1 2 3 4", Kind::NotAColour },
        { "rot", Kind::NotAColour },
        { "1,2,3", Kind::NotAColour },
        { "1.5", Kind::NotAColour },
        // A value that is no integer outweighs one out of range.
        { "300 x 1", Kind::NotAColour },
        { "99999999999", Kind::NotAColour },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CellReading reading = readCell(c.text);
        EXPECT_EQ(reading.kind, c.kind);
        // The colour is compared for Colour rows alone; the other rows leave theirs at the
        // default, and what the reading holds then is not laid down here.
        if (c.kind == Kind::Colour) {
            EXPECT_EQ(reading.colour, c.colour);
        }
    }
}

TEST(Zahlenbild, EachFillGivesItsValuesForThePicturesSize)
{
    struct Case {
        Fill fill;
        int width;
        int height;
        std::vector<int> values; // row by row
    };
    // The gradient is 255 * x / (width - 1), so width 4 gives steps of 85, and a single column
    // gives 0. The chessboard is white where x + y is even. The edge turns white at column width /
    // 2 in whole numbers: 5 / 2 = 2 leaves two black columns, and 1 / 2 = 0 leaves none.
    const Case cases[] = {
        { { Fuellung::Grau, 77 }, 2, 2, { 77, 77, 77, 77 } },
        { { Fuellung::Grau, 0 }, 1, 1, { 0 } },
        { { Fuellung::Verlauf }, 4, 1, { 0, 85, 170, 255 } },
        // 127.5 rounds up; each row the same.
        { { Fuellung::Verlauf }, 3, 2, { 0, 128, 255, 0, 128, 255 } },
        { { Fuellung::Verlauf }, 1, 2, { 0, 0 } },
        { { Fuellung::Schachbrett }, 3, 2, { 255, 0, 255, 0, 255, 0 } },
        { { Fuellung::Kante }, 5, 1, { 0, 0, 255, 255, 255 } },
        { { Fuellung::Kante }, 4, 2, { 0, 0, 255, 255, 0, 0, 255, 255 } },
        { { Fuellung::Kante }, 1, 1, { 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fuellungName(c.fill.fuellung)) + " " + std::to_string(c.width)
            + "x" + std::to_string(c.height));
        Zahlenbild bild;
        bild.setSize(c.width, c.height);
        bild.setFill(c.fill);
        EXPECT_EQ(fillValues(bild), c.values);
    }

    // The 16-wide gradient's second column: 255 / 15 = 17 exactly.
    Zahlenbild wide;
    wide.setSize(16, 1);
    wide.setFill({ Fuellung::Verlauf });
    EXPECT_EQ(wide.fillColour(1, 0), grey(17));
    EXPECT_EQ(wide.fillColour(15, 0), grey(255));
}

TEST(Zahlenbild, NoiseIsTheTopByteOfEachPixelsDrawInReadingOrder)
{
    // 2147483647 is the largest seed setFill takes; the last test of this file has the next one
    // refused.
    for (const std::uint32_t saat : { 0U, 1U, 42U, 2147483647U }) {
        SCOPED_TRACE(saat);
        Zahlenbild bild;
        bild.setSize(5, 3);
        bild.setFill({ Fuellung::Rauschen, saat });
        std::vector<int> expected;
        // 5 x 3 cells need 15 draws, and pixel (x, y) takes draw y * 5 + x. Shifting the 64-bit
        // draw right by 56 leaves its top 8 bits, a grey from 0 to 255.
        for (std::uint64_t i = 0; i < 15; ++i)
            expected.push_back(static_cast<int>(splitMix(saat, i) >> 56));
        EXPECT_EQ(fillValues(bild), expected);
    }
    // Another seed, another picture.
    Zahlenbild a;
    Zahlenbild b;
    a.setFill({ Fuellung::Rauschen, 1 });
    b.setFill({ Fuellung::Rauschen, 2 });
    EXPECT_NE(fillValues(a), fillValues(b));
}

TEST(Zahlenbild, TypedCellsOverTheFillMakeThePicture)
{
    // The cells typed below count on the starting size of 4 x 3, hence the two assertions before
    // them.
    Zahlenbild bild;
    ASSERT_EQ(bild.width(), 4);
    ASSERT_EQ(bild.height(), 3);
    bild.setFill({ Fuellung::Kante });
    bild.setCell(0, 0, "10 20 30");
    bild.setCell(3, 0, "7");
    bild.setCell(1, 2, "255 0 128");
    bild.setCell(2, 1, "  "); // only spaces: the fill shows
    const TBitmap picture = bild.picture();
    ASSERT_EQ(picture.width(), 4);
    ASSERT_EQ(picture.height(), 3);
    EXPECT_EQ(picture.pixelFormat(), PixelFormat::Bit24);
    // Indexed as [y][x]. At width 4 the edge fill gives 0, 0, 255, 255 in each row, and the three
    // typed cells replace their values in it.
    const CellColour expected[3][4] = {
        { { 10, 20, 30 }, grey(0), grey(255), grey(7) },
        { grey(0), grey(0), grey(255), grey(255) },
        { grey(0), { 255, 0, 128 }, grey(255), grey(255) },
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(picture, x, y), expected[y][x]) << x << "," << y;
    }
}

TEST(Zahlenbild, ASizeChangeKeepsTheTypedCellsAndTheFillFollowsIt)
{
    Zahlenbild bild;
    bild.setFill({ Fuellung::Verlauf });
    // (3, 2) is the last cell of the starting 4 x 3 and falls outside once the size is 2 x 2, but
    // its text must survive.
    bild.setCell(3, 2, "9");
    bild.setCell(0, 0, "1 2 3");
    bild.setSize(2, 2);
    EXPECT_EQ(bild.picture().width(), 2);
    // At width 2 column 1 is the last and so 255; at width 16 the same column is 17.
    EXPECT_EQ(bild.fillColour(1, 1), grey(255));
    // A faulty cell outside the size does not count.
    bild.setCell(3, 3, "x");
    EXPECT_EQ(bild.firstFaultyCell(), std::nullopt);
    bild.setSize(16, 16);
    EXPECT_EQ(bild.cell(3, 2), "9");
    EXPECT_EQ(bild.cell(0, 0), "1 2 3");
    EXPECT_EQ(bild.fillColour(1, 1), grey(17));
    // The fault typed at (3, 3) while the picture was 2 x 2 counts as soon as the size takes that
    // cell in.
    EXPECT_EQ(bild.firstFaultyCell(), (TPoint { 3, 3 }));
    // The faulty text has to go first, because picture() throws while a cell inside the size is
    // faulty.
    bild.setCell(3, 3, "");
    EXPECT_EQ(pixel(bild.picture(), 0, 0), (CellColour { 1, 2, 3 }));
}

TEST(Zahlenbild, TheFirstFaultyCellInReadingOrderRefusesThePicture)
{
    Zahlenbild bild;
    EXPECT_EQ(bild.faultMessage(), "");
    // Reading order goes by row before column: (3, 1) comes before (1, 2) although its column is
    // further right and it was typed later.
    bild.setCell(1, 2, "1 2");
    bild.setCell(3, 1, "300");
    EXPECT_EQ(bild.firstFaultyCell(), (TPoint { 3, 1 }));
    EXPECT_EQ(bild.faultMessage(),
        "'300' ist kein gültiger Farbwert für Pixel (3, 1): jeder Wert liegt zwischen 0 und 255");
    try {
        bild.picture();
        ADD_FAILURE() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()), bild.faultMessage());
    }
    // With the first fault gone the next one is named, and its message speaks of the number of
    // values instead of their range.
    bild.setCell(3, 1, "");
    EXPECT_EQ(bild.faultMessage(),
        "'1 2' ist kein gültiger Farbwert für Pixel (1, 2): ein Grauwert oder drei Werte R G B");
}

TEST(Zahlenbild, SizesAndFillValuesOutsideTheirRangesAreRefused)
{
    Zahlenbild bild;
    // Both sides go from 1 to 16; the tests above use 1 x 1 and 16 x 16.
    for (const auto& [width, height] : { std::pair { 0, 3 }, { 3, 0 }, { 17, 3 }, { 3, 17 } })
        EXPECT_THROW(bild.setSize(width, height), std::invalid_argument) << width << "x" << height;
    // A refused size leaves the old one in place.
    EXPECT_EQ(bild.width(), Zahlenbild::kStartWidth);
    EXPECT_THROW(bild.setFill({ Fuellung::Grau, 256 }), std::invalid_argument);
    EXPECT_THROW(bild.setFill({ Fuellung::Rauschen, 2147483648U }), std::invalid_argument);
    // The refused fills changed nothing either: the value is still the one a new Zahlenbild starts
    // with.
    EXPECT_EQ(bild.fill().wert, 128U);
    // cell() goes by the largest size, not the current one: columns end at 15, while (3, 3) could
    // be typed above in a 2 x 2 picture.
    EXPECT_THROW(bild.cell(16, 0), std::out_of_range);
}
