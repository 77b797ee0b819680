#pragma once

#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class QIODevice;

// The resolution every written BMP states: 72 dots per inch, in pixels per metre.
inline constexpr int kBmpPixelsPerMetre = 2835;

// Writes a bitmap as a BMP file: a 14-byte file header, a 40-byte info header, 24 bits a pixel,
// rows bottom-up padded with zeros to 4 bytes, 72 dpi. A 32-bit bitmap is written as its colours
// (the fourth byte is dropped). A bitmap without pixels is written as 0 bytes, which the reader
// takes back as an empty bitmap. Throws AppError with the device's reason when a write fails.
void writeBmp(const TBitmap& bitmap, QIODevice& device);

// The same bytes handed to `write` in pieces, in order (plain C++, for the browser's core too);
// what `write` throws ends the writing.
using BmpSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
void writeBmp(const TBitmap& bitmap, const BmpSink& write);
