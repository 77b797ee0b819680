/*
 * Checks the colour operations against tables of pixel values before and after. Most of the tests
 * lay the inputs out over a marked picture, run one operation and compare the pixels, and several
 * also compare the spare bytes at the row ends. The value tables run at the vector levels, while a
 * second list of operations serves the tests of change notices, shared pixels and split rows. The
 * contrast gets a closer look through its whole table of 256 entries. Inverting works on 32-bit
 * pictures and is tested separately at the end, with its behaviour on empty ones.
 */
#include "at_vector_level.h"
#include "image/error.h"
#include "ops/colour.h"
#include "test_support.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace test;

namespace {

using Operation = std::function<void(TBitmap&)>;

struct Mapping {
    Pixel before;
    Pixel after;
};

// The mappings are used both as input and as expected result, so one list has to be non-empty and
// laid out by the same index in both places.
struct ValueCase {
    std::string name;
    Operation operation;
    std::vector<Mapping> mappings;
};

const Pixel kWhite { 255, 255, 255 };
const Pixel kBlack { 0, 0, 0 };
const Pixel kRed { 255, 0, 0 };
const Pixel kGreen { 0, 255, 0 };
const Pixel kBlue { 0, 0, 255 };
// Three different channel values, so that a swapped, cleared or inverted channel cannot go
// unnoticed.
const Pixel kRgb { 10, 20, 30 };

std::vector<Mapping> grayStaysGray()
{
    std::vector<Mapping> mappings;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int v = 0; v < 256; ++v)
        mappings.push_back(
            { gray(static_cast<std::uint8_t>(v)), gray(static_cast<std::uint8_t>(v)) });
    return mappings;
}

