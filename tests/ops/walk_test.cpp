// The filter and the operations of its neighbourhood walked over a region: each step's result
// must be the byte the operation writes there, at the picture's corners and edges under every
// border option, and the ring around the region must hold what the frame reads there.

#include "image/error.h"
#include "image/uebertragen.h"
#include "operation_rows.h"
#include "ops/vorzeichen.h"
#include "ops/walk.h"
#include "random_kernel.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// What "Filter anwenden" makes of a picture: its 24-bit copy, filtered.
TBitmap filtered(
    const TBitmap& picture, const Kernel& kernel, std::uint16_t factor, BorderOption border)
{
    TBitmap result;
    // The format is set before the transfer, so that a 32-bit picture too is filtered as its
    // 24-bit copy.
    result.setPixelFormat(PixelFormat::Bit24);
    uebertragen(result, picture);
    filtern(border, kernel, factor, result);
    return result;
}

// Leaves out the fourth byte, because a walk's results hold red, green and blue alone.
std::array<std::uint8_t, 3> rgbOf(const TBitmap& picture, int x, int y)
{
    const test::Pixel p = test::pixelAt(picture, x, y);
    return { p.r, p.g, p.b };
}

} // namespace

// Walks a region in each corner, at an edge and inside, and compares each step with the same pixel
// of the whole picture filtered in one go. The nine values a step reports are then looked up again
// in the walk's cells, so that what is shown under the frame and what is calculated cannot drift
// apart.
TEST(WalkFilter, EveryStepIsTheFiltersPixelAndReadsWhatTheRingHolds)
{
    std::mt19937 random(31);
    struct Place {
        const char* name;
        int x, y; // asked for; placeRegion keeps the region inside
    };
    // 1000 lies beyond every picture used here, so placeRegion has to pull the region back to the
    // right or bottom edge. On the 23 x 17 picture, (1000, 1000) gives the region from (15, 11) up
    // to, but not including, (23, 17).
    const Place places[] = {
        { "top-left", 0, 0 },
        { "top-right", 1000, 0 },
        { "bottom-left", 0, 1000 },
        { "bottom-right", 1000, 1000 },
        { "left edge", 0, 5 },
        { "inside", 4, 3 },
    };
    struct Size {
        int width, height;
    };
    // Pictures larger than the region, as large as it, and smaller (the region shrinks).
    const Size pictures[] = { { 23, 17 }, { 8, 6 }, { 3, 5 }, { 2, 2 }, { 1, 4 } };
    // 65535 is the largest factor the 16 bits can hold.
    const std::uint16_t factors[] = { 1, 7, 65535 };
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        for (const Size size : pictures) {
            const TBitmap picture = test::randomPicture(size.width, size.height, format, random);
            for (const BorderOption border : kBorderOptions) {
                for (const Place place : places) {
                    // Kernel and factor are drawn anew for each place. The generator has a fixed
                    // seed, so a failing combination comes back on the next run, as long as the
                    // order of the draws stays the same.
                    const Kernel kernel = test::randomKernel(random);
                    const std::uint16_t factor = factors[random() % 3];
                    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height)
                        + (format == PixelFormat::Bit32 ? " 32 bits " : " 24 bits ")
                        + borderName(border) + " " + place.name + " factor "
                        + std::to_string(factor));
                    // At most 8 x 6 pixels. On a smaller picture the region shrinks to the
                    // picture, which is why the loops below go by the walk's own width and height.
                    const TRect region
                        = placeRegion(place.x, place.y, 8, 6, size.width, size.height);
                    const FilterWalk walk = walkFilter(picture, region, kernel, factor, border);
                    const TBitmap expected = filtered(picture, kernel, factor, border);
                    // Checked before the loops, since they index steps by row and column without a
                    // further bounds check.
                    ASSERT_EQ(walk.steps.size(),
                        static_cast<std::size_t>(walk.width)
                            * static_cast<std::size_t>(walk.height));
                    for (int row = 0; row < walk.height; ++row) {
                        for (int column = 0; column < walk.width; ++column) {
                            const int x = walk.left + column;
                            const int y = walk.top + row;
                            // Steps are stored row by row: with a width of 8, row 2 and column 3
                            // is step 19.
                            const FilterExplanation& step
                                = walk.steps[static_cast<std::size_t>(row * walk.width + column)];
                            ASSERT_EQ(step.x, x);
                            ASSERT_EQ(step.y, y);
                            const auto& c = step.channels;
                            // The result is compared even for a step marked unchanged, so a pixel
                            // that keeps its value must still match the filtered picture.
                            ASSERT_EQ((std::array { c[0].result, c[1].result, c[2].result }),
                                rgbOf(expected, x, y))
                                << x << ", " << y;
                            // An unchanged step has no sum to show, and its frame may cover cells
                            // that were not read.
                            if (step.unchanged)
                                continue;
                            // The nine values the frame shows are the cells under it.
                            for (int i = 0; i < 9; ++i) {
                                // Cells are addressed relative to the region, with the ring at -1
                                // and at width or height. i runs row by row through the frame: 0
                                // is the cell up and to the left, 4 the pixel itself, 8 the cell
                                // down and to the right.
                                const WalkCell& under
                                    = walk.cell(column + i % 3 - 1, row + i / 3 - 1);
                                // A pixel that was really filtered must have all nine neighbours
                                // filled, whether from the picture or by the border option.
                                ASSERT_NE(under.kind, WalkCellKind::NotRead);
                                for (std::size_t ch = 0; ch < 3; ++ch)
                                    ASSERT_EQ(
                                        under.rgb[ch], c[ch].values[static_cast<std::size_t>(i)])
                                        << x << ", " << y << " neighbour " << i;
                            }
                        }
                    }
                }
            }
        }
    }
}

