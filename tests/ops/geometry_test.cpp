/*
 * Checks the mirror, the flip and the quarter turn of a bitmap, first on tiny pictures with
 * written-out results, then on random ones against slow versions. Small pictures are built by
 * fromRows from pixel numbers, changed in place by the operation and read back by rowsOf as
 * numbers again. Random pictures are copied before the operation, since the slow version works
 * from the original afterwards. Two fixtures repeat these comparisons at each vector level. The
 * remaining tests look at what surrounds the pixels: padding bytes, pixel format, bitmaps that
 * share a store, change notices and empty sizes.
 */
#include "at_vector_level.h"
#include "image/picture.h"
#include "ops/geometry.h"
#include "slow_geometry.h"
#include "test_support.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace test;

namespace {

// Pixel number n has its own value in every byte, so a pixel taken apart or put together from
// two shows as well as one in the wrong place.
Pixel numbered(int n)
{
    // The cast wraps at 256, so the numbers 0 to 255 stay distinct and 256 would look like 0.
    // Number 4 becomes red 5, green 105, blue 205 and fourth byte 55.
    const auto v = static_cast<std::uint8_t>(n);
    return { static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 101),
        static_cast<std::uint8_t>(v + 201), static_cast<std::uint8_t>(v + 51) };
}

// A picture built from rows of pixel numbers, top row first.
TBitmap fromRows(const std::vector<std::vector<int>>& rows, PixelFormat format = PixelFormat::Bit24)
{
    const int height = static_cast<int>(rows.size());
    // The first row sets the width for all of them, so every row must be at least as long. No rows
    // at all give a 0 x 0 picture.
    const int width = height > 0 ? static_cast<int>(rows[0].size()) : 0;
    TBitmap bitmap = marked(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            setPixel(bitmap, x, y,
                numbered(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
    }
    return bitmap;
}

// The pixel numbers of a picture, top row first, from blue, green and red; -1 for a pixel that is
// no numbered pixel.
std::vector<std::vector<int>> rowsOf(const TBitmap& bitmap)
{
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            Pixel p = pixelAt(bitmap, x, y);
            // Red alone gives the candidate number, and the comparison below then proves green and
            // blue. The mask undoes the wrap: red 0 gives -1, which becomes 255, and numbered(255)
            // does have red 0.
            const int n = (p.r - 1) & 0xFF;
            // The fourth byte is replaced by the expected one, so it cannot decide the result. A
            // test that cares about it has to compare whole pixels itself.
            p.fourth = numbered(n).fourth;
            rows[static_cast<std::size_t>(y)].push_back(p == numbered(n) ? n : -1);
        }
    }
    return rows;
}

