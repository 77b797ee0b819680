#pragma once

#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Decodes the primary image of a HEIF file (HEIC, HEIF, AVIF) held in memory through libheif into
// a 24-bit bitmap: turned and mirrored as the file's rotation and mirror properties say, deeper
// samples (10 or 12 bits) reduced to 8 bits by rounding, alpha composited on white. Throws
// "Out of memory" when the picture needs more than maxPixelBytes at 32 bits a pixel and
// MemoryRefusal when it needs more than the computer can spare (image/memory.h), both before it
// is decoded, and HeifError with libheif's reason when libheif refuses the file.
TBitmap readHeif(
    const std::uint8_t* data, std::size_t size, std::size_t maxPixelBytes = kMaxPixelBytes);

// The width and height of the primary image as its boxes say, before any turn; decodes nothing.
// Throws HeifError as readHeif.
std::pair<int, int> heifPictureSize(const std::uint8_t* data, std::size_t size);

class HeifError : public std::exception {
public:
    explicit HeifError(std::string reason)
        : m_reason(std::move(reason))
    {
    }
    const char* what() const noexcept override { return m_reason.c_str(); }

private:
    std::string m_reason;
};
