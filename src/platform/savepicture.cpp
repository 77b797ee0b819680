#include "savepicture.h"

#include "bmpwriter.h"
#include "error.h"
#include "loadpicture.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <cstring>

namespace {

constexpr int kJpegQuality = 95;

// The view's colours as an image Qt's writers take; the fourth byte of a 32-bit view is dropped.
QImage imageOf(const TBitmap& bitmap)
{
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_BGR888);
    if (image.isNull())
        return image;
    // 72 dpi as in BMP files; Qt's default follows the screen (none on the command line), and
    // the same view must give the same bytes wherever it is saved.
    image.setDotsPerMeterX(kBmpPixelsPerMetre);
    image.setDotsPerMeterY(kBmpPixelsPerMetre);
    const bool fourBytes = bitmap.pixelFormat() == PixelFormat::Bit32;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* source = bitmap.constScanLine(y);
        std::uint8_t* target = image.scanLine(y);
        if (!fourBytes) {
            std::memcpy(target, source, static_cast<std::size_t>(bitmap.width()) * 3);
            continue;
        }
        for (int x = 0; x < bitmap.width(); ++x, source += 4, target += 3) {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
        }
    }
    return image;
}

void writeWithQt(const TBitmap& bitmap, QSaveFile& file, const char* format)
{
    QImageWriter writer(&file, format);
    if (std::strcmp(format, "jpeg") == 0)
        writer.setQuality(kJpegQuality);
    if (!writer.write(imageOf(bitmap)))
        throw AppError(writer.errorString().toStdString());
}

} // namespace

bool isSaveExtension(const QString& extension)
{
    const QString kind = extension.toLower();
    return kind == QLatin1String("bmp") || kind == QLatin1String("png")
        || kind == QLatin1String("jpg") || kind == QLatin1String("jpeg");
}

void savePictureFile(const TBitmap& bitmap, const QString& fileName)
{
    const QString extension = pictureFileExtension(fileName);
    if (!isSaveExtension(extension))
        throw AppError(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension).toStdString());
    const QString kind = extension.toLower();

    const auto fail = [&](const QString& reason) {
        throw AppError(
            QStringLiteral("Cannot save picture %1: %2").arg(fileName, reason).toStdString());
    };
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    try {
        if (kind == QLatin1String("bmp"))
            writeBmp(bitmap, file);
        else
            writeWithQt(bitmap, file, kind == QLatin1String("png") ? "png" : "jpeg");
    } catch (const AppError& error) {
        file.cancelWriting();
        fail(QString::fromStdString(error.what()));
    }
    // Flushes, syncs and renames; on failure the temporary file is removed.
    if (!file.commit())
        fail(file.errorString());
}