// The turn is clockwise: the left column 1, 4 becomes the top row 4, 1. It also leaves a 32-bit
// picture where a 24-bit one went in, while the mirrors keep the format.
TEST(Geometry, WorkedExampleOfThreeByTwo)
{
    const std::vector<std::vector<int>> before { { 1, 2, 3 }, { 4, 5, 6 } };
    struct Case {
        std::string name;
        std::function<void(TBitmap&)> operation;
        std::vector<std::vector<int>> after;
        PixelFormat format;
    };
    const std::vector<Case> cases {
        { "spiegelnHorizontal", spiegelnHorizontal, { { 3, 2, 1 }, { 6, 5, 4 } },
            PixelFormat::Bit24 },
        { "spiegelnVertikal", spiegelnVertikal, { { 4, 5, 6 }, { 1, 2, 3 } }, PixelFormat::Bit24 },
        { "drehen", drehen, { { 4, 1 }, { 5, 2 }, { 6, 3 } }, PixelFormat::Bit32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap = fromRows(before);
        c.operation(bitmap);
        EXPECT_EQ(bitmap.pixelFormat(), c.format);
        EXPECT_EQ(rowsOf(bitmap), c.after);
    }
}

// A picture one pixel wide must survive the mirror unchanged, and one a pixel high the flip. In
// the 2 x 2 case the size cannot show a wrong turn, but the numbers do: anticlockwise would give
// 2, 4 over 1, 3.
TEST(Geometry, NarrowAndFlatPicturesAndTwoByTwo)
{
    struct Case {
        std::string name;
        std::function<void(TBitmap&)> operation;
        std::vector<std::vector<int>> before;
        std::vector<std::vector<int>> after;
    };
    const std::vector<Case> cases {
        { "mirror 1 wide", spiegelnHorizontal, { { 1 }, { 2 }, { 3 } }, { { 1 }, { 2 }, { 3 } } },
        { "flip 1 wide", spiegelnVertikal, { { 1 }, { 2 }, { 3 } }, { { 3 }, { 2 }, { 1 } } },
        { "turn 1 wide", drehen, { { 1 }, { 2 }, { 3 } }, { { 3, 2, 1 } } },
        { "mirror 1 high", spiegelnHorizontal, { { 1, 2, 3, 4 } }, { { 4, 3, 2, 1 } } },
        { "flip 1 high", spiegelnVertikal, { { 1, 2, 3, 4 } }, { { 1, 2, 3, 4 } } },
        { "turn 1 high", drehen, { { 1, 2, 3, 4 } }, { { 1 }, { 2 }, { 3 }, { 4 } } },
        { "turn 1 x 1", drehen, { { 7 } }, { { 7 } } },
        { "turn 2 x 2", drehen, { { 1, 2 }, { 3, 4 } }, { { 3, 1 }, { 4, 2 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap = fromRows(c.before);
        c.operation(bitmap);
        EXPECT_EQ(rowsOf(bitmap), c.after);
    }
}

TEST(Geometry, MirrorsTouchNoSpareBytesAtAnyPadding)
{
    // These widths make rows of 3, 6, 9, 12 and 15 pixel bytes, which leave every remainder on
    // division by four.
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(width);
        std::vector<std::vector<int>> rows(3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x)
                rows[static_cast<std::size_t>(y)].push_back(10 * y + x);
        }
        TBitmap mirrored = fromRows(rows);
        spiegelnHorizontal(mirrored);
        EXPECT_TRUE(spareBytesMarked(mirrored));
        TBitmap flipped = fromRows(rows);
        spiegelnVertikal(flipped);

        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                // Numbers are 10 * y + x, distinct because x stays below 10. At width 5 the
                // mirrored row 2 starts with 24, and the flipped row 0 starts with 20.
                EXPECT_EQ(
                    rowsOf(mirrored)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                    10 * y + width - 1 - x);
                EXPECT_EQ(rowsOf(flipped)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                    10 * (2 - y) + x);
            }
        }
    }
}

TEST(Drehen, FourthByteMovesWithItsPixelAndA24BitPictureGetsZero)
{
    TBitmap full = fromRows({ { 1, 2, 3 }, { 4, 5, 6 } }, PixelFormat::Bit32);
    drehen(full);
    const std::vector<std::vector<int>> turned { { 4, 1 }, { 5, 2 }, { 6, 3 } };
    // This has to stop the test on a wrong size or order, because the loop below reads fixed
    // positions of a picture 2 wide and 3 high. The loop then adds the fourth bytes, which rowsOf
    // ignores.
    ASSERT_EQ(rowsOf(full), turned);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(pixelAt(full, x, y),
                numbered(turned[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
    }

    TBitmap colours = fromRows({ { 1, 2, 3 }, { 4, 5, 6 } });
    drehen(colours);
    ASSERT_EQ(colours.pixelFormat(), PixelFormat::Bit32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(pixelAt(colours, x, y).fourth, 0);
    }
}

// Sizes around and between the tile edges, non-square both ways, heights that are and are not
// multiples of 16 (which changes how the turn writes); the largest ones are split across threads.
const std::pair<int, int> kAwkwardSizes[] = { { 2, 3 }, { 5, 1 }, { 1, 6 }, { 63, 65 }, { 64, 64 },
    { 129, 70 }, { 70, 129 }, { 257, 32 }, { 601, 443 }, { 443, 601 }, { 603, 480 } };

TEST(Geometry, RandomPicturesMatchTheSlowVersions)
{
    std::mt19937 random(42);
    for (const auto& [width, height] : kAwkwardSizes) {
        for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height)
                + (format == PixelFormat::Bit24 ? ", 24-bit" : ", 32-bit"));
            const TBitmap original = randomPicture(width, height, format, random);
            TBitmap turned(original);
            drehen(turned);
            // The expected picture is made from the original after the turn, so the copy must not
            // have written into pixels the two share.
            expectSamePixels(turned, turnedSlowly(original));

            if (format == PixelFormat::Bit32) {
                // Made 24-bit from a 32-bit store of its own, it is turned from the words that
                // are not packed yet; the fourth bytes must come out 0 all the same.
                TBitmap unpacked;
                unpacked.allocate(width, height, PixelFormat::Bit32);
                unpacked.draw(0, 0, original);
                unpacked.setPixelFormat(PixelFormat::Bit24);
                // The reference input goes through the same change to 24 bits, so the fourth bytes
                // of the original are dropped on both sides.
                TBitmap packed(original);
                packed.setPixelFormat(PixelFormat::Bit24);
                drehen(unpacked);
                expectSamePixels(unpacked, turnedSlowly(packed));
            }

            if (format == PixelFormat::Bit24) {
                TBitmap mirrored(original);
                spiegelnHorizontal(mirrored);
                expectSamePixels(mirrored, mirroredSlowly(original));
                EXPECT_TRUE(spareBytesMarked(mirrored));
                TBitmap flipped(original);
                spiegelnVertikal(flipped);
                expectSamePixels(flipped, flippedSlowly(original));
            }
        }
    }
}