// Looks at single cells of the ring and checks three things: what kind of cell it is, which
// picture pixel it was taken from, and that it carries that pixel's value.
TEST(WalkFilter, TheRingBeyondTheEdgeHoldsWhatTheBorderOptionFillsIn)
{
    // A 4 x 3 picture with a distinct red in every pixel: 10 * (y * 4 + x + 1).
    TBitmap picture = test::marked(4, 3);
    // The values run from 10 at (0, 0) to 120 at (3, 2), so a cell's red tells which pixel it came
    // from; 80, for example, can only be (3, 1).
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            test::setPixel(
                picture, x, y, test::gray(static_cast<std::uint8_t>(10 * (y * 4 + x + 1))));
    }
    // The results of the steps are not looked at here, only the cells, so the weights have no
    // bearing on what is expected.
    const Kernel kernel { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    struct Case {
        BorderOption border;
        int x, y; // a ring cell of the 2 x 2 region at the top-left
        WalkCellKind kind;
        int fromX, fromY;
    };
    // fromX and fromY are picture coordinates. For "Spiegeln" the cell (-1, 1) comes from (3, 1)
    // and must hold 80, while "Erweitern" takes (0, 1) with 50 for the same place. A cell that is
    // not read names its own position as its source, even outside the picture.
    const Case cases[] = {
        // "Spiegeln": the opposite edge, at the corner the nearest corner.
        { BorderOption::Spiegeln, -1, -1, WalkCellKind::Border, 0, 0 },
        { BorderOption::Spiegeln, -1, 1, WalkCellKind::Border, 3, 1 },
        { BorderOption::Spiegeln, 0, -1, WalkCellKind::Border, 0, 2 },
        { BorderOption::Spiegeln, 2, 2, WalkCellKind::Picture, 2, 2 },
        // "Erweitern": the nearest edge pixel.
        { BorderOption::Erweitern, -1, -1, WalkCellKind::Border, 0, 0 },
        { BorderOption::Erweitern, -1, 1, WalkCellKind::Border, 0, 1 },
        { BorderOption::Erweitern, 1, -1, WalkCellKind::Border, 1, 0 },
        // "Ignorieren": never read beyond the edge; inside the picture the real neighbour.
        { BorderOption::Ignorieren, -1, 0, WalkCellKind::NotRead, -1, 0 },
        { BorderOption::Ignorieren, 2, 1, WalkCellKind::Picture, 2, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(borderName(c.border)) + " at " + std::to_string(c.x) + ", "
            + std::to_string(c.y));
        // The region's right and bottom are exclusive: it covers the pixels 0 and 1 both ways, and
        // its ring lies at -1 and 2. Since the region touches the top-left corner only, the ring's
        // cells at 2 are still real pixels.
        const FilterWalk walk = walkFilter(picture, { 0, 0, 2, 2 }, kernel, 1, c.border);
        // The cell belongs to walk, which therefore has to outlive this reference.
        const WalkCell& cell = walk.cell(c.x, c.y);
        EXPECT_EQ(cell.x, c.x);
        EXPECT_EQ(cell.y, c.y);
        EXPECT_EQ(cell.kind, c.kind);
        EXPECT_EQ(cell.source.x, c.fromX);
        EXPECT_EQ(cell.source.y, c.fromY);
        // A cell that was not read must hold zeros and not some left-over value.
        if (c.kind != WalkCellKind::NotRead)
            EXPECT_EQ(cell.rgb[0], 10 * (c.fromY * 4 + c.fromX + 1));
        else
            EXPECT_EQ(cell.rgb, (std::array<std::uint8_t, 3> {}));
    }
}

