#pragma once

#include "image/bitmap.h"
#include "ops/filter.h"
#include "ops/operation.h"

#include <array>
#include <cstdint>
#include <span>

// The rank operations of the 3x3 neighbourhood: per channel, the nine values the filter reads
// (row-major, the border cells as its border option makes them), sorted; the result is the one
// at a fixed place. Median takes the 5th, Minimum the 1st, Maximum the 9th.
enum class Rank { Minimum = 0, Median = 4, Maximum = 8 };

// The rank operation on a 24-bit picture, in place, reading from a copy; size and format stay.
// Under "Ignorieren" the outermost ring keeps its values and a picture narrower or lower than 3
// pixels stays whole. An empty picture is left alone; one of another format throws AppError.
void rangfolge(Rank rank, BorderOption border, TBitmap& picture);

// One channel at one pixel: the nine values in row order from the top-left, the same sorted,
// and the chosen one.
struct RankChannel {
    std::array<std::uint8_t, 9> values {};
    std::array<std::uint8_t, 9> sorted {};
    std::uint8_t result = 0;
};

struct RankExplanation {
    int x = 0;
    int y = 0;
    // "Ignorieren" at the outermost ring (or on a picture narrower or lower than 3): the pixel
    // keeps its value, which `result` of each channel holds; nothing else is set.
    bool unchanged = false;
    std::array<NeighbourSource, 9> sources {};
    std::array<RankChannel, 3> channels {}; // red, green, blue
};

// The rank operation's computation at pixel (x, y) of a 24- or 32-bit picture; throws
// AppError("Pixel outside the picture") for a pixel outside it.
RankExplanation explainRank(const TBitmap& picture, int x, int y, Rank rank, BorderOption border);

// The rows "median", "minimum" and "maximum" of the operation table.
std::span<const Operation> rankOperations();
