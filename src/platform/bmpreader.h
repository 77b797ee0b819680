#pragma once

#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// No picture that fits the pixel store needs a larger file: 64-bit pixels are the widest, and
// they become 24-bit ones; the rest is room for headers and a palette.
inline constexpr std::size_t kMaxBmpFileBytes = kMaxPixelBytes / 3 * 8 + (std::size_t { 1 } << 20);

// Where the reader takes a BMP file's bytes from: a block in memory, or a file read piece by piece
// straight into the pixel store.
class BmpInput {
public:
    BmpInput() = default;
    BmpInput(const BmpInput&) = delete;
    BmpInput& operator=(const BmpInput&) = delete;
    virtual ~BmpInput() = default;

    // Bytes in the whole file, as its size said before reading began.
    virtual std::size_t size() const = 0;
    // Copies `count` bytes from `offset` on into `to`; offset + count lies inside size(). May be
    // called from several threads at once. Throws "Stream read error" when the bytes are not
    // there any more (the file was cut short meanwhile).
    virtual void read(std::size_t offset, std::uint8_t* to, std::size_t count) = 0;
    // Told the picture's size once its store is allocated, before its pixels are read, so that
    // a loader can start work for the picture meanwhile. Not told for an embedded JPEG or PNG.
    virtual void pictureAllocated(int width, int height)
    {
        (void)width;
        (void)height;
    }
};

// Reads a BMP file into a new bitmap; the headers are checked before any pixel is read. 0 bytes
// give an empty 0 x 0 bitmap. 32-bit uncompressed files keep their fourth byte in a 32-bit bitmap,
// uncompressed 24-bit files stay 24-bit, and every other kind becomes 24-bit with any transparency
// composited on white. Throws AppError: "Stream read error" when the data is shorter than the
// headers say, "Bitmap image is not valid" for a header or pixel data that makes no sense, "Out
// of memory" when the picture would need more than maxPixelBytes, and MemoryRefusal when it would
// need more than the computer can spare (image/memory.h), both before allocating it.
TBitmap readBmp(BmpInput& input, std::size_t maxPixelBytes = kMaxPixelBytes);
// The width and height the headers give (0 x 0 for 0 bytes), reading nothing but the headers;
// throws as readBmp for headers that make no sense.
std::pair<int, int> bmpPictureSize(BmpInput& input);
// The same for a file held in memory.
TBitmap readBmp(
    const std::uint8_t* data, std::size_t size, std::size_t maxPixelBytes = kMaxPixelBytes);
