#pragma once

// What the tests share: small pictures built pixel by pixel, with a marker in every spare byte of
// a row so that a test can see whether an operation wrote behind a row's pixels; random pictures;
// a counter of change notices; and a thread limit that is undone however a test ends.

#include "image/bitmap.h"
#include "image/parallel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>

namespace test {

inline constexpr std::uint8_t kMarker = 0xA5;

struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t fourth = 0; // only in 32-bit pictures
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << '(' << int { p.r } << ", " << int { p.g } << ", " << int { p.b } << " | "
               << int { p.fourth } << ')';
}

inline Pixel gray(std::uint8_t v) { return { v, v, v, 0 }; }

// A width x height picture whose every byte, spare bytes included, holds the marker.
inline TBitmap marked(int width, int height, PixelFormat format = PixelFormat::Bit24)
{
    TBitmap bitmap;
    bitmap.allocate(width, height, format);
    for (int y = 0; y < height && width > 0; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (std::size_t i = 0; i < bitmap.stride(); ++i)
            row[i] = kMarker;
    }
    return bitmap;
}

// A marked picture whose pixel bytes, the fourth of a 32-bit picture included, are random.
inline TBitmap randomPicture(int width, int height, PixelFormat format, std::mt19937& random)
{
    TBitmap bitmap = marked(width, height, format);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int i = 0; i < width * bitmap.bytesPerPixel(); ++i)
            row[i] = static_cast<std::uint8_t>(random());
    }
    return bitmap;
}

inline Pixel pixelAt(const TBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.constScanLine(y) + x * bitmap.bytesPerPixel();
    return { p[2], p[1], p[0],
        bitmap.pixelFormat() == PixelFormat::Bit32 ? p[3] : std::uint8_t { 0 } };
}

inline void setPixel(TBitmap& bitmap, int x, int y, Pixel pixel)
{
    std::uint8_t* p = bitmap.scanLine(y) + x * bitmap.bytesPerPixel();
    p[0] = pixel.b;
    p[1] = pixel.g;
    p[2] = pixel.r;
    if (bitmap.pixelFormat() == PixelFormat::Bit32)
        p[3] = pixel.fourth;
}

// True when both pictures have the same size, format and pixel bytes (spare bytes aside).
inline bool samePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat())
        return false;
    const std::size_t used
        = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.bytesPerPixel());
    for (int y = 0; y < a.height() && used > 0; ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), used) != 0)
            return false;
    }
    return true;
}

// True when every byte behind the pixels of every row still holds the marker.
inline bool spareBytesMarked(const TBitmap& bitmap)
{
    const std::size_t used = static_cast<std::size_t>(bitmap.width())
        * static_cast<std::size_t>(bitmap.bytesPerPixel());
    for (int y = 0; y < bitmap.height() && bitmap.width() > 0; ++y) {
        const std::uint8_t* row = bitmap.constScanLine(y);
        for (std::size_t i = used; i < bitmap.stride(); ++i) {
            if (row[i] != kMarker)
                return false;
        }
    }
    return true;
}

// Counts the change notices that a graphic sends to its owner.
struct NoticeCounter {
    explicit NoticeCounter(TGraphic& graphic)
    {
        graphic.setOnChange([this] { ++count; });
    }
    NoticeCounter(const NoticeCounter&) = delete;
    NoticeCounter& operator=(const NoticeCounter&) = delete;
    int count = 0;
};

// Keeps the operations to the given number of threads (1: the calling thread alone) and restores
// the default afterwards.
// Distinct values in every channel, unordered, so that a transposed or shifted read shows.
inline TBitmap scatteredPicture(int width, int height, PixelFormat format)
{
    TBitmap picture = marked(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<unsigned>(x * 7919 + y * 104729 + 12345) * 2654435761u;
            setPixel(picture, x, y,
                { static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                    static_cast<std::uint8_t>(v >> 8), 0 });
        }
    }
    return picture;
}

struct ThreadLimit {
    explicit ThreadLimit(int threads) { setParallelThreadLimit(threads); }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;
    ~ThreadLimit() { setParallelThreadLimit(0); }
};

} // namespace test
