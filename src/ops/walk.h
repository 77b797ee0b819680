#pragma once

#include "image/bitmap.h"
#include "ops/edges.h"
#include "ops/explain.h"
#include "ops/filter.h"
#include "ops/operation.h"
#include "ops/rank.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The 3x3 filter, or an operation of the filter's neighbourhood, walked over a small region of a
// picture, one output pixel at a time in reading order, for showing the movement: the region, the
// ring of cells around it that the frame reads, and each step's arithmetic (explainFilter and the
// operation's own explanation, so each result is the operation's own).

// What a walk walks: the filter, or one of the operations that make one value of the nine the
// filter reads.
enum class WalkOperation { Filter, Vorzeichen, Kantenstaerke, Median, Minimum, Maximum };
inline constexpr std::array<WalkOperation, 6> kWalkOperations { WalkOperation::Filter,
    WalkOperation::Vorzeichen, WalkOperation::Kantenstaerke, WalkOperation::Median,
    WalkOperation::Minimum, WalkOperation::Maximum };

// The id of its row in the operation table ("filter", "vorzeichen", "median", …).
const char* walkOperationId(WalkOperation operation);
// The walk of a row: the filter's for the filter and its presets; nothing for a row not walked.
std::optional<WalkOperation> walkOperationOf(const Operation& row);
// Whether the walk reads the grid and the factor (the filter and the filter with a sign).
bool readsKernel(WalkOperation operation);

// The kernels of the edge strength by Sobel, row-major: gx's and gy's.
inline constexpr Kernel kSobelX { -1, 0, 1, -2, 0, 2, -1, 0, 1 };
inline constexpr Kernel kSobelY { -1, -2, -1, 0, 0, 0, 1, 2, 1 };

// How a cell of the region or of its ring gets the value the kernel reads there.
enum class WalkCellKind {
    Picture, // a pixel of the picture at its own place
    Border, // beyond the picture's edge: filled by the border option from `source`
    NotRead, // beyond the picture's edge under "Ignorieren": the filter never reads it
};

struct WalkCell {
    int x = 0; // place in the picture, one outside it for the ring
    int y = 0;
    WalkCellKind kind = WalkCellKind::Picture;
    NeighbourSource source; // where the value was read (itself for a picture pixel)
    std::array<std::uint8_t, 3> rgb {}; // red, green, blue; zero where not read
};

struct FilterWalk {
    int pictureWidth = 0;
    int pictureHeight = 0;
    int left = 0; // the region: top-left pixel and size, inside the picture
    int top = 0;
    int width = 0;
    int height = 0;
    Kernel kernel {};
    std::uint16_t factor = 1;
    BorderOption border = BorderOption::Ignorieren;
    WalkOperation operation = WalkOperation::Filter;
    // Beyond the filter: the row walked and the values it runs with (of the filter settings only
    // the border option where it reads no grid).
    const Operation* walked = nullptr;
    ParameterValues values;
    // The region with its ring, (width + 2) x (height + 2) cells row by row from the top-left
    // ring cell.
    std::vector<WalkCell> cells;
    // One per region pixel in reading order: what the filter computes there; for the filter
    // with a sign the same with each result made by its rule. Empty for the other operations.
    std::vector<FilterExplanation> steps;
    // Beyond the filter, one per region pixel: the row's own explanation, whose results are the
    // walk's; and the sorted values of a rank or the gradients of the edge strength.
    std::vector<OperationExplanation> explained;
    std::vector<RankExplanation> ranks;
    std::vector<EdgeExplanation> edges;

    // The number of steps, one per region pixel.
    int count() const { return width * height; }
    // Step i's result (red, green, blue), and whether the border option kept the pixel as it was.
    std::array<std::uint8_t, 3> result(int i) const;
    bool unchanged(int i) const;

    // Cell (column, row) counted from the region's top-left; -1 and width/height are the ring.
    const WalkCell& cell(int column, int row) const
    {
        return cells[static_cast<std::size_t>((row + 1) * (width + 2) + column + 1)];
    }
};

// Where a region of the given size goes when its top-left is asked for at (x, y): kept inside a
// picture of the given size, and no larger than it. {left, top, right, bottom} with right and
// bottom exclusive; empty for an empty picture.
TRect placeRegion(int x, int y, int width, int height, int pictureWidth, int pictureHeight);

// The walk over `region` (inside the picture, as placeRegion gives it) of a 24- or 32-bit
// picture with the filter's settings (factor 1..65535). Reads only the region and its ring.
FilterWalk walkFilter(const TBitmap& picture, const TRect& region, const Kernel& kernel,
    std::uint16_t factor, BorderOption border);

// The walk of `row` (one walkOperationOf names, but not the filter) with `values` as it runs
// with them, over `region` as walkFilter takes it; kernel, factor and border come from the values'
// filter settings.
FilterWalk walkOperation(const TBitmap& picture, const TRect& region, const Operation& row,
    const ParameterValues& values);

// Whether two walks read the same pixels with the same settings, so that one can stand for the
// other without starting again.
bool sameWalk(const FilterWalk& a, const FilterWalk& b);

// The walk as text for a board or worksheet after `done` steps: a header line
//   Schritt für Schritt: Pixel (X0, Y0) bis (X1, Y1) – Rand: Spiegeln – Faktor 16
// (for another operation than the filter its caption after the colon, and the factor only where
// it reads one)
// then per channel the region's values ("Rot vorher") and the results ("Rot nachher"), a line
// per row from the top, tab-separated; a result not yet computed is empty.
std::string walkText(const FilterWalk& walk, int done);
