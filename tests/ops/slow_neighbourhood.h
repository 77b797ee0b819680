#pragma once

#include "image/bitmap.h"
#include "ops/filter.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <utility>

namespace test {

// Where a neighbour one place outside is read, written out from the border options' meaning:
// "Erweitern" repeats the nearest pixel; "Spiegeln" takes the opposite edge's row or column, and
// a corner cell the picture's nearest corner.
inline std::pair<int, int> readAt(int nx, int ny, int w, int h, BorderOption border)
{
    const bool outX = nx < 0 || nx >= w;
    const bool outY = ny < 0 || ny >= h;
    int x = std::clamp(nx, 0, w - 1);
    int y = std::clamp(ny, 0, h - 1);
    if (border == BorderOption::Spiegeln && outX && !outY)
        x = nx < 0 ? w - 1 : 0;
    if (border == BorderOption::Spiegeln && outY && !outX)
        y = ny < 0 ? h - 1 : 0;
    return { x, y };
}

// Whether "Ignorieren" keeps pixel (x, y).
inline bool ringKept(const TBitmap& before, int x, int y, BorderOption border)
{
    const int w = before.width();
    const int h = before.height();
    return border == BorderOption::Ignorieren
        && (w < 3 || h < 3 || x == 0 || y == 0 || x == w - 1 || y == h - 1);
}

// The nine values of red, green and blue around (x, y), row by row from the top-left.
inline std::array<std::array<int, 9>, 3> nineValues(
    const TBitmap& before, int x, int y, BorderOption border)
{
    std::array<std::array<int, 9>, 3> values {};
    for (int i = 0; i < 9; ++i) {
        const auto [sx, sy]
            = readAt(x + i % 3 - 1, y + i / 3 - 1, before.width(), before.height(), border);
        const Pixel p = pixelAt(before, sx, sy);
        values[0][i] = p.r;
        values[1][i] = p.g;
        values[2][i] = p.b;
    }
    return values;
}

} // namespace test