// The first list is taken by value and extended, so the caller's list stays as it is.
std::vector<Mapping> concat(std::vector<Mapping> a, const std::vector<Mapping>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Operation brightness(std::int32_t amount)
{
    // The picture is target and source at once, which covers working in place. A larger or shared
    // source has tests of its own below.
    return [amount](TBitmap& bitmap) { helligkeit(bitmap, bitmap, amount); };
}

// The mean drops its fraction: 255 + 255 + 254 = 764 gives 254, and 1 + 0 + 1 gives 0. Sepia adds
// 68, 34 and 0 to that mean and stops at 255, so pure red with the mean 85 becomes 153, 119, 85,
// and 187 is the last gray whose red does not need limiting.
std::vector<ValueCase> valueCases()
{
    // An amount of -266 has the magnitude 266, whose low 8 bits are 10, so 10, 20, 30 becomes 0,
    // 10, 20. By the same rule 256 counts as 0 and changes nothing.
    return {
        { "graustufen", graustufen,
            concat(grayStaysGray(),
                { { kRed, gray(76) }, { kGreen, gray(150) }, { kBlue, gray(27) },
                    { { 255, 255, 0 }, gray(227) }, { kRgb, gray(18) } }) },
        { "mittelwert", mittelwert,
            { { kWhite, kWhite }, { kBlack, kBlack }, { kRed, gray(85) }, { kGreen, gray(85) },
                { kBlue, gray(85) }, { { 255, 255, 254 }, gray(254) }, { { 1, 0, 1 }, gray(0) } } },
        { "helligkeit +15", brightness(15),
            { { { 0, 239, 240 }, { 15, 254, 255 } }, { kWhite, kWhite },
                { kRgb, { 25, 35, 45 } } } },
        { "helligkeit -15", brightness(-15),
            { { { 0, 15, 16 }, { 0, 0, 1 } }, { kWhite, gray(240) }, { kRgb, { 0, 5, 15 } } } },
        { "helligkeit +1", brightness(1), { { kRgb, { 11, 21, 31 } }, { kWhite, kWhite } } },
        { "helligkeit 0", brightness(0),
            { { kRgb, kRgb }, { kWhite, kWhite }, { kBlack, kBlack } } },
        { "helligkeit +255", brightness(255), { { kBlack, kWhite }, { kRgb, kWhite } } },
        { "helligkeit -255", brightness(-255), { { kWhite, kBlack }, { kRgb, kBlack } } },
        // Only the low 8 bits of the magnitude count.
        { "helligkeit 256", brightness(256), { { kRgb, kRgb } } },
        { "helligkeit -266", brightness(-266), { { kRgb, { 0, 10, 20 } } } },
        { "kontrast 55", [](TBitmap& b) { kontrast(b, 55); },
            { { { 128, 0, 45 }, { 128, 0, 0 } }, { { 46, 209, 210 }, { 1, 254, 255 } },
                { { 138, 118, 255 }, { 143, 113, 255 } } } },
        { "kontrast 0", [](TBitmap& b) { kontrast(b, 0); },
            concat(grayStaysGray(), { { kRgb, kRgb } }) },
        { "sepia", sepia,
            { { kBlack, { 68, 34, 0 } }, { gray(187), { 255, 221, 187 } },
                { gray(188), { 255, 222, 188 } }, { gray(221), { 255, 255, 221 } },
                { kWhite, kWhite }, { kRed, { 153, 119, 85 } }, { kGreen, { 153, 119, 85 } },
                { kBlue, { 153, 119, 85 } } } },
        { "nurRot", nurRot, { { kRgb, { 10, 0, 0 } } } },
        { "nurGruen", nurGruen, { { kRgb, { 0, 20, 0 } } } },
        { "nurBlau", nurBlau, { { kRgb, { 0, 0, 30 } } } },
        { "tauscheRG", tauscheRG, { { kRgb, { 20, 10, 30 } } } },
        { "tauscheRB", tauscheRB, { { kRgb, { 30, 20, 10 } } } },
        { "tauscheGB", tauscheGB, { { kRgb, { 10, 30, 20 } } } },
        { "invertiereR", invertiereR, { { kRgb, { 245, 20, 30 } } } },
        { "invertiereG", invertiereG, { { kRgb, { 10, 235, 30 } } } },
        { "invertiereB", invertiereB, { { kRgb, { 10, 20, 225 } } } },
    };
}

// Lays the mappings' inputs out over a picture of the given width, row after row and repeated to
// fill it, so that each input lands at many places and both in the vectorised part of a row and
// in its tail.
TBitmap layOut(const std::vector<Mapping>& mappings, int width, int height)
{
    // The marked picture has known spare bytes at the row ends, which spareBytesMarked can look
    // for after the operation. A size without pixels skips the loops and so never reaches the
    // remainder by the list's size.
    TBitmap bitmap = marked(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            setPixel(bitmap, x, y,
                mappings[static_cast<std::size_t>(y * width + x) % mappings.size()].before);
    }
    return bitmap;
}

// The colour operations at each vector level: byte shuffles for grayscale, the mean, sepia and the
// swaps from V2, table look-ups by byte shuffles from V3 and by byte permutes at Vbmi, and loops
// the compiler vectorised for each level.
class ColourAtLevel : public AtVectorLevel { };

TEST_P(ColourAtLevel, MapPixelsAsDefinedAtEveryWidthWithoutTouchingSpareBytes)
{
    // Widths 1 to 5 give every row padding; 63, 70 and 133 reach the vectorised loops, 63 ending
    // exactly where a 21-pixel step does.
    for (const ValueCase& c : valueCases()) {
        for (const int width : { 1, 2, 3, 4, 5, 63, 70, 133 }) {
            SCOPED_TRACE(c.name + ", width " + std::to_string(width));
            // Rounds up to the rows needed for one pass through the list and adds one. 261
            // mappings at width 70 need 4 rows and get 5, so each mapping occurs at least once and
            // some again at another column.
            const int height
                = static_cast<int>((c.mappings.size() + static_cast<std::size_t>(width) - 1)
                      / static_cast<std::size_t>(width))
                + 1;
            TBitmap bitmap = layOut(c.mappings, width, height);
            c.operation(bitmap);
            ASSERT_EQ(bitmap.width(), width);
            ASSERT_EQ(bitmap.height(), height);
            ASSERT_EQ(bitmap.pixelFormat(), PixelFormat::Bit24);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Must use the same index as layOut, otherwise pixels would be compared with
                    // another mapping's result.
                    const Mapping& m
                        = c.mappings[static_cast<std::size_t>(y * width + x) % c.mappings.size()];
                    ASSERT_EQ(pixelAt(bitmap, x, y), m.after)
                        << "from " << m.before << " at (" << x << ", " << y << ")";
                }
            }
            // Vector loops may write whole blocks; this shows that none of them ran over the last
            // pixel into the padding.
            EXPECT_TRUE(spareBytesMarked(bitmap));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ColourAtLevel, everyVectorLevel(), vectorLevelTestName);

// The contrast table read back from a picture of 256 pixels whose blue, green and red run through
// every value at different places, so that a channel left out or mixed up shows.
std::array<std::uint8_t, 256> contrastTable(std::uint8_t amount)
{
    TBitmap bitmap = marked(16, 16);
    for (int i = 0; i < 256; ++i) {
        // The sums wrap at 256, so each channel still takes all 256 values, in a shifted order.
        // Pixel 200 has blue 200, green 114 and red 29.
        setPixel(bitmap, i % 16, i / 16,
            { static_cast<std::uint8_t>(i + 85), static_cast<std::uint8_t>(i + 170),
                static_cast<std::uint8_t>(i) });
    }
    kontrast(bitmap, amount);
    std::array<std::uint8_t, 256> fromBlue {};
    std::array<std::uint8_t, 256> fromGreen {};
    std::array<std::uint8_t, 256> fromRed {};
    for (int i = 0; i < 256; ++i) {
        const Pixel p = pixelAt(bitmap, i % 16, i / 16);
        // Each result is stored under the input value its channel had at this pixel, repeating the
        // shifts used above. The cast to 8 bits wraps the index in the same way.
        fromBlue[static_cast<std::uint8_t>(i)] = p.b;
        fromGreen[static_cast<std::uint8_t>(i + 170)] = p.g;
        fromRed[static_cast<std::uint8_t>(i + 85)] = p.r;
    }
    // One table serves all three channels. These checks do not end the function, so the caller
    // gets the blue table even when they fail.
    EXPECT_EQ(fromGreen, fromBlue);
    EXPECT_EQ(fromRed, fromBlue);
    return fromBlue;
}

TEST(Kontrast, TableFor55IsThePrintedOne)
{
    // Entries 32 to 223, sixteen to a line; 0 to 31 are 0 and 224 to 255 are 255.
    const std::uint8_t printed[12][16] = {
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2 },
        { 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 20, 21, 23, 24, 26, 27 },
        { 29, 30, 32, 33, 35, 37, 38, 40, 41, 43, 44, 46, 47, 49, 51, 52 },
        { 54, 55, 57, 58, 60, 61, 63, 64, 66, 68, 69, 71, 72, 74, 75, 77 },
        { 78, 80, 82, 83, 85, 86, 88, 89, 91, 92, 94, 95, 97, 99, 100, 102 },
        { 103, 105, 106, 108, 109, 111, 113, 114, 116, 117, 119, 120, 122, 123, 125, 126 },
        { 128, 130, 131, 133, 134, 136, 137, 139, 140, 142, 143, 145, 147, 148, 150, 151 },
        { 153, 154, 156, 157, 159, 161, 162, 164, 165, 167, 168, 170, 171, 173, 174, 176 },
        { 178, 179, 181, 182, 184, 185, 187, 188, 190, 192, 193, 195, 196, 198, 199, 201 },
        { 202, 204, 205, 207, 209, 210, 212, 213, 215, 216, 218, 219, 221, 223, 224, 226 },
        { 227, 229, 230, 232, 233, 235, 236, 238, 240, 241, 243, 244, 246, 247, 249, 250 },
        { 252, 254, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 },
    };
    std::array<std::uint8_t, 256> expected {};
    // Entry 129 is found at row (129 - 32) / 16 = 6, column 1, and reads 130, which is 1 · 1.55
    // rounded to 2, plus 128.
    for (int i = 0; i < 256; ++i)
        expected[static_cast<std::size_t>(i)] = i < 32 ? 0
            : i >= 224                                 ? 255
                                                       : printed[(i - 32) / 16][(i - 32) % 16];
    const auto table = contrastTable(55);
    // The entries are compared as int so that a failure prints numbers instead of characters.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(int { table[static_cast<std::size_t>(i)] },
            int { expected[static_cast<std::size_t>(i)] })
            << "entry " << i;
}