// First the placing alone, on numbers without a picture, then the refusal of regions that did not
// come from placeRegion and do not fit.
TEST(WalkFilter, RegionsAreKeptInsideThePicture)
{
    struct Case {
        int x, y, width, height, pictureWidth, pictureHeight;
        TRect expected;
    };
    // The wanted corner is moved only as far as needed to keep the full size: 97 with a width of 8
    // in 100 becomes 100 - 8 = 92, and 48 with a height of 6 in 50 becomes 44. Where the picture
    // is smaller than the region, that side starts at 0 and ends at the picture's edge.
    const Case cases[] = {
        { 5, 4, 8, 6, 100, 50, { 5, 4, 13, 10 } },
        { 97, 48, 8, 6, 100, 50, { 92, 44, 100, 50 } }, // beyond the bottom-right corner
        { -3, -1, 4, 3, 100, 50, { 0, 0, 4, 3 } },
        { 2, 2, 16, 12, 5, 20, { 0, 2, 5, 14 } }, // narrower than the region
        { 0, 0, 8, 6, 1, 1, { 0, 0, 1, 1 } },
        { 0, 0, 8, 6, 0, 0, { 0, 0, 0, 0 } }, // nothing to walk
    };
    for (const Case& c : cases) {
        const TRect r = placeRegion(c.x, c.y, c.width, c.height, c.pictureWidth, c.pictureHeight);
        // The corner asked for goes into the message, as the cases have no names.
        EXPECT_EQ(r.left, c.expected.left) << c.x << ", " << c.y;
        EXPECT_EQ(r.top, c.expected.top) << c.x << ", " << c.y;
        EXPECT_EQ(r.right, c.expected.right) << c.x << ", " << c.y;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.x << ", " << c.y;
    }
    const TBitmap picture = test::marked(4, 4);
    // The right edge 5 reaches beyond the 4 x 4 picture.
    EXPECT_THROW(walkFilter(picture, { 2, 2, 5, 4 }, {}, 1, BorderOption::Spiegeln), AppError);
    // Left and right are both 1, so the region has no columns; an empty region is refused as well.
    EXPECT_THROW(walkFilter(picture, { 1, 1, 1, 3 }, {}, 1, BorderOption::Spiegeln), AppError);
}

// Fixes the text character by character: heading, then for each channel the region before and
// after, with tabs between columns.
TEST(WalkFilter, TextForTheBoardHasTheRegionAndTheResultsSoFar)
{
    // Red 10 * (y * 4 + x + 1), green 100, blue 7 at the 4 x 3 picture's pixel (x, y).
    TBitmap picture = test::marked(4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            test::setPixel(
                picture, x, y, { static_cast<std::uint8_t>(10 * (y * 4 + x + 1)), 100, 7 });
    }
    // The pixel itself, doubled and halved: every result is its own value.
    const Kernel kernel { 0, 0, 0, 0, 2, 0, 0, 0, 0 };
    // Covers columns 1 to 3 and rows 1 and 2, six steps in all. The first pixel has red 10 · (4 +
    // 1 + 1) = 60, and 60 · 2 / 2 gives 60 again.
    const FilterWalk walk = walkFilter(picture, { 1, 1, 4, 3 }, kernel, 2, BorderOption::Spiegeln);
    // Four steps are done: the whole first row and the first pixel of the second. The two results
    // still to come are left blank but keep their tabs, so the columns stay in line when the text
    // is pasted into a table.
    EXPECT_EQ(walkText(walk, 4),
        "Schritt für Schritt: Pixel (1, 1) bis (3, 2) – Rand: Spiegeln – Faktor 2\n"
        "Rot vorher\n"
        "60\t70\t80\n"
        "100\t110\t120\n"
        "Rot nachher\n"
        "60\t70\t80\n"
        "100\t\t\n"
        "Grün vorher\n"
        "100\t100\t100\n"
        "100\t100\t100\n"
        "Grün nachher\n"
        "100\t100\t100\n"
        "100\t\t\n"
        "Blau vorher\n"
        "7\t7\t7\n"
        "7\t7\t7\n"
        "Blau nachher\n"
        "7\t7\t7\n"
        "7\t\t\n");
    // Before the first step the grid of results has its full shape, two rows of two tabs, with no
    // number in it.
    const std::string none = walkText(walk, 0);
    EXPECT_NE(none.find("Rot nachher\n\t\t\n\t\t\nGrün vorher"), std::string::npos);
}

