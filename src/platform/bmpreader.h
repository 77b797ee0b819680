#pragma once

#include "bitmap.h"

#include <cstddef>
#include <cstdint>

// No picture that fits the pixel store needs a larger file: 64-bit pixels are the widest, and
// they become 24-bit ones; the rest is room for headers and a palette.
inline constexpr std::size_t kMaxBmpFileBytes = kMaxPixelBytes / 3 * 8 + (std::size_t { 1 } << 20);

// Reads a BMP file held in memory into a new bitmap. 0 bytes give an empty 0 x 0 bitmap.
// 32-bit uncompressed files keep their fourth byte in a 32-bit bitmap, uncompressed 24-bit files
// stay 24-bit, and every other kind becomes 24-bit with any transparency composited on white.
// Throws AppError: "Stream read error" when the data is shorter than the headers say,
// "Bitmap image is not valid" for a header or pixel data that makes no sense, and
// "Out of memory" when the picture would need more than maxPixelBytes, before allocating it.
TBitmap readBmp(
    const std::uint8_t* data, std::size_t size, std::size_t maxPixelBytes = kMaxPixelBytes);