TEST(Kontrast, HalfwayProductsRoundToEvenAndZeroIsIdentity)
{
    // With 50 the factor is exactly 1.5: 1.5 -> 2, 4.5 -> 4, -1.5 -> -2, -4.5 -> -4.
    const auto table50 = contrastTable(50);
    EXPECT_EQ(table50[129], 130);
    EXPECT_EQ(table50[131], 132);
    EXPECT_EQ(table50[127], 126);
    EXPECT_EQ(table50[125], 124);
    // Not a tie: 2 · 1.5 is exactly 3, so this entry does not depend on the rounding rule.
    EXPECT_EQ(table50[130], 131);

    const auto table0 = contrastTable(0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table0[static_cast<std::size_t>(i)], i);
}

TEST(Kontrast, FactorIsTheSinglePrecisionValueOfTheExactQuotient)
{
    // Forming amount / 100 + 1 in single precision gives a factor one step off for these
    // amounts, and these entries then differ by one.
    struct Entry {
        std::uint8_t amount;
        std::size_t index;
        std::uint8_t value;
    };
    // With 18, entry 53 is -75 · 1.18 = -88.5. The nearest single-precision factor lies just below
    // 1.18, so the product rounds to -88 and the entry is 40; the next factor up would give -89
    // and 39. The other entries are ties of the same kind.
    for (const Entry& e : { Entry { 18, 53, 40 }, Entry { 18, 103, 99 }, Entry { 18, 153, 157 },
             Entry { 18, 203, 216 }, Entry { 43, 78, 57 }, Entry { 43, 178, 199 } }) {
        SCOPED_TRACE("amount " + std::to_string(e.amount) + ", entry " + std::to_string(e.index));
        EXPECT_EQ(contrastTable(e.amount)[e.index], e.value);
    }
}

