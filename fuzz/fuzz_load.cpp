#include "image/error.h"
#include "platform/loadpicture.h"

#include <QBuffer>
#include <QImage>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any bytes through the loading of every kind but BMP (fuzz_bmp's): Qt's readers as a file of
// any of their kinds meets them (the format found from the content, the orientation and the
// transparent colour read beside it), then libheif's, each into the 24-bit picture on white.

// A few megapixels: larger pictures must be refused before decoding, which is exercised just the
// same at this size, while every run stays fast enough to explore.
constexpr std::size_t kFuzzPixels = std::size_t { 4 } << 20;
constexpr std::size_t kFuzzPixelBytes = 4 * kFuzzPixels;

volatile unsigned g_rowSum; // keeps the row reads below from being optimised away

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Without Qt's image-format plugins TIFF and WebP would never be reached: say so at once.
    if (!QImage(1, 1, QImage::Format_RGB32).save(QStringLiteral("/dev/null"), "TIFF"))
        std::abort();
    return 0;
}

void readAs(const QByteArray& bytes, const char* extension)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        const TBitmap bitmap = readPicture(
            buffer, QString::fromLatin1(extension), QStringLiteral("fuzz"), kFuzzPixelBytes);
        if (static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height())
            > kFuzzPixels)
            std::abort();
        // Touch every row so that a bitmap of the wrong shape shows itself.
        unsigned sum = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            sum += bitmap.constScanLine(y)[3 * bitmap.width() - 1];
        g_rowSum = sum;
    } catch (const AppError& error) {
        // A refusal must be one of the loader's own messages, nothing else.
        const std::string_view message = error.what();
        if (message != "Out of memory" && !message.starts_with("Cannot read picture fuzz: "))
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Every extension Qt reads leads to the same reading, which finds the format in the bytes.
    readAs(bytes, "png");
    readAs(bytes, "heic");
    return 0;
}
