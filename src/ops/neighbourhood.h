#pragma once

#include "image/bitmap.h"
#include "image/error.h"
#include "ops/filter.h"
#include "ops/operation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The 3x3 neighbourhood as the filter reads it, for the operations that make one value of each
// channel's nine: row-major from the top-left, the border cells as the border option makes them.
namespace neighbourhood {

inline constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

// The parameter of such an operation: of the filter panel only the border option is read; the
// grid and the factor stay unused.
inline constexpr Parameter kBorderOnly[] = {
    { "filter", "Randoption",
        "Die Randoption, wie sie im Filterfeld steht; Matrix und Faktor bleiben ungenutzt",
        ParameterKind::FilterSettings },
};

// The border option among the values of an operation declared with kBorderOnly.
inline BorderOption borderOf(const ParameterValues& values)
{
    return std::get<FilterSettings>(values.at(0)).border;
}

// Whether "Ignorieren" leaves pixel (x, y) as it is: the outermost ring, which is every pixel
// of a picture narrower or lower than 3.
inline bool keeps(int x, int y, int width, int height, BorderOption border)
{
    return border == BorderOption::Ignorieren
        && (x == 0 || y == 0 || x == width - 1 || y == height - 1);
}

// The values (red, green, blue) of pixel (x, y) where the border option keeps it as it is, else
// nothing. A pixel outside the picture throws AppError.
inline std::optional<std::array<std::uint8_t, 3>> keptValues(
    const TBitmap& picture, int x, int y, BorderOption border)
{
    if (!inside(picture, x, y))
        throw AppError("Pixel outside the picture");
    if (!keeps(x, y, picture.width(), picture.height(), border))
        return std::nullopt;
    const std::uint8_t* p
        = picture.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel();
    return std::array { p[kByteOf[0]], p[kByteOf[1]], p[kByteOf[2]] };
}

// Where the nine neighbours of (x, y) are read.
inline std::array<NeighbourSource, 9> sourcesOf(
    int x, int y, int width, int height, BorderOption border)
{
    std::array<NeighbourSource, 9> sources {};
    for (std::size_t i = 0; i < 9; ++i)
        sources[i] = neighbourSource(x + static_cast<int>(i % 3) - 1,
            y + static_cast<int>(i / 3) - 1, width, height, border);
    return sources;
}

// The nine values of each channel (red, green, blue) at (x, y) of a 24- or 32-bit picture, for
// a pixel the border option does not keep.
inline std::array<std::array<std::uint8_t, 9>, 3> valuesAt(
    const TBitmap& picture, int x, int y, BorderOption border)
{
    const auto sources = sourcesOf(x, y, picture.width(), picture.height(), border);
    std::array<std::array<std::uint8_t, 9>, 3> values {};
    for (std::size_t i = 0; i < 9; ++i) {
        const std::uint8_t* p = picture.constScanLine(sources[i].y)
            + static_cast<std::ptrdiff_t>(sources[i].x) * picture.bytesPerPixel();
        for (std::size_t c = 0; c < 3; ++c)
            values[c][i] = p[kByteOf[c]];
    }
    return values;
}

// Sets every channel of every pixel of a 24-bit picture, in place, to `make` of its nine values
// read from a copy; under "Ignorieren" the outermost ring stays and a picture narrower or lower
// than 3 pixels stays whole. Spare bytes keep their values. An empty picture is left alone; one
// of another format throws AppError.
template <class Make> void rewrite(BorderOption border, TBitmap& picture, Make make)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
    const int w = picture.width();
    const int h = picture.height();
    if (w < 1 || h < 1 || (border == BorderOption::Ignorieren && (w < 3 || h < 3)))
        return;
    const TBitmap source = picture; // shares the pixels until the first write below
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = picture.scanLine(y);
        const bool innerRow = y > 0 && y < h - 1;
        const std::uint8_t* rows[3] = { nullptr, nullptr, nullptr };
        if (innerRow) {
            for (int d = 0; d < 3; ++d)
                rows[d] = source.constScanLine(y + d - 1);
        }
        for (int x = 0; x < w; ++x) {
            if (keeps(x, y, w, h, border))
                continue;
            std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 3;
            if (innerRow && x > 0 && x < w - 1) {
                for (int b = 0; b < 3; ++b) {
                    std::array<std::uint8_t, 9> values {};
                    for (std::size_t i = 0; i < 9; ++i)
                        values[i] = rows[i / 3][(x + static_cast<int>(i % 3) - 1) * 3 + b];
                    pixel[b] = make(values);
                }
                continue;
            }
            const auto values = valuesAt(source, x, y, border);
            for (std::size_t c = 0; c < 3; ++c)
                pixel[kByteOf[c]] = make(values[c]);
        }
    }
}

} // namespace neighbourhood