TEST(Helligkeit, ReadsTheTopLeftOfALargerSourceAndLeavesItAlone)
{
    // The source is wider and higher than the target, so its rows have another stride.
    TBitmap source = marked(5, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            setPixel(source, x, y,
                { static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(10 * y), 250 });
        }
    }
    TBitmap sourceCopy = marked(5, 4);
    // The reference is drawn into a picture of its own. A copy made by the constructor would share
    // its pixels with the source and could change along with it.
    sourceCopy.draw(0, 0, source);
    // The target starts black, so any value found in it afterwards has to come from the source.
    TBitmap target = layOut({ { kBlack, kBlack } }, 3, 2);

    helligkeit(target, source, 15);

    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Red follows the column and green the row, so a wrong stride or a shifted start shows
            // in the numbers. Blue is 250 + 15 and checks the limit.
            const Pixel expected { static_cast<std::uint8_t>(10 * x + 15),
                static_cast<std::uint8_t>(10 * y + 15), 255 };
            EXPECT_EQ(pixelAt(target, x, y), expected) << x << ", " << y;
        }
    }
    EXPECT_TRUE(spareBytesMarked(target));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pixelAt(source, x, y), pixelAt(sourceCopy, x, y));
    }
}

TEST(Helligkeit, TargetSharingTheSourceStoreGetsItsOwn)
{
    TBitmap source = layOut({ { kRgb, kRgb }, { kBlack, kBlack } }, 3, 2);
    TBitmap target(source);
    // Makes sure the test starts from the shared state it is about; with separate stores the
    // checks below would prove nothing.
    ASSERT_TRUE(target.sharesPixelsWith(source));

    helligkeit(target, source, -15);

    EXPECT_EQ(pixelAt(target, 0, 0), (Pixel { 0, 5, 15 }));
    EXPECT_EQ(pixelAt(target, 1, 0), kBlack);
    // Writing the target must have given it a store of its own first, or the source would now show
    // 0, 5, 15 as well.
    EXPECT_EQ(pixelAt(source, 0, 0), kRgb);
    EXPECT_FALSE(target.sharesPixelsWith(source));
}

