#pragma once

#include "image/bitmap.h"
#include "ops/explain.h"
#include "ops/filter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The 3x3 filter walked over a small region of a picture, one output pixel at a time in reading
// order, for showing the movement: the region, the ring of cells around it that the kernel reads,
// and each step's arithmetic (explainFilter, so each result is the filter's own).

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
    // The region with its ring, (width + 2) x (height + 2) cells row by row from the top-left
    // ring cell.
    std::vector<WalkCell> cells;
    // One per region pixel in reading order: what the filter computes there.
    std::vector<FilterExplanation> steps;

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

// Whether two walks read the same pixels with the same settings, so that one can stand for the
// other without starting again.
bool sameWalk(const FilterWalk& a, const FilterWalk& b);

// The walk as text for a board or worksheet after `done` steps: a header line
//   Schritt für Schritt: Pixel (X0, Y0) bis (X1, Y1) – Rand: Spiegeln – Faktor 16
// then per channel the region's values ("Rot vorher") and the results ("Rot nachher"), a line
// per row from the top, tab-separated; a result not yet computed is empty.
std::string walkText(const FilterWalk& walk, int done);
