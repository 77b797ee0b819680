/*
 * Checks the reduced copy of a picture, the counts of its channel values and the statistics worked
 * out from such counts. A bitmap is first read into plain pixels by plainOf, from which
 * referenceReduce and referenceHistogram compute the expected result straight from the definition,
 * and sameAsReference and expectSameHistogram then compare. Three fixtures repeat this at each
 * vector level, for the reduced copy, for the histogram and for tests of both. Counts derived
 * after an operation need a histogram taken before it, and are compared with a fresh count of the
 * changed picture. The statistics are checked without a picture, on counts written out by hand.
 */
#include "at_vector_level.h"
#include "operation_rows.h"
#include "ops/colour.h"
#include "ops/geometry.h"
#include "ops/measure.h"
#include "test_support.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace test;

namespace {

// The pixels of a picture as plain values, top row first, read before anything else touches it.
struct Plain {
    int width = 0;
    int height = 0;
    // Holds width * height pixels, row after row without padding, so pixel (1, 2) of a picture 4
    // wide is entry 9.
    std::vector<Pixel> pixels;

    // Does no range check of its own, so x and y must lie inside the picture.
    const Pixel& at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
            + static_cast<std::size_t>(x)];
    }
};

Plain plainOf(const TBitmap& bitmap)
{
    Plain plain { bitmap.width(), bitmap.height(), {} };
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            Pixel p = pixelAt(bitmap, x, y);
            // With the fourth byte at 0, 24-bit and 32-bit pictures give the same plain pixels,
            // and a random fourth byte cannot reach an expected result.
            p.fourth = 0;
            plain.pixels.push_back(p);
        }
    }
    return plain;
}

// Any number other than 0 and 1 gives blue, so callers must keep c between 0 and 2.
std::uint8_t channel(const Pixel& p, int c) { return c == 0 ? p.r : c == 1 ? p.g : p.b; }

// The reduced copy from its definition: every picture pixel is cut into outWidth x outHeight
// equal sub-pixels, so that output pixel (X, Y) is exactly the block of w x h sub-pixels from
// (X * w, Y * h); its value is their mean, rounded half up. Summed along the sub-pixel row
// first, then down the column, to keep the test quick.
Plain referenceReduce(const Plain& in, int outWidth, int outHeight)
{
    const int w = in.width;
    const int h = in.height;
    // The number of sub-pixels in each output pixel and so the divisor of every mean. It is w * h
    // of the picture, whatever the output size.
    const std::uint64_t count = std::uint64_t(w) * std::uint64_t(h);
    Plain out { outWidth, outHeight, {} };
    out.pixels.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight));
    // Three sums for each picture row, for the current output column alone. They are filled once
    // for X and then reused by every output row Y.
    std::vector<std::uint64_t> alongRow(static_cast<std::size_t>(h) * 3);
    for (int X = 0; X < outWidth; ++X) {
        for (int y = 0; y < h; ++y) {
            for (int c = 0; c < 3; ++c) {
                std::uint64_t sum = 0;
                // u counts sub-pixel columns and u / outWidth is the picture column it lies in.
                // From 3 columns to 2, X = 0 covers u = 0, 1, 2 and so columns 0, 0, 1, while X =
                // 1 covers columns 1, 2, 2. The products are made in 64 bits, because u can run up
                // to the product of both widths.
                for (std::int64_t u = std::int64_t(X) * w; u < std::int64_t(X + 1) * w; ++u)
                    sum += channel(in.at(static_cast<int>(u / outWidth), y), c);
                alongRow[static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(c)] = sum;
            }
        }
        for (int Y = 0; Y < outHeight; ++Y) {
            std::uint64_t sums[3] = {};
            // The same division of the height: a picture row counts as often as its sub-pixel rows
            // fall into this block.
            for (std::int64_t v = std::int64_t(Y) * h; v < std::int64_t(Y + 1) * h; ++v) {
                for (int c = 0; c < 3; ++c)
                    sums[c] += alongRow[static_cast<std::size_t>(v / outHeight) * 3
                        + static_cast<std::size_t>(c)];
            }
            // floor(sum / count + 1/2)
            const auto round = [&](std::uint64_t s) {
                // Doubling both sides keeps the half in whole numbers. A sum of 1 over 2
                // sub-pixels gives (2 + 2) / 4 = 1, and 1 over 3 gives (2 + 3) / 6 = 0.
                return static_cast<std::uint8_t>((2 * s + count) / (2 * count));
            };
            out.pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(outWidth)
                + static_cast<std::size_t>(X)]
                = { round(sums[0]), round(sums[1]), round(sums[2]), 0 };
        }
    }
    return out;
}

