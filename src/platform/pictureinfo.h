#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

class QIODevice;

// How a file says its stored pixels are to be turned to stand upright: the EXIF orientation,
// 1 (as stored) to 8. Turning applies a transpose first (5 to 8), then reverses the columns
// (mirrored), then the rows (flipped); 5 to 8 swap width and height.
struct Orientation {
    int value = 1;

    bool transposed() const { return value >= 5; }
    bool mirrored() const { return value == 2 || value == 3 || value == 6 || value == 7; }
    bool flipped() const { return value == 3 || value == 4 || value == 7 || value == 8; }
    bool upright() const { return value == 1; }
};

// The orientation tag (0x0112) of an EXIF block's first directory: a TIFF header ("II*\0" or
// "MM\0*"), optionally after "Exif\0\0". 1 when the block has none or a value outside 1 to 8.
// Reads only inside the bytes given.
Orientation exifOrientation(const std::uint8_t* data, std::size_t size);

// What a PNG file says beside its pixels.
struct PngFacts {
    Orientation orientation; // from its eXIf chunk
    // The colour a 16-bit RGB picture marks transparent (tRNS), red, green, blue, and where the
    // chunk lies in the file (offset of its length field, bytes with length, type and CRC).
    std::optional<std::array<std::uint16_t, 3>> keyColour16;
    qint64 keyChunkOffset = 0;
    qint64 keyChunkBytes = 0;
    // A chunk before IEND claims more bytes than the file holds. libpng allocates what a chunk
    // claims before it finds the bytes missing; such a file cannot be read anyway.
    bool cutShort = false;
};

// Walks a PNG file's chunks from the device's start (at most a bounded number of them, reading
// only their headers and the small chunks it needs) and leaves the device at its start. A file
// that is not a PNG gives the defaults.
PngFacts scanPng(QIODevice& device);

// The orientation a WebP file's EXIF chunk gives (1 when none); leaves the device at its start.
Orientation scanWebP(QIODevice& device);
