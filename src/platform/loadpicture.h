#pragma once

#include "bitmap.h"

#include <QString>
#include <cstddef>
#include <memory>

class QIODevice;

// The extension of a file name: the text after its last ".", or empty when a "\", ":" or "/"
// follows that "." or there is none.
QString pictureFileExtension(const QString& fileName);

// Loads a picture file, the reader chosen by the extension regardless of letter case: "bmp" by
// the project's own reader, "heic", "heif" and "avif" through libheif, "gif", "jpg", "jpeg",
// "png", "ico", "tif", "tiff" and "webp" by Qt's (the first frame or page; TIFF and WebP through
// Qt's additional image-format plugins). The picture comes upright, as its file's orientation
// says, and every kind but 32-bit BMP as a 24-bit bitmap with any transparency composited on
// white; the stored values are kept (no gamma or colour profile is applied). Throws AppError with
// the message the error box shows; nothing is kept of a failed load. The stores the picture's
// first operation needs are readied meanwhile (TBitmap::readyStores).
std::unique_ptr<TGraphic> loadPictureFile(const QString& fileName);

// Whether the extension (any letter case) names a kind loadPictureFile reads.
bool isPictureExtension(const QString& extension);

// Reads a picture of the kind the extension names from a device, as loadPictureFile reads a
// file, but refuses one that needs more than maxPixelBytes at 32 bits a pixel before decoding it
// ("Out of memory"). fileName is only for the message.
TBitmap readPicture(QIODevice& device, const QString& extension, const QString& fileName,
    std::size_t maxPixelBytes = kMaxPixelBytes);