// The turn of a 24-bit picture at each vector level: 4 x 4 blocks of packed words at the baseline,
// blocks of pixels spread by a byte shuffle from V2 on.
class TurnAtLevel : public AtVectorLevel { };

TEST_P(TurnAtLevel, RandomPicturesMatchTheSlowVersion)
{
    std::mt19937 random(7);
    for (const auto& [width, height] : kAwkwardSizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const TBitmap original = randomPicture(width, height, PixelFormat::Bit24, random);
        TBitmap turned(original);
        drehen(turned);
        expectSamePixels(turned, turnedSlowly(original));
    }
}

// Googletest pairs fixtures with their parameters when the tests are registered, so the
// TurnAtLevel test further down runs at these levels too and needs no line of its own.
INSTANTIATE_TEST_SUITE_P(Levels, TurnAtLevel, everyVectorLevel(), vectorLevelTestName);

// The mirror at each vector level: 4-byte moves, 21 pixels a byte permute at
// Vbmi; from a store it shares and in a store of its own.
class MirrorAtLevel : public AtVectorLevel { };

TEST_P(MirrorAtLevel, RandomPicturesMatchTheSlowVersion)
{
    std::mt19937 random(11);
    for (const auto& [width, height] : kAwkwardSizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const TBitmap original = randomPicture(width, height, PixelFormat::Bit24, random);
        TBitmap shared(original);
        spiegelnHorizontal(shared);
        expectSamePixels(shared, mirroredSlowly(original));
        EXPECT_TRUE(spareBytesMarked(shared));
        TBitmap own(original);
        // The returned row is not used. Asking for it gives the copy pixels of its own, so the
        // mirror that follows works in place instead of reading from the store of the original.
        own.scanLine(0);
        spiegelnHorizontal(own);
        expectSamePixels(own, mirroredSlowly(original));
        EXPECT_TRUE(spareBytesMarked(own));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, MirrorAtLevel, everyVectorLevel(), vectorLevelTestName);

TEST_P(TurnAtLevel, TurnsTheWordsItSharesWithAThirtyTwoBitPictureAsItsPackedPixels)
{
    // A turned picture made 24-bit again while the history keeps it at 32 bits: the turn reads
    // the shared words, clearing their fourth bytes, and leaves them to the 32-bit picture.
    // Heights that are and are not multiples of 16, odd widths, one pixel, and a size split
    // across threads.
    std::mt19937 random(7);
    // Height 16 is a full multiple of 16, while 33 leaves 1 row over, 19 leaves 3 and 443 leaves
    // 11.
    const std::pair<int, int> sizes[]
        = { { 1, 1 }, { 3, 1 }, { 1, 5 }, { 5, 16 }, { 17, 33 }, { 43, 19 }, { 601, 443 } };
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const TBitmap kept = randomPicture(width, height, PixelFormat::Bit32, random);
        // Drawn into a store of its own, because a copy made from kept could share its words and
        // change along with them, and the last check would then pass on damaged pixels.
        TBitmap keptCopy;
        keptCopy.allocate(width, height, PixelFormat::Bit32);
        keptCopy.draw(0, 0, kept);
        TBitmap plain;
        plain.allocate(width, height, PixelFormat::Bit24);
        plain.draw(0, 0, kept);
        TBitmap view(kept);
        view.setPixelFormat(PixelFormat::Bit24);
        // One more holder of the same words, this time as a 24-bit picture. It must still read as
        // the unturned pixels after view has been turned.
        const TBitmap read(view);
        drehen(view);
        expectSamePixels(view, turnedSlowly(plain));
        expectSamePixels(read, plain);
        expectSamePixels(kept, keptCopy);
    }
}

