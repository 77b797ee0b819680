#pragma once

#include "image/bitmap.h"

// Makes the bitmap a 24-bit copy of the graphic at the graphic's size: width, height and format
// are set in that order, then the graphic is drawn at (0, 0). Pixels that the graphic does not
// paint keep what the bitmap held there (white where the size change added them).
void uebertragen(TBitmap& bitmap, const TGraphic& graphic);
