/*
 * Sends a bitmap as BMP bytes to a Qt device, turning a short or failed write into an AppError.
 */
#include "image/error.h"
#include "platform/bmpwriter.h"

#include <QIODevice>

void writeBmp(const TBitmap& bitmap, QIODevice& device)
{
    writeBmp(bitmap, [&](const std::uint8_t* data, std::size_t size) {
        if (device.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size))
            != static_cast<qint64>(size))
            throw AppError(device.errorString().toStdString());
    });
}