// Compares a reduced bitmap with the part of a plain reference that starts at (left, top); the
// fourth byte of a 32-bit result must be 0.
::testing::AssertionResult sameAsReference(
    const TBitmap& reduced, const Plain& expected, int left = 0, int top = 0)
{
    // Runs over the size of the reduced bitmap, so an empty or too small one passes. Callers that
    // care about the size check it on their own. The part read must also lie inside the reference.
    for (int y = 0; y < reduced.height(); ++y) {
        for (int x = 0; x < reduced.width(); ++x) {
            const Pixel got = pixelAt(reduced, x, y);
            const Pixel& want = expected.at(left + x, top + y);
            if (got != want) {
                return ::testing::AssertionFailure()
                    << "output pixel (" << left + x << ", " << top + y << ") is " << got << ", not "
                    << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The right and bottom edges lie just outside the region, as in { 12, 10, 13, 11 }, which is a
// single pixel.
TRect whole(int outWidth, int outHeight) { return { 0, 0, outWidth, outHeight }; }

const PixelFormat kFormats[] = { PixelFormat::Bit24, PixelFormat::Bit32 };

std::string nameOf(PixelFormat format) { return format == PixelFormat::Bit24 ? "24" : "32"; }

// The reduced copy and the histogram at every vector level: each level has loops of its own.
class Reduce : public AtVectorLevel { };
// Separate names for the histogram tests and for those that also use the reduced copy. Each
// fixture needs its own instantiation below to run at all.
class Histograms : public AtVectorLevel { };
class Measure : public AtVectorLevel { };

TEST_P(Reduce, MatchesReferenceOnRandomPictures)
{
    struct Case {
        int w, h, outWidth, outHeight;
    };
    // With 2 x 301 to 1 x 1 all rows go into one output pixel. 257 rows of 255 add up to 65535,
    // the most that 16 bits hold, so 301 bright rows go past it.
    const Case cases[] = {
        { 37, 5, 7, 3 }, // uneven in both directions
        { 1, 1, 1, 1 },
        { 5, 1, 2, 1 },
        { 1, 7, 1, 3 },
        { 13, 11, 13, 11 }, // identity
        { 16, 9, 8, 3 }, // whole multiples: no partial rows or columns
        { 3, 3, 2, 2 },
        { 4, 4, 3, 1 },
        { 100, 3, 99, 2 }, // nearly the picture's size
        { 641, 97, 37, 23 },
        { 2, 301, 1, 1 }, // more whole rows than 16-bit sums hold
        { 7, 1000, 7, 3 },
        { 6, 4, 1, 1 },
    };
    std::mt19937 random(7);
    for (const PixelFormat format : kFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(nameOf(format) + " bits, " + std::to_string(c.w) + "x"
                + std::to_string(c.h) + " to " + std::to_string(c.outWidth) + "x"
                + std::to_string(c.outHeight));
            const TBitmap picture = randomPicture(c.w, c.h, format, random);
            const Plain expected = referenceReduce(plainOf(picture), c.outWidth, c.outHeight);
            const TBitmap reduced
                = reduce(picture, c.outWidth, c.outHeight, whole(c.outWidth, c.outHeight));
            // The sizes are asserted first, because the comparison below follows the size of the
            // result and would accept one that is too small.
            ASSERT_EQ(reduced.width(), c.outWidth);
            ASSERT_EQ(reduced.height(), c.outHeight);
            ASSERT_EQ(reduced.pixelFormat(), format);
            EXPECT_TRUE(sameAsReference(reduced, expected));
        }
    }
}

TEST_P(Reduce, WorkedExamplesOfWeightsAndRounding)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> row; // a one-row gray picture
        std::vector<std::uint8_t> expected;
    };
    const std::vector<Case> cases = {
        // Output pixel 0 covers column 0 and half of column 1: (2 * 0 + 3) / 3 and (3 + 2 * 6) / 3.
        { "three to two", { 0, 3, 6 }, { 1, 5 } },
        { "a half rounds up", { 0, 1 }, { 1 } },
        { "a third rounds down", { 0, 0, 1 }, { 0 } },
        { "two thirds round up", { 0, 1, 1 }, { 1 } },
        { "255 stays 255", { 255, 255, 255, 255, 255 }, { 255, 255 } },
        // (3 * 10 + 2 * 20) / 5, (20 + 3 * 30 + 40) / 5, (2 * 40 + 3 * 50) / 5.
        { "five to three", { 10, 20, 30, 40, 50 }, { 14, 30, 46 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One row in and one row out, so the vertical weights are all alike and just the
        // horizontal ones show in the result.
        TBitmap picture = marked(static_cast<int>(c.row.size()), 1);
        for (std::size_t x = 0; x < c.row.size(); ++x)
            setPixel(picture, static_cast<int>(x), 0, gray(c.row[x]));
        const int outWidth = static_cast<int>(c.expected.size());
        const TBitmap reduced = reduce(picture, outWidth, 1, whole(outWidth, 1));
        ASSERT_EQ(reduced.width(), outWidth);
        for (int x = 0; x < outWidth; ++x)
            EXPECT_EQ(pixelAt(reduced, x, 0), gray(c.expected[static_cast<std::size_t>(x)]))
                << "at " << x;
    }
}

// Every bit of the sums in use: a white picture stays white through every kind of sum, the
// widest ones too (a divisor from 2^23 on).
TEST_P(Reduce, WhiteStaysWhiteWhateverTheSums)
{
    struct Case {
        int w, h, outWidth, outHeight;
    };
    // The divisors are 5 * 512 = 2560, 5 * 600 = 3000 and 4099 * 2053 = 8415247. A white channel
    // in the last case sums to 255 * 8415247 = 2145887985, just below 2^31, so a sum kept too
    // narrow would darken the result.
    const Case cases[] = { { 5, 512, 5, 2 }, { 5, 600, 3, 2 }, { 4099, 2053, 2, 3 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The fill below writes three bytes a pixel and stops there, which leaves the spare bytes
        // of each row as they were marked.
        TBitmap picture = marked(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            std::fill_n(picture.scanLine(y), 3 * c.w, std::uint8_t { 255 });
        const TBitmap reduced
            = reduce(picture, c.outWidth, c.outHeight, whole(c.outWidth, c.outHeight));
        for (int y = 0; y < c.outHeight; ++y) {
            // Asserted, so that a wrong sum ends the test at its first pixel.
            for (int x = 0; x < c.outWidth; ++x)
                ASSERT_EQ(pixelAt(reduced, x, y), gray(255)) << x << ", " << y;
        }
    }
}

TEST_P(Reduce, WideSumsMatchReference)
{
    // 4099 x 2053 into 2 x 3 has the divisor 4099 * 2053, above 2^23.
    std::mt19937 random(11);
    const TBitmap picture = randomPicture(4099, 2053, PixelFormat::Bit24, random);
    // The reference adds in 64 bits, so it stays exact at this size.
    const Plain expected = referenceReduce(plainOf(picture), 2, 3);
    EXPECT_TRUE(sameAsReference(reduce(picture, 2, 3, whole(2, 3)), expected));
}

TEST_P(Reduce, IdentityKeepsEveryPixelAndClearsTheFourthByte)
{
    std::mt19937 random(3);
    for (const PixelFormat format : kFormats) {
        SCOPED_TRACE(nameOf(format));
        const TBitmap picture = randomPicture(9, 4, format, random);
        // At the size of the picture each block of sub-pixels falls inside one pixel, so the mean
        // is that pixel itself and no rounding can change it.
        const TBitmap reduced = reduce(picture, 9, 4, whole(9, 4));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 9; ++x) {
                Pixel p = pixelAt(picture, x, y);
                p.fourth = 0;
                ASSERT_EQ(pixelAt(reduced, x, y), p) << x << ", " << y;
            }
        }
    }
}

TEST_P(Reduce, RegionIsThePartOfTheWholeResultClippedToIt)
{
    struct Case {
        std::string name;
        TRect region;
        TRect expected; // clipped; empty when nothing is left
    };
    // Whatever is left of a region after clipping, its pixels must equal those of the full output
    // at the same place. A region with nothing left gives a 0 x 0 bitmap, even { 4, 4, 4, 9 },
    // which still has a height of 5.
    const std::vector<Case> cases = {
        { "inside", { 3, 2, 9, 7 }, { 3, 2, 9, 7 } },
        { "one pixel", { 12, 10, 13, 11 }, { 12, 10, 13, 11 } },
        { "over every edge", { -4, -2, 40, 30 }, { 0, 0, 13, 11 } },
        { "over the right and bottom edges", { 10, 8, 20, 20 }, { 10, 8, 13, 11 } },
        { "beside the output", { 13, 0, 20, 11 }, {} },
        { "above the output", { 0, -5, 13, 0 }, {} },
        { "no width", { 4, 4, 4, 9 }, {} },
        { "turned round", { 9, 7, 3, 2 }, {} },
    };
    std::mt19937 random(5);
    for (const PixelFormat format : kFormats) {
        const TBitmap picture = randomPicture(41, 29, format, random);
        // Computed once for the whole 13 x 11 output, and each region is then compared with its
        // part of it.
        const Plain expected = referenceReduce(plainOf(picture), 13, 11);
        for (const Case& c : cases) {
            SCOPED_TRACE(nameOf(format) + " bits, " + c.name);
            const TBitmap part = reduce(picture, 13, 11, c.region);
            EXPECT_EQ(part.pixelFormat(), format);
            // For the empty regions these two size checks are the whole test, because the pixel
            // comparison has nothing to visit and succeeds.
            EXPECT_EQ(part.width(), c.expected.right - c.expected.left);
            EXPECT_EQ(part.height(), c.expected.bottom - c.expected.top);
            EXPECT_TRUE(sameAsReference(part, expected, c.expected.left, c.expected.top));
        }
    }
}

TEST_P(Reduce, RefusesOutputSizesOutsideThePicture)
{
    // Allowed output sizes run from 1 to the size of the picture in each direction, so at 6 x 4
    // both 0 and 7 are refused as widths, and 0 and 5 as heights. The copy can keep the size or
    // reduce it but not enlarge it.
    const TBitmap picture = marked(6, 4);
    for (const auto& [outWidth, outHeight] : { std::pair { 0, 2 }, std::pair { 3, 0 },
             std::pair { 7, 2 }, std::pair { 3, 5 }, std::pair { -1, 2 } }) {
        EXPECT_THROW(reduce(picture, outWidth, outHeight, whole(6, 4)), std::invalid_argument)
            << outWidth << " x " << outHeight;
    }
    // An empty picture has no allowed output size, so even 1 x 1 is refused.
    EXPECT_THROW(reduce(TBitmap(), 1, 1, whole(1, 1)), std::invalid_argument);
}

// The histogram from its definition.
Histogram referenceHistogram(const Plain& plain)
{
    // Relies on a new Histogram starting with all counts at zero.
    Histogram h;
    for (const Pixel& p : plain.pixels) {
        ++h.counts[kHistogramRed][p.r];
        ++h.counts[kHistogramGreen][p.g];
        ++h.counts[kHistogramBlue][p.b];
        // The brightness is taken pixel by pixel and rounded down. It needs all three channels of
        // one pixel together, so it cannot be worked out from the three channel counts.
        ++h.counts[kHistogramBrightness][(77 * p.r + 151 * p.g + 28 * p.b) >> 8];
        ++h.pixels;
    }
    return h;
}

void expectSameHistogram(const Histogram& got, const Histogram& want)
{
    EXPECT_EQ(got.pixels, want.pixels);
    // The order must match the channel constants used as indexes into counts, or a failure would
    // name the wrong channel.
    const char* names[] = { "red", "green", "blue", "brightness" };
    for (int c = 0; c < kHistogramChannels; ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            EXPECT_EQ(got.counts[static_cast<std::size_t>(c)][v],
                want.counts[static_cast<std::size_t>(c)][v])
                << names[c] << " " << v;
        }
    }
}

// A picture made 24-bit from a 32-bit one keeps its words until used; the reduced copy and the
// histogram read it as 24-bit pixels.
TEST_P(Measure, ReadsAPictureWhosePixelsAreStillToBePacked)
{
    std::mt19937 random(13);
    TBitmap picture = randomPicture(23, 17, PixelFormat::Bit32, random);
    // Taken before the change of format, so that the reads by plainOf cannot touch the unpacked
    // words this test is about.
    const Plain before = plainOf(picture);
    picture.setPixelFormat(PixelFormat::Bit24);
    // Without unpacked words the rest would test an ordinary 24-bit picture and prove nothing, so
    // the test stops here.
    ASSERT_NE(picture.unpackedWords(), nullptr);
    const TBitmap reduced = reduce(picture, 7, 5, whole(7, 5));
    EXPECT_TRUE(sameAsReference(reduced, referenceReduce(before, 7, 5)));
    // Reading left the words where they are: a viewing window's thread may read them meanwhile.
    EXPECT_NE(picture.unpackedWords(), nullptr);

    // A second picture, so that the histogram meets words that no other call has read before it.
    TBitmap again = randomPicture(23, 17, PixelFormat::Bit32, random);
    const Plain counted = plainOf(again);
    again.setPixelFormat(PixelFormat::Bit24);
    ASSERT_NE(again.unpackedWords(), nullptr);
    expectSameHistogram(histogram(again), referenceHistogram(counted));
    EXPECT_NE(again.unpackedWords(), nullptr);
}

TEST_P(Histograms, MatchesReferenceOnRandomPictures)
{
    std::mt19937 random(17);
    for (const PixelFormat format : kFormats) {
        for (const auto& [w, h] :
            { std::pair { 1, 1 }, std::pair { 2, 3 }, std::pair { 3, 1 }, std::pair { 4, 2 },
                std::pair { 5, 5 }, std::pair { 37, 5 }, std::pair { 1, 40 } }) {
            SCOPED_TRACE(nameOf(format) + " bits, " + std::to_string(w) + "x" + std::to_string(h));
            // At 32 bits the fourth bytes are random as well. They must not enter the counts, and
            // plainOf drops them from the reference.
            const TBitmap picture = randomPicture(w, h, format, random);
            expectSameHistogram(histogram(picture), referenceHistogram(plainOf(picture)));
        }
    }
}

TEST_P(Histograms, CountsEachChannelAndTheBrightnessOfKnownPixels)
{
    TBitmap picture = marked(4, 2, PixelFormat::Bit32);
    // Fourth bytes that must not count anywhere.
    const Pixel pixels[]
        = { { 255, 0, 0, 9 }, { 0, 255, 0, 9 }, { 0, 0, 255, 9 }, { 255, 255, 255, 9 },
              { 10, 20, 30, 9 }, { 10, 20, 30, 9 }, { 0, 0, 0, 9 }, { 1, 2, 3, 9 } };
    for (int i = 0; i < 8; ++i)
        setPixel(picture, i % 4, i / 4, pixels[i]);
    const Histogram h = histogram(picture);
    EXPECT_EQ(h.pixels, 8U);
    EXPECT_EQ(h.counts[kHistogramRed][255], 2U);
    EXPECT_EQ(h.counts[kHistogramRed][10], 2U);
    EXPECT_EQ(h.counts[kHistogramGreen][20], 2U);
    EXPECT_EQ(h.counts[kHistogramBlue][30], 2U);
    EXPECT_EQ(h.counts[kHistogramBlue][9], 0U);
    // 77, 151 and 28 of 256: red 76, green 150, blue 27, white 255, (10, 20, 30) 18.
    for (const auto& [value, count] :
        { std::pair { 76, 1U }, std::pair { 150, 1U }, std::pair { 27, 1U }, std::pair { 255, 1U },
            std::pair { 18, 2U }, std::pair { 0, 1U }, std::pair { 1, 1U } })
        EXPECT_EQ(h.counts[kHistogramBrightness][static_cast<std::size_t>(value)], count) << value;
}

TEST_P(Histograms, EmptyPictureCountsNothing)
{
    // An empty picture is a valid input here and gives zeros, unlike in reduce, which throws.
    const Histogram h = histogram(TBitmap());
    EXPECT_EQ(h.pixels, 0U);
    for (const auto& counts : h.counts) {
        for (const std::uint64_t n : counts)
            ASSERT_EQ(n, 0U);
    }
}

// Each operation whose counts follow from those of the picture it read, run for real on
// pictures as wide as one piece of brightness and wider, with rows of every padding: the counts
// taken over must be those a fresh count of the result gives.
TEST_P(Histograms, AfterAnOperationEqualsAFreshCount)
{
    // Each runs on the format the model sets before it, as the operation table says.
    struct Case {
        // The id finds the row of the operation table, while run is the function that changes the
        // pixels. The two must name the same operation, or the counts would be derived by the
        // wrong rule.
        const char* operation;
        std::function<void(TBitmap&)> run;
        PixelFormat format = PixelFormat::Bit24;
    };
    const Case cases[] = {
        { "spiegeln-horizontal", spiegelnHorizontal },
        { "spiegeln-vertikal", spiegelnVertikal },
        { "drehen", drehen },
        { "graustufen", graustufen },
        { "invertieren", invertieren, PixelFormat::Bit32 },
        { "invertiere-r", invertiereR },
        { "invertiere-g", invertiereG },
        { "invertiere-b", invertiereB },
        { "tausche-rg", tauscheRG },
        { "tausche-rb", tauscheRB },
        { "tausche-gb", tauscheGB },
        { "nur-rot", nurRot },
        { "nur-gruen", nurGruen },
        { "nur-blau", nurBlau },
    };
    std::mt19937 random(23);
    for (const PixelFormat format : kFormats) {
        for (const auto& [w, h] : { std::pair { 1, 1 }, std::pair { 3, 2 }, std::pair { 5, 7 },
                 std::pair { 2049, 3 }, std::pair { 4101, 2 } }) {
            const TBitmap picture = randomPicture(w, h, format, random);
            // Taken from the picture before its format is changed. Going from one format to the
            // other keeps red, green and blue, so these counts also describe what the operation
            // reads.
            const Histogram before = histogram(picture);
            for (const Case& c : cases) {
                SCOPED_TRACE(nameOf(format) + " bits, " + std::to_string(w) + "x"
                    + std::to_string(h) + ", operation " + std::string(c.operation));
                // A new copy for every operation, so each one starts from the pixels that were
                // counted and not from the result of the one before.
                TBitmap after = picture;
                after.setPixelFormat(c.format);
                c.run(after);
                const std::optional<Histogram> derived
                    = histogramAfter(test::operationRow(c.operation), before, after);
                // Asserted, because the next line reads the value, which must not be done when
                // there is none.
                ASSERT_TRUE(derived.has_value());
                expectSameHistogram(*derived, referenceHistogram(plainOf(after)));
            }
        }
    }
}

// The brightness pass counts a large picture in bands over the threads, as the full count does.
TEST_P(Histograms, AfterAnOperationOnALargePictureSplitOverTheThreads)
{
    // The earlier brightness counts are not enough after an inversion. A pixel with the weighted
    // sum 4630 has brightness 18, but with each channel taken from 255 the sum is 65280 - 4630 =
    // 60650 and the brightness 236, not 255 - 18 = 237. Which of the two neighbouring values comes
    // out depends on the part lost in rounding down, so the pixels have to be read again.
    std::mt19937 random(29);
    for (const PixelFormat format : kFormats) {
        SCOPED_TRACE(nameOf(format));
        const TBitmap picture = randomPicture(1203, 517, format, random);
        TBitmap after = picture;
        after.setPixelFormat(PixelFormat::Bit32);
        invertieren(after);
        // The first histogram is counted after the inversion of the copy, so this also needs the
        // original to have kept its pixels.
        const std::optional<Histogram> derived
            = histogramAfter(test::operationRow("invertieren"), histogram(picture), after);
        ASSERT_TRUE(derived.has_value());
        expectSameHistogram(*derived, referenceHistogram(plainOf(after)));
    }
}

TEST_P(Histograms, NothingFollowsWhereTheValuesMixOrThePixelsDiffer)
{
    std::mt19937 random(31);
    const TBitmap picture = randomPicture(6, 5, PixelFormat::Bit24, random);
    const Histogram before = histogram(picture);
    // None of these operations is run: the answer has to come from the table row alone, since the
    // pixel count fits.
    for (const char* mixing : { "mittelwert", "sepia", "helligkeit", "kontrast" }) {
        EXPECT_FALSE(histogramAfter(test::operationRow(mixing), before, picture).has_value())
            << mixing;
    }
    // Counts of another picture than the one the operation read.
    const TBitmap other = randomPicture(6, 4, PixelFormat::Bit24, random);
    EXPECT_FALSE(histogramAfter(test::operationRow("drehen"), before, other).has_value());
    EXPECT_FALSE(histogramAfter(test::operationRow("invertieren"), before, TBitmap()).has_value());
}

// Big enough that the rows are split among the threads: the same result as on one thread, and
// the same as the definitions.
TEST_P(Measure, SameResultOnOneThreadAndOnAll)
{
    // With one thread both halves of the test would take the same path and the comparison would
    // say nothing.
    if (parallelThreadCount() < 2)
        GTEST_SKIP() << "this machine runs every call on one thread";
    std::mt19937 random(19);
    for (const PixelFormat format : kFormats) {
        SCOPED_TRACE(nameOf(format));
        const TBitmap picture = randomPicture(601, 451, format, random);
        const Plain plain = plainOf(picture);
        // Lies wholly inside the 97 x 61 output, so nothing is clipped and its corner can be used
        // directly as the offset into the reference.
        const TRect region { 5, 3, 90, 58 };
        TBitmap reducedAlone;
        TBitmap partAlone;
        Histogram countedAlone;
        {
            // The limit lasts to the end of this block, which is why the results are declared
            // outside it. The calls after the block run on all threads again.
            const ThreadLimit alone(1);
            reducedAlone = reduce(picture, 97, 61, whole(97, 61));
            partAlone = reduce(picture, 97, 61, region);
            countedAlone = histogram(picture);
        }
        const TBitmap reduced = reduce(picture, 97, 61, whole(97, 61));
        EXPECT_TRUE(samePixels(reduced, reducedAlone));
        // Not compared with the reference itself. It equals the part made on one thread, which is
        // compared below.
        EXPECT_TRUE(samePixels(reduce(picture, 97, 61, region), partAlone));
        const Plain expected = referenceReduce(plain, 97, 61);
        EXPECT_TRUE(sameAsReference(reduced, expected));
        EXPECT_TRUE(sameAsReference(partAlone, expected, region.left, region.top));
        const Histogram counted = histogram(picture);
        expectSameHistogram(counted, countedAlone);
        expectSameHistogram(counted, referenceHistogram(plain));
    }
}

// The tests of a fixture run once for each vector level, and the level becomes part of the test
// name.
INSTANTIATE_TEST_SUITE_P(Levels, Reduce, everyVectorLevel(), vectorLevelTestName);
INSTANTIATE_TEST_SUITE_P(Levels, Histograms, everyVectorLevel(), vectorLevelTestName);
INSTANTIATE_TEST_SUITE_P(Levels, Measure, everyVectorLevel(), vectorLevelTestName);

TEST(ChannelStatistics, OfKnownCounts)
{
    struct Case {
        std::string name;
        std::vector<std::pair<int, std::uint64_t>> counts; // value, count
        ChannelStatistics expected;
    };
    // With this many pixels at 255 the sum of the values is about 2^48. That is too much for 32
    // bits, and its square is too much for 64.
    const std::uint64_t huge = std::uint64_t { 1 } << 40;
    // The expected figures are minimum, maximum, mean, median and deviation. No counts at all must
    // give zeros and not a division by zero. With as many pixels at 0 as at 255, the lower of the
    // two middle values is the median, so it is 0 while the mean is 127.5.
    const std::vector<Case> cases = {
        { "all zero", {}, { 0, 0, 0, 0, 0 } },
        { "one pixel", { { 255, 1 } }, { 255, 255, 255, 255, 0 } },
        // Values 5, 5, 9, 9: the lower median is 5; the population deviation 2 (not 2.31).
        { "even split", { { 5, 2 }, { 9, 2 } }, { 5, 9, 7, 5, 2 } },
        { "odd count", { { 10, 1 }, { 20, 3 } }, { 10, 20, 17.5, 20, 4.330127018922193 } },
        { "ends of the range", { { 0, huge }, { 255, huge } }, { 0, 255, 127.5, 0, 127.5 } },
        { "spread", { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 100, 1 } },
            { 1, 100, 22, 3, 39.01281840626232 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with all 256 counts at zero, so a case lists just the values that occur.
        HistogramCounts counts {};
        for (const auto& [value, n] : c.counts)
            counts[static_cast<std::size_t>(value)] = n;
        const ChannelStatistics s = channelStatistics(counts);
        EXPECT_EQ(s.minimum, c.expected.minimum);
        EXPECT_EQ(s.maximum, c.expected.maximum);
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean);
        EXPECT_EQ(s.median, c.expected.median);
        // Allows a small tolerance, because the deviation goes through a square root and its last
        // digits depend on the order of the arithmetic. The mean above is held to a few units in
        // the last place.
        EXPECT_NEAR(s.standardDeviation, c.expected.standardDeviation, 1e-9);
    }
}

} // namespace
