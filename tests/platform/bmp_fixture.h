#pragma once

#include "image/bitmap.h"
#include "image/uebertragen.h"

#include <cstdint>
#include <optional>
#include <vector>

// Builds small BMP files in memory for the reader's tests. Fields left alone give a consistent
// file; the optional ones override what the builder would compute, to make damaged files.
struct BmpFile {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::int32_t xDensity = 2835;
    std::int32_t yDensity = 2835;
    std::vector<std::uint32_t> palette; // 0xRRGGBB; three bytes an entry in a 12-byte header
    std::vector<std::uint32_t> masks; // in the header from 52 bytes on, else right behind it
    std::size_t gap = 0; // unused bytes between the palette and the pixels
    std::vector<std::uint8_t> pixels;
    std::optional<std::uint32_t> fileSize;
    std::optional<std::uint32_t> pixelOffset;
    std::optional<std::uint32_t> sizeImage;

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out;
        auto put = [&out](std::uint64_t value, int count) {
            for (int i = 0; i < count; ++i)
                out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        const bool os2v1 = headerSize == 12;
        const bool masksInHeader = headerSize == 52 || headerSize == 56 || headerSize >= 108;
        const std::size_t entry = os2v1 ? 3 : 4;
        const std::size_t maskBytes = masksInHeader ? 0 : 4 * masks.size();
        const std::size_t offset = 14 + headerSize + maskBytes + entry * palette.size() + gap;

        out.push_back('B');
        out.push_back('M');
        put(fileSize.value_or(static_cast<std::uint32_t>(offset + pixels.size())), 4);
        put(0, 4);
        put(pixelOffset.value_or(static_cast<std::uint32_t>(offset)), 4);

        const std::size_t infoStart = out.size();
        put(headerSize, 4);
        if (os2v1) {
            put(static_cast<std::uint16_t>(width), 2);
            put(static_cast<std::uint16_t>(height), 2);
            put(planes, 2);
            put(bitCount, 2);
        } else {
            put(static_cast<std::uint32_t>(width), 4);
            put(static_cast<std::uint32_t>(height), 4);
            put(planes, 2);
            put(bitCount, 2);
            put(compression, 4);
            put(sizeImage.value_or(static_cast<std::uint32_t>(pixels.size())), 4);
            put(static_cast<std::uint32_t>(xDensity), 4);
            put(static_cast<std::uint32_t>(yDensity), 4);
            put(coloursUsed, 4);
            put(0, 4);
            for (std::size_t i = 0; masksInHeader && i < masks.size(); ++i)
                put(masks[i], 4);
            out.resize(infoStart + headerSize, 0);
        }
        for (std::size_t i = 0; !masksInHeader && i < masks.size(); ++i)
            put(masks[i], 4);
        for (const std::uint32_t colour : palette)
            put(colour, static_cast<int>(entry));
        out.resize(out.size() + gap, 0xAA);
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Rows in file order, each padded to whole 4-byte words.
inline std::vector<std::uint8_t> paddedRows(const std::vector<std::vector<std::uint8_t>>& rows)
{
    std::vector<std::uint8_t> out;
    for (const auto& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

// Little-endian bytes of 16-bit values, for 16- and 64-bit pixels.
inline std::vector<std::uint8_t> words(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> out;
    for (const std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// The picture's colours as 0xRRGGBB, top row first, as its 24-bit copy on white shows them.
inline std::vector<std::vector<std::uint32_t>> shownColours(const TGraphic& graphic)
{
    TBitmap shown;
    uebertragen(shown, graphic);
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(shown.height()));
    for (int y = 0; y < shown.height(); ++y) {
        const std::uint8_t* p = shown.constScanLine(y);
        for (int x = 0; x < shown.width(); ++x, p += 3)
            rows[static_cast<std::size_t>(y)].push_back(static_cast<std::uint32_t>(p[2]) << 16
                | static_cast<std::uint32_t>(p[1]) << 8 | p[0]);
    }
    return rows;
}
