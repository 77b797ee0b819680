#pragma once

#include "bitmap.h"

#include <QString>
#include <memory>

// The extension of a file name: the text after its last ".", or empty when a "\", ":" or "/"
// follows that "." or there is none.
QString pictureFileExtension(const QString& fileName);

// Loads a picture file, the reader chosen by the extension regardless of letter case: "bmp" by
// the project's own reader, "gif", "jpg", "jpeg", "png", "ico", "tif", "tiff" and "webp" by Qt's
// (the first frame, as a 24-bit bitmap with any transparency composited on white; TIFF and WebP
// through Qt's additional image-format plugins). Throws AppError with the message the error box
// shows; nothing is kept of a failed load. The stores the picture's first operation needs are
// readied meanwhile (TBitmap::readyStores).
std::unique_ptr<TGraphic> loadPictureFile(const QString& fileName);
