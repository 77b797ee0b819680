#pragma once

#include "image/bitmap.h"
#include "image/error.h"
#include "image/parallel.h"
#include "image/vectorise.h"
#include "ops/filter.h"
#include "ops/operation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The loop over the bytes of a row that have both neighbours in it (from the second pixel to the
// one before the last): out[i] is made from the bytes at i - 3, i and i + 3 of the rows above,
// at and below, which start at the same byte. Compiled for each vector level (vectorise.h), as a
// plain loop over bytes: a channel's neighbours lie 3 bytes apart in every row.
using InnerRow = void (*)(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* at,
    const std::uint8_t* below, std::size_t n);

// Sets every channel of every pixel of a 24-bit picture, in place, to `make` of its nine values
// read from the picture as it was; `inner` makes the same values for the bytes inside each row,
// `make` those of the first and the last pixel. Under "Ignorieren" the outermost ring stays and a
// picture narrower or lower than 3 pixels stays whole. Spare bytes keep their values. An empty
// picture is left alone; one of another format throws AppError. The rows are split across the
// pool.
template <class Make>
void rewrite(BorderOption border, TBitmap& picture, const LevelLoops<InnerRow>& inner, Make make)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
    const int w = picture.width();
    const int h = picture.height();
    if (w < 1 || h < 1 || (border == BorderOption::Ignorieren && (w < 3 || h < 3)))
        return;
    // The picture gets a store of its own while its pixels as they were stay in `source`, to be
    // read after rows are written; one that shares nothing is shared for a moment, so that it
    // too changes stores instead of being copied.
    TBitmap source = picture.detachForRewrite();
    if (source.empty()) {
        const TBitmap sharing = picture;
        source = picture.detachForRewrite();
    }
    const InnerRow innerRow = inner.pick();
    const auto stride = static_cast<std::ptrdiff_t>(picture.stride());
    const std::size_t pixelBytes = 3 * static_cast<std::size_t>(w);
    const std::size_t spare = static_cast<std::size_t>(stride) - pixelBytes;
    std::uint8_t* const top = picture.scanLine(0);
    const std::uint8_t* const sourceTop = source.constScanLine(0);
    const auto sourceRow = [&](int y) { return sourceTop - y * stride; };
    // The first and the last pixel of row y, from their nine values (or kept).
    const auto edgePixel = [&](std::uint8_t* out, int x, int y) {
        std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 3;
        if (keeps(x, y, w, h, border)) {
            std::memcpy(pixel, sourceRow(y) + static_cast<std::ptrdiff_t>(x) * 3, 3);
            return;
        }
        const auto values = valuesAt(source, x, y, border);
        for (std::size_t c = 0; c < 3; ++c)
            pixel[kByteOf[c]] = make(values[c]);
    };
    parallelFor(h, pixelBytes, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* out = top - y * stride;
            if (border == BorderOption::Ignorieren && (y == 0 || y == h - 1)) {
                std::memcpy(out, sourceRow(y), static_cast<std::size_t>(stride));
                continue;
            }
            std::memcpy(out + pixelBytes, sourceRow(y) + pixelBytes, spare);
            if (w >= 3) {
                // Inside a row the rows above and below are those of the second pixel's
                // neighbours, as the border option makes them at the top and the bottom.
                const int above = neighbourSource(1, y - 1, w, h, border).y;
                const int below = neighbourSource(1, y + 1, w, h, border).y;
                innerRow(out + 3, sourceRow(above) + 3, sourceRow(y) + 3, sourceRow(below) + 3,
                    pixelBytes - 6);
            }
            edgePixel(out, 0, y);
            if (w > 1)
                edgePixel(out, w - 1, y);
        }
    });
}

} // namespace neighbourhood
