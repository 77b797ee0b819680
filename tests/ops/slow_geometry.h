/*
 * Builds the expected picture of a mirroring, a flip or a quarter turn by fetching, for each
 * target pixel, the one source pixel that belongs there. The source stays unchanged, so a test can
 * build the slow result from the same original as the fast one and hand both to the comparison.
 */
#pragma once

// The geometric operations written the slow, obviously right way, pixel by pixel, for tests to
// compare the fast ones with.

#include "image/bitmap.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace test {

// Slow, obviously right versions over pixel access.
inline TBitmap mirroredSlowly(const TBitmap& old)
{
    TBitmap result = marked(old.width(), old.height(), old.pixelFormat());
    for (int y = 0; y < old.height(); ++y) {
        for (int x = 0; x < old.width(); ++x)
            setPixel(result, x, y, pixelAt(old, old.width() - 1 - x, y));
    }
    return result;
}

inline TBitmap flippedSlowly(const TBitmap& old)
{
    TBitmap result = marked(old.width(), old.height(), old.pixelFormat());
    for (int y = 0; y < old.height(); ++y) {
        for (int x = 0; x < old.width(); ++x)
            setPixel(result, x, y, pixelAt(old, x, old.height() - 1 - y));
    }
    return result;
}

inline TBitmap turnedSlowly(const TBitmap& old)
{
    // A clockwise quarter turn: width and height change places, and (0, 0) receives the old
    // bottom-left pixel (0, height - 1). The result is 32-bit whatever format the source has.
    TBitmap result = marked(old.height(), old.width(), PixelFormat::Bit32);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x)
            setPixel(result, x, y, pixelAt(old, y, old.height() - 1 - x));
    }
    return result;
}

inline void expectSamePixels(const TBitmap& actual, const TBitmap& expected)
{
    // Size is compared before the loops, which read actual at expected's coordinates. A failed
    // ASSERT leaves this function but not the calling test.
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    ASSERT_EQ(actual.pixelFormat(), expected.pixelFormat());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(pixelAt(actual, x, y), pixelAt(expected, x, y)) << "at " << x << ", " << y;
    }
}

} // namespace test
