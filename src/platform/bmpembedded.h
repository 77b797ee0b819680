#pragma once

#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// The pictures a BMP file may hold instead of its own pixels, and their decoding. The BMP reader
// is plain C++; each program that links it gives these two functions: the desktop through Qt's
// readers (bmpembedded.cpp), the browser's core through its own PNG and JPEG decoders.
enum class EmbeddedPicture { Png, Jpeg };

// The width and height the embedded picture's header claims, or 0 x 0 when it says none.
std::pair<int, int> embeddedPictureSize(
    const std::uint8_t* data, std::size_t size, EmbeddedPicture kind);
// The embedded picture upright and on white; an empty bitmap when it cannot be decoded. Throws as
// readBmp for one that needs more than maxPixelBytes.
TBitmap decodeEmbeddedPicture(
    const std::uint8_t* data, std::size_t size, EmbeddedPicture kind, std::size_t maxPixelBytes);