// Starts from one walk and changes one thing at a time. A pixel the walk does not read must leave
// it equal; a pixel in the ring, the kernel, the factor, the border option or the region must not.
TEST(WalkFilter, AWalkStandsForAnotherOnlyWhenItReadsTheSame)
{
    std::mt19937 random(5);
    TBitmap picture = test::randomPicture(20, 10, PixelFormat::Bit24, random);
    const Kernel kernel { 1, 2, 1, 2, 4, 2, 1, 2, 1 };
    // Covers columns 5 to 8 and rows 3 to 5; with the ring, columns 4 to 9 and rows 2 to 6 are
    // read.
    const TRect region { 5, 3, 9, 6 };
    const FilterWalk walk = walkFilter(picture, region, kernel, 16, BorderOption::Erweitern);

    TBitmap far(picture);
    // (15, 7) lies outside region and ring. Adding 1 and cutting to a byte changes any red value,
    // as 255 becomes 0.
    test::setPixel(
        far, 15, 7, test::gray(static_cast<std::uint8_t>(test::pixelAt(far, 15, 7).r + 1)));
    EXPECT_TRUE(sameWalk(walk, walkFilter(far, region, kernel, 16, BorderOption::Erweitern)));

    TBitmap ring(picture); // (4, 2) is the ring's top-left cell
    test::setPixel(
        ring, 4, 2, test::gray(static_cast<std::uint8_t>(test::pixelAt(ring, 4, 2).r + 1)));
    EXPECT_FALSE(sameWalk(walk, walkFilter(ring, region, kernel, 16, BorderOption::Erweitern)));

    // The last weight goes from 1 to 0, which is enough to make it another walk.
    Kernel other = kernel;
    other[8] = 0;
    EXPECT_FALSE(sameWalk(walk, walkFilter(picture, region, other, 16, BorderOption::Erweitern)));
    EXPECT_FALSE(sameWalk(walk, walkFilter(picture, region, kernel, 15, BorderOption::Erweitern)));
    // The ring lies wholly inside the 20 x 10 picture, so both border options read the same pixels
    // here; the option itself still counts.
    EXPECT_FALSE(sameWalk(walk, walkFilter(picture, region, kernel, 16, BorderOption::Spiegeln)));
    // Same size, one column further right.
    EXPECT_FALSE(
        sameWalk(walk, walkFilter(picture, { 6, 3, 10, 6 }, kernel, 16, BorderOption::Erweitern)));
}

