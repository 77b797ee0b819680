#pragma once

#include "image/bitmap.h"
#include "ops/operation.h"

#include <span>

// Geometric operations on the view's bitmap, each ending with the change notice.

// Mirrors a 24-bit picture left to right in place: new (x, y) = old (W-1-x, y). Only the 3 W
// pixel bytes of each row are touched.
void spiegelnHorizontal(TBitmap& bitmap);
// Flips a 24-bit picture top to bottom: new (x, y) = old (x, H-1-y).
void spiegelnVertikal(TBitmap& bitmap);
// Turns the picture a quarter turn clockwise: it becomes a 32-bit picture H wide and W high with
// new (x, y) = old (y, H-1-x), the fourth byte moving with its pixel (0 from a 24-bit picture).
// A 24-bit picture is turned in blocks of 4 x 4 pixels with SSSE3 at VectorLevel::V2, 8 x 8 with
// AVX2 from V3 on (vectorlevel.h).
void drehen(TBitmap& bitmap);

// The geometric operations' rows of the operation table: spiegeln-horizontal, spiegeln-vertikal,
// drehen.
std::span<const Operation> geometryOperations();
