#pragma once

#include "image/bitmap.h"
#include "ops/filter.h"
#include "ops/operation.h"

#include <array>
#include <cstdint>
#include <span>

// The edge strength by Sobel: per channel, gx with (-1 0 1 / -2 0 2 / -1 0 1) and gy with
// (-1 -2 -1 / 0 0 0 / 1 2 1) over the filter's 3x3 neighbourhood (rows top to bottom, the border
// cells as its border option makes them), and the result min(255, floor(sqrt(gx² + gy²))).

// The whole-number square root, floor(sqrt(n)), exact.
std::uint32_t ganzeWurzel(std::uint32_t n);

// min(255, floor(sqrt(squares))) for squares from 0 to 2 · 1020² (the largest gx² + gy²), as
// the row loops compute it: the float root of the exact float of `squares`, truncated. The root
// is rounded correctly, and the root of k² - 1 lies more than 1 / (2k) below k, far more than a
// float's rounding there, so the truncated root is exact (the tests check every such number).
[[gnu::always_inline]] inline std::uint8_t begrenzteWurzel(std::uint32_t squares)
{
    const auto root = static_cast<std::uint32_t>(__builtin_sqrtf(static_cast<float>(squares)));
    return static_cast<std::uint8_t>(root < 255U ? root : 255U);
}

// The edge strength on a 24-bit picture, in place, reading from a copy; size and format stay.
// Under "Ignorieren" the outermost ring keeps its values and a picture narrower or lower than 3
// pixels stays whole. An empty picture is left alone; one of another format throws AppError.
void kantenstaerke(BorderOption border, TBitmap& picture);

// One channel at one pixel.
struct EdgeChannel {
    std::array<std::uint8_t, 9> values {}; // row order from the top-left
    std::int32_t gx = 0;
    std::int32_t gy = 0;
    std::int32_t squares = 0; // gx² + gy²
    std::int32_t root = 0; // floor(sqrt(squares))
    std::uint8_t result = 0; // min(255, root)
};

struct EdgeExplanation {
    int x = 0;
    int y = 0;
    // "Ignorieren" at the outermost ring (or on a picture narrower or lower than 3): the pixel
    // keeps its value, which `result` of each channel holds; nothing else is set.
    bool unchanged = false;
    std::array<EdgeChannel, 3> channels {}; // red, green, blue
};

// The computation at pixel (x, y) of a 24- or 32-bit picture; throws
// AppError("Pixel outside the picture") for a pixel outside it.
EdgeExplanation explainEdges(const TBitmap& picture, int x, int y, BorderOption border);

// The row "kantenstaerke" of the operation table.
std::span<const Operation> edgeOperations();