// Does for the other operations what the filter's test does, with the operation run on the whole
// picture as the reference. Beyond the results, it recalculates from the cells under the frame the
// intermediate values a step shows: both gradients for the edge strength, the sorted values for
// the rank operations.
TEST(WalkOperation, EveryStepIsTheOperationsPixelAndShowsWhatItMadeOfTheCellsUnderTheFrame)
{
    std::mt19937 random(43);
    struct Walked {
        const char* id;
        WalkOperation operation;
        int rule; // the filter with a sign's rule for negative quotients; -1 for no rule
    };
    // The filter with a sign appears once for each of its rules; the others have a single form.
    const Walked walked[] = {
        { "vorzeichen", WalkOperation::Vorzeichen, static_cast<int>(NegativeRule::Abschneiden) },
        { "vorzeichen", WalkOperation::Vorzeichen, static_cast<int>(NegativeRule::Betrag) },
        { "vorzeichen", WalkOperation::Vorzeichen, static_cast<int>(NegativeRule::Versatz) },
        { "kantenstaerke", WalkOperation::Kantenstaerke, -1 },
        { "median", WalkOperation::Median, -1 },
        { "minimum", WalkOperation::Minimum, -1 },
        { "maximum", WalkOperation::Maximum, -1 },
    };
    struct Place {
        const char* name;
        int x, y;
    };
    const Place places[] = {
        { "top-left", 0, 0 },
        { "bottom-right", 1000, 1000 },
        { "top edge", 5, 0 },
        { "right edge", 1000, 4 },
        { "inside", 4, 3 },
    };
    struct Size {
        int width, height;
    };
    const Size pictures[] = { { 23, 17 }, { 8, 6 }, { 3, 5 }, { 2, 2 }, { 1, 4 } };
    for (const Walked& w : walked) {
        const Operation& row = test::operationRow(w.id);
        // The row found by its id must lead to the operation expected, or the checks below would
        // look into the wrong kind of step.
        ASSERT_EQ(walkOperationOf(row), w.operation);
        for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
            for (const Size size : pictures) {
                TBitmap picture = test::randomPicture(size.width, size.height, format, random);
                // Few values on the smaller ones, so that the ranks meet equal values.
                if (size.width < 8)
                    test::mapPixelBytes(picture, [](int v) { return v % 3 * 100; });
                for (const BorderOption border : kBorderOptions) {
                    // Each operation gets full filter settings, although the median, for one,
                    // takes nothing but the border option from them.
                    ParameterValues values { FilterSettings {
                        test::randomKernel(random), 7, border } };
                    // The rule is the second value, after the filter settings, and is left out for
                    // rows that have none.
                    if (w.rule >= 0)
                        values.emplace_back(Named { w.rule });
                    // The operation works on the whole picture whatever the region, so one run
                    // serves all places.
                    const TBitmap expected = test::runOn24(row, picture, values);
                    for (const Place place : places) {
                        SCOPED_TRACE(std::string(w.id) + " rule " + std::to_string(w.rule) + " "
                            + std::to_string(size.width) + " x " + std::to_string(size.height)
                            + (format == PixelFormat::Bit32 ? " 32 bits " : " 24 bits ")
                            + borderName(border) + " " + place.name);
                        const TRect region
                            = placeRegion(place.x, place.y, 8, 6, size.width, size.height);
                        const FilterWalk walk = walkOperation(picture, region, row, values);
                        ASSERT_EQ(walk.operation, w.operation);
                        // Checked first, because count() bounds the loop that derives column and
                        // line from i.
                        ASSERT_EQ(walk.count(), walk.width * walk.height);
                        for (int i = 0; i < walk.count(); ++i) {
                            const int column = i % walk.width;
                            const int line = i / walk.width;
                            const int x = walk.left + column;
                            const int y = walk.top + line;
                            ASSERT_EQ(walk.result(i), rgbOf(expected, x, y)) << x << ", " << y;
                            // Comes after the comparison above, so that pixels kept by
                            // "Ignorieren" are checked for their value and skipped only for the
                            // cells.
                            if (walk.unchanged(i))
                                continue;
                            // What the window shows under the frame, from the cells there.
                            for (std::size_t c = 0; c < 3; ++c) {
                                // Gathers one channel's nine values in the kernel's order, row by
                                // row from the top-left, so that they can be compared with a
                                // step's values and weighed index by index.
                                std::array<std::uint8_t, 9> under {};
                                for (int k = 0; k < 9; ++k) {
                                    const WalkCell& cell
                                        = walk.cell(column + k % 3 - 1, line + k / 3 - 1);
                                    ASSERT_NE(cell.kind, WalkCellKind::NotRead);
                                    under[static_cast<std::size_t>(k)] = cell.rgb[c];
                                }
                                const auto at = static_cast<std::size_t>(i);
                                // The details of a step sit in a different list for each kind of
                                // operation: edges, steps or ranks. Only the list that belongs to
                                // the walk's operation is indexed here.
                                if (w.operation == WalkOperation::Kantenstaerke) {
                                    const EdgeChannel& e = walk.edges[at].channels[c];
                                    // Both gradients are compared as signed sums, before they are
                                    // combined into the one result byte checked above.
                                    std::int32_t gx = 0;
                                    std::int32_t gy = 0;
                                    for (std::size_t k = 0; k < 9; ++k) {
                                        gx += kSobelX[k] * under[k];
                                        gy += kSobelY[k] * under[k];
                                    }
                                    EXPECT_EQ(e.values, under);
                                    EXPECT_EQ(e.gx, gx);
                                    EXPECT_EQ(e.gy, gy);
                                } else if (w.operation == WalkOperation::Vorzeichen) {
                                    EXPECT_EQ(walk.steps[at].channels[c].values, under);
                                    // The step's own result and the walk's general access to it
                                    // must agree.
                                    EXPECT_EQ(walk.steps[at].channels[c].result, walk.result(i)[c]);
                                } else {
                                    const RankChannel& r = walk.ranks[at].channels[c];
                                    // Sorted apart from the step's copy, smallest first, so that a
                                    // wrong order in the step is noticed even if its result
                                    // happens to be right.
                                    std::array<std::uint8_t, 9> sorted = under;
                                    std::sort(sorted.begin(), sorted.end());
                                    EXPECT_EQ(r.values, under);
                                    EXPECT_EQ(r.sorted, sorted);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// Covers the text and the comparison of walks where operations differ in what they read: the
// median needs the border option alone, the filter with a sign also the grid, the factor and the
// rule.
TEST(WalkOperation, ItsBoardTextNamesTheOperationAndTheGridOnlyWhereItIsRead)
{
    // Red 10 * (y * 4 + x + 1), green 100, blue 7 at the 4 x 3 picture's pixel (x, y).
    TBitmap picture = test::marked(4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            test::setPixel(
                picture, x, y, { static_cast<std::uint8_t>(10 * (y * 4 + x + 1)), 100, 7 });
    }
    const Kernel kernel { 1, 2, 1, 2, 4, 2, 1, 2, 1 };
    const ParameterValues border { FilterSettings { kernel, 16, BorderOption::Erweitern } };
    // A region of 2 x 2. Around (1, 1) lie 10, 20, 30, 50, 60, 70, 90, 100 and 110 with 60 in the
    // middle, so the median equals the pixel's own value; around (2, 1) it is 70 in the same way.
    // The heading below names no factor, since the median has none.
    const FilterWalk median
        = walkOperation(picture, { 1, 1, 3, 3 }, test::operationRow("median"), border);
    // The median of a pixel's neighbourhood under "Erweitern": (1, 1) reads 10 … 110.
    EXPECT_EQ(walkText(median, 2),
        "Schritt für Schritt: Median: Pixel (1, 1) bis (2, 2) – Rand: Erweitern\n"
        "Rot vorher\n"
        "60\t70\n"
        "100\t110\n"
        "Rot nachher\n"
        "60\t70\n"
        "\t\n"
        "Grün vorher\n"
        "100\t100\n"
        "100\t100\n"
        "Grün nachher\n"
        "100\t100\n"
        "\t\n"
        "Blau vorher\n"
        "7\t7\n"
        "7\t7\n"
        "Blau nachher\n"
        "7\t7\n"
        "\t\n");
    // Named { 2 } is the rule "Versatz", in the order of the rule's names.
    const ParameterValues signedValues { border[0], Named { 2 } };
    const FilterWalk withSign
        = walkOperation(picture, { 1, 1, 3, 3 }, test::operationRow("vorzeichen"), signedValues);
    // Only the heading is compared, up to the first line break; unlike the median's it ends with
    // the factor.
    EXPECT_EQ(walkText(withSign, 0).substr(0, walkText(withSign, 0).find('\n')),
        "Schritt für Schritt: Filter mit Vorzeichen: Pixel (1, 1) bis (2, 2) – Rand: Erweitern – "
        "Faktor 16");

    // A walk that does not read the grid stands for one with another grid; not for another
    // operation's, nor for the filter with a sign under another rule.
    Kernel other = kernel;
    other[0] = -5;
    // Grid and factor both differ from the first walk's, the border option does not.
    const ParameterValues otherGrid { FilterSettings { other, 3, BorderOption::Erweitern } };
    EXPECT_TRUE(sameWalk(
        median, walkOperation(picture, { 1, 1, 3, 3 }, test::operationRow("median"), otherGrid)));
    // Same region, border option and settings, so the operation alone makes the difference.
    EXPECT_FALSE(sameWalk(
        median, walkOperation(picture, { 1, 1, 3, 3 }, test::operationRow("maximum"), border)));
    EXPECT_FALSE(
        sameWalk(median, walkFilter(picture, { 1, 1, 3, 3 }, kernel, 16, BorderOption::Erweitern)));
    // Rule 1, "Betrag", against rule 2, with all other settings equal.
    EXPECT_FALSE(sameWalk(withSign,
        walkOperation(picture, { 1, 1, 3, 3 }, test::operationRow("vorzeichen"),
            { border[0], Named { 1 } })));
    // The threshold's row, given here without values, is refused with an error instead of yielding
    // an empty walk.
    EXPECT_THROW(
        walkOperation(picture, { 1, 1, 3, 3 }, test::operationRow("schwelle"), {}), AppError);
}
