#pragma once

#include "image/bitmap.h"

#include <QString>
#include <functional>

class QIODevice;

// True when a file name's extension (by the rule of pictureFileExtension, any letter case) names
// a kind that can be saved: "bmp", "png", "jpg" or "jpeg".
bool isSaveExtension(const QString& extension);

// Whether a save waits until the file is on the disk (the window) or leaves that to the system
// (the command line, where waiting for the disk can cost more than all the rest).
enum class SaveSync { ToDisk, BySystem };

// Saves a bitmap to a file, the kind chosen by the extension regardless of letter case: "bmp" by
// the project's own writer, "png" (8 bits a channel, lossless) and "jpg"/"jpeg" (quality 95) by
// Qt's, all stating 72 dpi. The picture is written to a temporary file in the target's folder,
// flushed to disk unless `sync` says otherwise, and renamed over the target only when complete,
// so on any failure an existing file keeps its content and no temporary file is left; a file
// replaced keeps its owner, group and mode as far as this user may set them. Symbolic links are
// followed, but not another user's link in a shared sticky folder (resolveForWriting). Throws
// AppError: "Unknown picture file extension (.x)", or "Cannot save picture <file name>: <reason>".
void savePictureFile(
    const TBitmap& bitmap, const QString& fileName, SaveSync sync = SaveSync::ToDisk);

// How savePictureFile writes, for any kind of file: `write` fills the device (throwing AppError
// with its reason when it cannot), which is a temporary file beside the target renamed over it
// only when complete, with the same guarantees. Throws AppError "<failure>: <reason>".
void saveFileAtomically(const QString& fileName, const QString& failure, SaveSync sync,
    const std::function<void(QIODevice&)>& write);
