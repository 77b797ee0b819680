/*
 * Checks the median, minimum and maximum operations against a reference that sorts the nine values
 * around each pixel and picks one. The parameterised test runs each operation's row on a 24-bit
 * copy and compares the result and the explanations with that reference, for every border option.
 * The last test fixes the explanation's wording on a small picture and checks that filtering in
 * place leaves an earlier copy alone.
 */
#include "at_vector_level.h"
#include "image/bitmap.h"
#include "image/error.h"
#include "operation_rows.h"
#include "ops/explain.h"
#include "ops/rank.h"
#include "slow_neighbourhood.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using test::pixelAt;

// Pairs a row's id with the rank that the reference and explainRank are given for it, so a row
// wired to the wrong rank shows up as a mismatch.
struct Case {
    const char* id;
    Rank rank;
};
constexpr Case kCases[] = {
    { "median", Rank::Median },
    { "minimum", Rank::Minimum },
    { "maximum", Rank::Maximum },
};

// The slow reference: all nine values, sorted, the one at the rank's place.
test::Pixel reference(const TBitmap& before, int x, int y, Rank rank, BorderOption border)
{
    // Where the border option keeps the outer ring, the pixel passes through unsorted; its fourth
    // byte is cleared because the result compared with it is 24-bit.
    if (test::ringKept(before, x, y, border)) {
        test::Pixel p = pixelAt(before, x, y);
        p.fourth = 0;
        return p;
    }
    auto values = test::nineValues(before, x, y, border);
    for (auto& v : values)
        std::sort(v.begin(), v.end());
    // The enumerator's value is used as an index into the ascending nine, so Rank must keep
    // minimum at 0, median at 4 and maximum at 8.
    const auto at = static_cast<std::size_t>(rank);
    return { static_cast<std::uint8_t>(values[0][at]), static_cast<std::uint8_t>(values[1][at]),
        static_cast<std::uint8_t>(values[2][at]), 0 };
}

} // namespace

// Each operation through its row, as the model runs it (made 24-bit first), on random pictures
// of both formats, every size from 1x1 to 7x5 and every border option; the explanation of each
// pixel, read from the picture as it was, gives the same values and the sorted nine.
class RankOperationsAtLevel : public test::AtVectorLevel { };

TEST_P(RankOperationsAtLevel, MatchTheReferenceAndTheirExplanations)
{
    std::mt19937 random(331);
    for (const Case& c : kCases) {
        const Operation& row = test::operationRow(c.id);
        EXPECT_EQ(row.control, nullptr);
        // An ASSERT, because the next line reads the first parameter and must not run on an empty
        // list.
        ASSERT_EQ(row.parameters.size(), 1U);
        EXPECT_EQ(row.parameters[0].kind, ParameterKind::FilterSettings);
        for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
            for (int w = 1; w <= 7; ++w) {
                for (int h = 1; h <= 5; ++h) {
                    // Few values, so that ties are common.
                    TBitmap before = test::randomPicture(w, h, format, random);
                    // Pictures with an even number of pixels are reduced to the values 0 to 3,
                    // where nine values must contain repeats; those with an odd number, such as
                    // 7x5, keep the full range.
                    if (w * h % 2 == 0) {
                        test::mapPixelBytes(before, [](std::uint8_t v) { return v % 4; });
                    }
                    for (const BorderOption border : kBorderOptions) {
                        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(w) + "x"
                            + std::to_string(h) + " " + borderName(border)
                            + (format == PixelFormat::Bit32 ? " 32" : " 24"));
                        const ParameterValues values { FilterSettings { {}, 1, border } };
                        const TBitmap after = test::runOn24(row, before, values);
                        ASSERT_EQ(after.pixelFormat(), PixelFormat::Bit24);
                        for (int y = 0; y < h; ++y) {
                            for (int x = 0; x < w; ++x) {
                                const test::Pixel expected
                                    = reference(before, x, y, c.rank, border);
                                ASSERT_EQ(pixelAt(after, x, y), expected) << x << ", " << y;
                                // The explanation reads the untouched picture, which may still be
                                // 32-bit, yet must agree with the result of the 24-bit run.
                                const OperationExplanation e = row.explain(before, x, y, values);
                                EXPECT_EQ(e.results,
                                    (std::array<std::uint8_t, 3> {
                                        expected.r, expected.g, expected.b }));
                                const RankExplanation r = explainRank(before, x, y, c.rank, border);
                                for (const RankChannel& channel : r.channels) {
                                    // An unchanged pixel takes its result from itself rather than
                                    // from a sorted list, so the lists are not checked for it.
                                    if (r.unchanged)
                                        continue;
                                    // Both checks are needed: nine equal numbers would pass as
                                    // sorted, and an unsorted copy would pass as a permutation.
                                    EXPECT_TRUE(std::is_sorted(
                                        channel.sorted.begin(), channel.sorted.end()));
                                    EXPECT_TRUE(std::is_permutation(channel.values.begin(),
                                        channel.values.end(), channel.sorted.begin()));
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, RankOperationsAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

TEST(RankOperations, ExplainTheSortedValuesAndLeaveTheSharedCopyAlone)
{
    // Red 10..90 by reading order, green falling, blue constant.
    TBitmap picture;
    picture.allocate(3, 3, PixelFormat::Bit24);
    for (int i = 0; i < 9; ++i) {
        // Pixel i gets red 90 - 10 * i and green i: the top left has 90 and 0, the centre (i = 4)
        // 50 and 4, the bottom left (i = 6) 30 and 6.
        test::setPixel(picture, i % 3, i / 3,
            { static_cast<std::uint8_t>(90 - 10 * i), static_cast<std::uint8_t>(i), 7, 0 });
    }
    const ParameterValues ignoring { FilterSettings { {}, 1, BorderOption::Ignorieren } };
    const std::string text
        = operationText(test::operationRow("median").explain(picture, 1, 1, ignoring), "Median");
    EXPECT_EQ(text,
        "Pixel (1, 1) – Median\n"
        "Rot: sortiert 10, 20, 30, 40, [50], 60, 70, 80, 90; Ergebnis 50\n"
        "Grün: sortiert 0, 1, 2, 3, [4], 5, 6, 7, 8; Ergebnis 4\n"
        "Blau: sortiert 7, 7, 7, 7, [7], 7, 7, 7, 7; Ergebnis 7\n");
    // The corner keeps its red of 30 although its neighbour above has 60, which shows that the
    // maximum was not applied there.
    const std::string corner
        = operationText(test::operationRow("maximum").explain(picture, 0, 2, ignoring), "Maximum");
    EXPECT_NE(corner.find("\nRot: bleibt (Rand, Ignorieren); Ergebnis 30\n"), std::string::npos)
        << corner;
    EXPECT_THROW(explainRank(picture, 3, 0, Rank::Median, BorderOption::Spiegeln), AppError);

    // The copy is taken before the filter writes into picture, so it must still show the old
    // centre. The new centre takes red 10 from the bottom right and green 0 from the top left.
    const TBitmap kept = picture;
    rangfolge(Rank::Minimum, BorderOption::Erweitern, picture);
    EXPECT_EQ(pixelAt(kept, 1, 1), (test::Pixel { 50, 4, 7, 0 }));
    EXPECT_EQ(pixelAt(picture, 1, 1), (test::Pixel { 10, 0, 7, 0 }));

    TBitmap wide;
    // The operation works on 24-bit pictures and must refuse a 32-bit one with an AppError.
    wide.allocate(2, 2, PixelFormat::Bit32);
    EXPECT_THROW(rangfolge(Rank::Median, BorderOption::Spiegeln, wide), AppError);
}
