#pragma once

#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>

// Reads a picture's rows without touching its store, so that a thread of a viewing window may
// read a picture the GUI thread is reading too: a 24-bit picture whose pixels still lie as
// 32-bit words (TBitmap::unpackedWords) is read as those words instead of being packed.
class RowReader {
public:
    explicit RowReader(const TBitmap& picture)
        : m_picture(picture)
        , m_words(picture.unpackedWords())
    {
    }

    int width() const { return m_picture.width(); }
    int height() const { return m_picture.height(); }
    // Blue, green and red lie at the first three of these bytes of each pixel.
    int bytesPerPixel() const { return m_words ? 4 : m_picture.bytesPerPixel(); }
    // Bytes from one row to the one above it in the store (rows lie bottom-up).
    std::size_t stride() const
    {
        return m_words ? std::size_t(4) * std::size_t(m_picture.width()) : m_picture.stride();
    }
    // Row y, 0 at the top.
    const std::uint8_t* row(int y) const
    {
        if (m_words)
            return m_words + std::size_t(m_picture.height() - 1 - y) * stride();
        return m_picture.constScanLine(y);
    }

private:
    const TBitmap& m_picture;
    const std::uint8_t* m_words;
};
