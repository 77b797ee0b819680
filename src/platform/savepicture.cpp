#include "platform/savepicture.h"

#include "image/error.h"
#include "image/filename.h"
#include "image/replacefile.h"
#include "platform/bmpwriter.h"
#include "platform/loadpicture.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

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

void writeWithQt(const TBitmap& bitmap, QIODevice& file, const char* format)
{
    QImageWriter writer(&file, format);
    if (std::strcmp(format, "jpeg") == 0)
        writer.setQuality(kJpegQuality);
    if (!writer.write(imageOf(bitmap)))
        throw AppError(writer.errorString().toStdString());
}

// Writes the kind named by the lower-case extension; throws AppError with the writer's reason.
void writeKind(const TBitmap& bitmap, QIODevice& file, const QString& kind)
{
    if (kind == QLatin1String("bmp"))
        writeBmp(bitmap, file);
    else
        writeWithQt(bitmap, file, kind == QLatin1String("png") ? "png" : "jpeg");
}

// The system's own words for an error ("No space left on device"), as the user would look them
// up, not Qt's translation of a few of them.
QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The writers' output straight into a file descriptor, keeping the error of a failed write.
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int descriptor)
        : m_descriptor(descriptor)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    // The errno of the write that failed; 0 while none has.
    int error() const { return m_error; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t written
                = ::write(m_descriptor, data + done, static_cast<std::size_t>(size - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return -1;
            }
            done += written;
        }
        return done;
    }

private:
    int m_descriptor;
    int m_error = 0;
};

} // namespace

bool isSaveExtension(const QString& extension) { return isSaveExtension(extension.toStdString()); }

void savePictureFile(const TBitmap& bitmap, const QString& fileName, SaveSync sync)
{
    const QString extension = pictureFileExtension(fileName);
    if (!isSaveExtension(extension))
        throw AppError(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension).toStdString());
    const QString kind = extension.toLower();
    saveFileAtomically(fileName, QStringLiteral("Cannot save picture %1").arg(fileName), sync,
        [&](QIODevice& file) { writeKind(bitmap, file, kind); });
}

void saveFileAtomically(const QString& fileName, const QString& failure, SaveSync sync,
    const std::function<void(QIODevice&)>& write)
{
    try {
        replaceFile(QFile::encodeName(fileName).toStdString(),
            sync == SaveSync::ToDisk ? Flush::ToDisk : Flush::BySystem, [&](int descriptor) {
                DescriptorDevice file(descriptor);
                try {
                    write(file);
                } catch (const AppError&) {
                    // A writer that failed because the file could not take more says why in the
                    // system's words.
                    if (file.error())
                        throw AppError(systemReason(file.error()).toStdString());
                    throw;
                }
                if (file.error())
                    throw AppError(systemReason(file.error()).toStdString());
            });
    } catch (const AppError& error) {
        throw AppError(QStringLiteral("%1: %2")
                           .arg(failure, QString::fromStdString(error.what()))
                           .toStdString());
    }
}