// The flag says whether the operation reports a change on the picture itself. Two later tests use
// the same list merely as a set of operations and ignore the flag.
struct NoticeCase {
    std::string name;
    Operation operation;
    bool notice;
};

std::vector<NoticeCase> noticeCases()
{
    // The operations with false here change pixels too, but send no notice, so code that relies on
    // the notice must not expect one from them.
    return {
        { "graustufen", graustufen, true },
        { "mittelwert", mittelwert, true },
        { "helligkeit", brightness(15), false },
        { "kontrast", [](TBitmap& b) { kontrast(b, 55); }, false },
        { "sepia", sepia, false },
        { "nurRot", nurRot, true },
        { "nurGruen", nurGruen, true },
        { "nurBlau", nurBlau, true },
        { "tauscheRG", tauscheRG, true },
        { "tauscheRB", tauscheRB, true },
        { "tauscheGB", tauscheGB, true },
        { "invertiereR", invertiereR, true },
        { "invertiereG", invertiereG, true },
        { "invertiereB", invertiereB, true },
    };
}

TEST(ColourOperations, SendTheChangeNoticeExactlyWhereDefinedAlsoOnEmptyPictures)
{
    for (const NoticeCase& c : noticeCases()) {
        for (const auto& [width, height] :
            { std::pair { 3, 2 }, std::pair { 0, 0 }, std::pair { 4, 0 } }) {
            SCOPED_TRACE(c.name + " on " + std::to_string(width) + " x " + std::to_string(height));
            TBitmap bitmap = layOut({ { kRgb, kRgb } }, width, height);
            // Attached after the picture is filled, so that building it does not count.
            NoticeCounter notices(bitmap);
            c.operation(bitmap);
            // The count is the same for pictures without pixels: an operation that notifies does
            // so once even when it had nothing to change.
            EXPECT_EQ(notices.count, c.notice ? 1 : 0);
            EXPECT_EQ(bitmap.width(), width);
            EXPECT_EQ(bitmap.height(), height);
        }
    }
}

TEST(ColourOperations, LeaveABitmapThatSharedThePixelsUnchanged)
{
    for (const NoticeCase& c : noticeCases()) {
        SCOPED_TRACE(c.name);
        TBitmap view = layOut({ { kRgb, kRgb }, { kRed, kRed }, { gray(100), gray(100) } }, 4, 3);
        // Copying shares the pixels, as a saved state would, and the operation then has to
        // separate the two before it writes.
        const TBitmap saved(view);
        c.operation(view);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Worked out from the constants and not read from the other picture, which might
                // have been changed in the same way.
                const Pixel before
                    = std::array { kRgb, kRed, gray(100) }[static_cast<std::size_t>(y * 4 + x) % 3];
                ASSERT_EQ(pixelAt(saved, x, y), before);
            }
        }
        // Pixel 0 is 10, 20, 30, a value that each listed operation changes. An operation that did
        // nothing would pass the loop above but not this.
        EXPECT_NE(pixelAt(view, 0, 0), kRgb);

        // The same bytes, spare ones included, as on a picture that owns its pixels.
        TBitmap alone = layOut({ { kRgb, kRgb }, { kRed, kRed }, { gray(100), gray(100) } }, 4, 3);
        c.operation(alone);
        // The rows lie bottom up in memory, so the last row, number 2, has the lowest address and
        // three strides from there cover the whole picture.
        const std::size_t bytes = alone.stride() * 3;
        EXPECT_EQ(0, std::memcmp(view.constScanLine(2), alone.constScanLine(2), bytes));
    }
}

