#include "image/uebertragen.h"

void uebertragen(TBitmap& bitmap, const TGraphic& graphic)
{
    // A 24-bit bitmap covers every pixel, so the copy is the graphic itself: sharing its pixels
    // gives the same result without copying them until one side changes.
    // Any other bitmap also covers every pixel, so the white the size change would add is
    // never seen.
    if (const auto* source = dynamic_cast<const TBitmap*>(&graphic)) {
        if (source->pixelFormat() == PixelFormat::Bit24) {
            bitmap.assign(*source);
        } else {
            bitmap.allocate(source->width(), source->height(), PixelFormat::Bit24);
            bitmap.draw(0, 0, *source);
        }
        return;
    }
    bitmap.setWidth(graphic.width());
    bitmap.setHeight(graphic.height());
    bitmap.setPixelFormat(PixelFormat::Bit24);
    bitmap.draw(0, 0, graphic);
}