TEST(Geometry, TheBitmapThatSharedThePixelsKeepsThem)
{
    const std::vector<std::vector<int>> rows { { 1, 2, 3 }, { 4, 5, 6 } };
    for (const auto& operation : { spiegelnHorizontal, spiegelnVertikal, drehen }) {
        const TBitmap saved = fromRows(rows);
        TBitmap view(saved);
        operation(view);
        // The turn gives the copy a new size and format, so both the pixels and the format of the
        // saved bitmap are checked.
        EXPECT_EQ(rowsOf(saved), rows);
        EXPECT_EQ(saved.pixelFormat(), PixelFormat::Bit24);
    }
}

TEST(Geometry, ThePictureShowingTheBitmapHearsTheNewSize)
{
    struct Case {
        std::string name;
        void (*operation)(TBitmap&);
        int width;
        int height;
    };
    for (const Case& c : { Case { "spiegelnHorizontal", spiegelnHorizontal, 3, 2 },
             Case { "spiegelnVertikal", spiegelnVertikal, 3, 2 },
             Case { "drehen", drehen, 2, 3 } }) {
        SCOPED_TRACE(c.name);
        TPicture picture;
        picture.assign(fromRows({ { 1, 2, 3 }, { 4, 5, 6 } }));
        int notices = 0;
        std::pair<int, int> lastSize;
        // Set after assign, so that a notice from the assignment is not counted as one from the
        // operation.
        picture.setOnChange([&] {
            ++notices;
            lastSize = { picture.width(), picture.height() };
        });
        c.operation(picture.bitmap());
        // More than one notice is allowed. What counts is that the last one already finds the new
        // size, 2 x 3 after the turn of a 3 x 2 picture.
        EXPECT_GE(notices, 1);
        EXPECT_EQ(lastSize, std::make_pair(c.width, c.height));
    }
}

TEST(Geometry, EmptyPicturesStayEmpty)
{
    for (const auto& [width, height] :
        { std::pair { 0, 0 }, std::pair { 4, 0 }, std::pair { 0, 3 } }) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        TBitmap mirrored = marked(width, height);
        spiegelnHorizontal(mirrored);
        EXPECT_EQ(
            std::make_pair(mirrored.width(), mirrored.height()), std::make_pair(width, height));
        TBitmap flipped = marked(width, height);
        spiegelnVertikal(flipped);
        EXPECT_EQ(std::make_pair(flipped.width(), flipped.height()), std::make_pair(width, height));
        // Width and height change places even without pixels, so 4 x 0 becomes 0 x 4, and the
        // format still becomes 32-bit.
        TBitmap turned = marked(width, height);
        drehen(turned);
        EXPECT_EQ(std::make_pair(turned.width(), turned.height()), std::make_pair(height, width));
        EXPECT_EQ(turned.pixelFormat(), PixelFormat::Bit32);
    }
}

TEST(Drehen, FourTurnsGiveBackTheOriginal)
{
    std::mt19937 random(5);
    // A 32-bit picture carries its fourth bytes through all four turns, whereas a 24-bit one would
    // come back as 32-bit.
    const TBitmap original = randomPicture(37, 90, PixelFormat::Bit32, random);
    TBitmap bitmap(original);
    for (int i = 0; i < 4; ++i)
        drehen(bitmap);
    expectSamePixels(bitmap, original);
}

} // namespace
