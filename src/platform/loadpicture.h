#pragma once

#include "image/bitmap.h"
#include "image/regularfile.h"

#include <QSize>
#include <QString>
#include <cstddef>
#include <memory>

class QFile;
class QIODevice;

// The extension of a file name: the text after its last ".", or empty when a "\", ":" or "/"
// follows that "." or there is none.
QString pictureFileExtension(const QString& fileName);

// Loads a picture file, the reader chosen by the extension regardless of letter case: "bmp" by
// the project's own reader, "heic", "heif" and "avif" through libheif, "gif", "jpg", "jpeg",
// "png", "ico", "tif", "tiff" and "webp" by Qt's (the first frame or page; TIFF and WebP through
// Qt's additional image-format plugins). The picture comes upright, as its file's orientation
// says, and every kind but 32-bit BMP as a 24-bit bitmap with any transparency composited on
// white; the stored values are kept (no gamma or colour profile is applied). Only a regular file
// is read, opened without waiting (a FIFO, a device or a socket: "Cannot read picture <name>: not
// a regular file"), and no more of it than its size when opened. A picture that needs more
// memory than the computer can spare (pictureMemory in image/memory.h) is refused from the size
// its header claims, before it is decoded. Throws AppError with the message the error box shows;
// nothing is kept of a failed load. The stores the picture's first operation needs are readied
// meanwhile (TBitmap::readyStores).
std::unique_ptr<TGraphic> loadPictureFile(const QString& fileName);

// Whether the extension (any letter case) names a kind loadPictureFile reads.
bool isPictureExtension(const QString& extension);

// Reads a picture of the kind the extension names from a device, as loadPictureFile reads a
// file, but refuses one that needs more than maxPixelBytes at 32 bits a pixel before decoding it
// ("Out of memory"). fileName is only for the message.
TBitmap readPicture(QIODevice& device, const QString& extension, const QString& fileName,
    std::size_t maxPixelBytes = kMaxPixelBytes);

// Opens a file into `file` for reading only when it is a regular file, as RegularFile decides
// (image/regularfile.h: without waiting, a folder counting as unopenable); the descriptor
// checked is the one `file` reads. `size` is the file's size when opened, what a reader may read
// at most. `file` is open only when Status::Open is returned.
RegularFile::Status openRegularFile(const QString& fileName, QFile& file, std::uint64_t& size);

// The size a picture file's header claims, read without decoding the picture (for a HEIF file,
// its boxes); an invalid size when the file does not say or cannot be read, which loading it
// then reports.
QSize claimedPictureSize(const QString& fileName);