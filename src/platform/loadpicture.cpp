#include "loadpicture.h"

#include "bmpreader.h"
#include "error.h"
#include "qimagegraphic.h"

#include <QFile>
#include <QImageReader>

namespace {

[[noreturn]] void fail(const QString& message) { throw AppError(message.toStdString()); }

std::unique_ptr<TGraphic> readWithQt(QFile& file, const QString& fileName)
{
    QImageReader reader(&file);
    // The same bound as the project's own pixel store, not Qt's smaller default.
    reader.setAllocationLimit(static_cast<int>(kMaxPixelBytes >> 20));
    const QImage image = reader.read();
    if (image.isNull())
        fail(QStringLiteral("Cannot read picture %1: %2").arg(fileName, reader.errorString()));
    return std::make_unique<QImageGraphic>(image);
}

std::unique_ptr<TGraphic> readBmpFile(QFile& file)
{
    // Checked before reading, since the whole file is read into memory.
    if (static_cast<std::uint64_t>(file.size()) > kMaxBmpFileBytes)
        fail(QStringLiteral("Out of memory"));
    // Read, not mapped: a file cut short by another program while mapped would end the program.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Stream read error"));
    return std::make_unique<TBitmap>(
        readBmp(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())));
}

} // namespace

QString pictureFileExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const QString after = fileName.mid(dot + 1);
    if (after.contains(QLatin1Char('\\')) || after.contains(QLatin1Char(':'))
        || after.contains(QLatin1Char('/')))
        return QString();
    return after;
}

std::unique_ptr<TGraphic> loadPictureFile(const QString& fileName)
{
    const QString extension = pictureFileExtension(fileName);
    const QString kind = extension.toLower();
    const bool bmp = kind == QLatin1String("bmp");
    const bool qtKind = kind == QLatin1String("gif") || kind == QLatin1String("jpg")
        || kind == QLatin1String("jpeg") || kind == QLatin1String("png")
        || kind == QLatin1String("ico") || kind == QLatin1String("tif")
        || kind == QLatin1String("tiff") || kind == QLatin1String("webp");
    if (!bmp && !qtKind)
        fail(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file %1").arg(fileName));
    return bmp ? readBmpFile(file) : readWithQt(file, fileName);
}
