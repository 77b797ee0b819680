/*
 * Measures and decodes a PNG or JPEG in memory through Qt, without copying the input; the BMP
 * reader checks the measured size against its limit before decoding.
 */
#include "platform/bmpembedded.h"

#include "platform/qimagegraphic.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace {

const char* formatOf(EmbeddedPicture kind) { return kind == EmbeddedPicture::Png ? "png" : "jpeg"; }

// The bytes as a QByteArray without a copy; they outlive the buffer that reads them.
QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(
        reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace

std::pair<int, int> embeddedPictureSize(
    const std::uint8_t* data, std::size_t size, EmbeddedPicture kind)
{
    QByteArray bytes = bytesOf(data, size);
    // QBuffer points at the array, so bytes is declared first and destroyed last.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatOf(kind));
    const QSize dimensions = reader.size();
    // A zero side counts as no size too; readEmbedded rejects 0 x 0.
    if (!dimensions.isValid() || dimensions.isEmpty())
        return { 0, 0 };
    return { dimensions.width(), dimensions.height() };
}

TBitmap decodeEmbeddedPicture(
    const std::uint8_t* data, std::size_t size, EmbeddedPicture kind, std::size_t maxPixelBytes)
{
    QByteArray bytes = bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Any text put here is dropped; readEmbedded tests for an empty bitmap.
    QString reason;
    return readThroughQt(buffer, formatOf(kind), maxPixelBytes, reason);
}