TEST(ColourOperations, RowsSplitAcrossThreadsGiveTheSameResultAsOneThread)
{
    // Large enough that the rows are split; an odd width leaves a tail in every row.
    std::mt19937 random(7);
    const TBitmap original = randomPicture(601, 443, PixelFormat::Bit24, random);
    for (const NoticeCase& c : noticeCases()) {
        SCOPED_TRACE(c.name);
        TBitmap split = marked(original.width(), original.height());
        // Drawn into marked pictures instead of copied, so the two share no pixels and their spare
        // bytes can still be checked.
        split.draw(0, 0, original);
        TBitmap single = marked(original.width(), original.height());
        single.draw(0, 0, original);
        c.operation(split);
        {
            // The limit lasts as long as this object, hence the block of its own: the single run
            // alone is held to one thread and the next operation may split its rows again.
            const ThreadLimit oneThread(1);
            c.operation(single);
        }
        for (int y = 0; y < original.height(); ++y) {
            for (int x = 0; x < original.width(); ++x)
                ASSERT_EQ(pixelAt(split, x, y), pixelAt(single, x, y)) << x << ", " << y;
        }
        EXPECT_TRUE(spareBytesMarked(split));
    }
}

// A 32-bit picture whose bytes, the fourth included, all differ from their neighbours.
TBitmap numbered32(int width, int height)
{
    TBitmap bitmap = marked(width, height, PixelFormat::Bit32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Four numbers are used for each pixel, so the values wrap after 64 pixels: pixel 64
            // starts again at 0.
            const auto n = static_cast<std::uint8_t>(4 * (y * width + x));
            setPixel(bitmap, x, y,
                { n, static_cast<std::uint8_t>(n + 1), static_cast<std::uint8_t>(n + 2),
                    static_cast<std::uint8_t>(n + 3) });
        }
    }
    return bitmap;
}

TEST(Invertieren, ComplementsEveryByteTheFourthIncludedAndASecondCallRestores)
{
    for (const auto& [width, height] : { std::pair { 1, 1 }, std::pair { 3, 2 }, std::pair { 1, 5 },
             std::pair { 5, 1 }, std::pair { 67, 9 }, std::pair { 700, 400 } }) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const TBitmap original = numbered32(width, height);
        // The copy shares its pixels with the original, which is compared with below. Inverting
        // must therefore leave the original alone as well.
        TBitmap bitmap(original);
        NoticeCounter notices(bitmap);

        invertieren(bitmap);
        EXPECT_EQ(notices.count, 1);
        ASSERT_EQ(bitmap.pixelFormat(), PixelFormat::Bit32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Pixel p = pixelAt(original, x, y);
                // The fourth byte is inverted like the colours, so 0, 1, 2, 3 becomes 255, 254,
                // 253, 252.
                const Pixel expected { static_cast<std::uint8_t>(255 - p.r),
                    static_cast<std::uint8_t>(255 - p.g), static_cast<std::uint8_t>(255 - p.b),
                    static_cast<std::uint8_t>(255 - p.fourth) };
                ASSERT_EQ(pixelAt(bitmap, x, y), expected) << x << ", " << y;
            }
        }

        invertieren(bitmap);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(pixelAt(bitmap, x, y), pixelAt(original, x, y)) << x << ", " << y;
        }
    }
}

TEST(Invertieren, PictureWithoutRowsFailsBeforeAnyChange)
{
    // Without rows the width makes no difference: 0 x 0 and 3 x 0 fail alike.
    for (const int width : { 0, 3 }) {
        SCOPED_TRACE(width);
        TBitmap bitmap;
        bitmap.setPixelFormat(PixelFormat::Bit32);
        bitmap.setWidth(width);
        NoticeCounter notices(bitmap);
        try {
            invertieren(bitmap);
            FAIL() << "no error";
        } catch (const AppError& error) {
            // The message is that of a row index out of range. This differs from the 24-bit
            // operations above, which accept a picture without rows.
            EXPECT_STREQ(error.what(), "Scan line index out of range");
        }
        // The error has to come before the notice, so nobody is told of a change that did not
        // happen.
        EXPECT_EQ(notices.count, 0);
        EXPECT_EQ(bitmap.width(), width);
        EXPECT_EQ(bitmap.height(), 0);
    }
}

TEST(Invertieren, RowsWithoutPixelsInvertNothingAndNotify)
{
    TBitmap bitmap;
    bitmap.setPixelFormat(PixelFormat::Bit32);
    // Three rows of width 0: the rows exist, so there is no index error, and the call ends
    // normally with its notice.
    bitmap.setHeight(3);
    NoticeCounter notices(bitmap);
    invertieren(bitmap);
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(bitmap.height(), 3);
}

} // namespace
