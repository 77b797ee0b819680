#include "platform/loadpicture.h"

#include "image/error.h"
#include "image/filename.h"
#include "image/memory.h"
#include "image/regularfile.h"
#include "platform/bmpreader.h"
#include "platform/heifreader.h"
#include "platform/qimagegraphic.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& message) { throw AppError(message.toStdString()); }

enum class Kind { Unknown, Bmp, Heif, Qt };

Kind kindOf(const QString& extension)
{
    const QString kind = extension.toLower();
    if (kind == QLatin1String("bmp"))
        return Kind::Bmp;
    if (kind == QLatin1String("heic") || kind == QLatin1String("heif")
        || kind == QLatin1String("avif"))
        return Kind::Heif;
    if (kind == QLatin1String("gif") || kind == QLatin1String("jpg")
        || kind == QLatin1String("jpeg") || kind == QLatin1String("png")
        || kind == QLatin1String("ico") || kind == QLatin1String("tif")
        || kind == QLatin1String("tiff") || kind == QLatin1String("webp"))
        return Kind::Qt;
    return Kind::Unknown;
}

[[noreturn]] void cannotRead(const QString& fileName, const QString& reason)
{
    fail(QStringLiteral("Cannot read picture %1: %2").arg(fileName, reason));
}

// The first `size` bytes of a device's content, no more whatever else it holds by now; a file
// larger than any picture needs is refused unread.
QByteArray readAllBounded(QIODevice& device, std::uint64_t size)
{
    if (size > kMaxBmpFileBytes)
        fail(QStringLiteral("Out of memory"));
    device.seek(0);
    return device.read(static_cast<qint64>(size));
}

// An open file read at given offsets, from any thread. Read, not mapped: a file cut short by
// another program while mapped would end the program.
class FileInput : public BmpInput {
public:
    FileInput(QFile& file, std::uint64_t size)
        : m_file(file)
        , m_descriptor(file.handle())
        , m_size(static_cast<std::size_t>(size))
    {
    }
    std::size_t size() const override { return m_size; }
    // The stores for the new picture's first operation are readied while its pixels are read.
    void pictureAllocated(int width, int height) override
    {
        TBitmap::readyStores(width, height);
        m_storesReadied = true;
    }
    bool storesReadied() const { return m_storesReadied; }
    void read(std::size_t offset, std::uint8_t* to, std::size_t count) override
    {
        if (m_descriptor < 0) {
            readThroughQt(offset, to, count);
            return;
        }
        while (count > 0) {
            const ssize_t got = ::pread(m_descriptor, to, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                fail(QStringLiteral("Stream read error"));
            const auto bytes = static_cast<std::size_t>(got);
            to += bytes;
            offset += bytes;
            count -= bytes;
        }
    }

private:
    // A file without a descriptor of its own (one of the program's resources), one reader at a
    // time.
    void readThroughQt(std::size_t offset, std::uint8_t* to, std::size_t count)
    {
        const std::lock_guard lock(m_mutex);
        const auto wanted = static_cast<qint64>(count);
        if (!m_file.seek(static_cast<qint64>(offset))
            || m_file.read(reinterpret_cast<char*>(to), wanted) != wanted)
            fail(QStringLiteral("Stream read error"));
    }

    QFile& m_file;
    int m_descriptor;
    std::size_t m_size;
    std::mutex m_mutex;
    bool m_storesReadied = false;
};

std::unique_ptr<TGraphic> readBmpFile(QFile& file, std::uint64_t size, bool& storesReadied)
{
    // A file larger than any picture needs is refused before anything is read.
    if (size > kMaxBmpFileBytes)
        fail(QStringLiteral("Out of memory"));
    FileInput input(file, size);
    auto bitmap = std::make_unique<TBitmap>(readBmp(input));
    storesReadied = input.storesReadied();
    return bitmap;
}

} // namespace

QString pictureFileExtension(const QString& fileName)
{
    return QString::fromStdString(fileExtension(fileName.toStdString()));
}

bool isPictureExtension(const QString& extension) { return kindOf(extension) != Kind::Unknown; }

namespace {

// readPicture for a device whose content is `size` bytes.
TBitmap readSized(QIODevice& device, std::uint64_t size, const QString& extension,
    const QString& fileName, std::size_t maxPixelBytes)
{
    switch (kindOf(extension)) {
    case Kind::Bmp: {
        const QByteArray bytes = readAllBounded(device, size);
        return readBmp(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()), maxPixelBytes);
    }
    case Kind::Heif: {
        const QByteArray bytes = readAllBounded(device, size);
        try {
            return readHeif(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()), maxPixelBytes);
        } catch (const HeifError& error) {
            cannotRead(fileName, QString::fromUtf8(error.what()));
        }
    }
    case Kind::Qt: {
        // The format is found from the content, so that a picture under another kind's
        // extension still loads.
        QString reason;
        TBitmap bitmap = readThroughQt(device, QByteArray(), maxPixelBytes, reason);
        if (bitmap.empty())
            cannotRead(fileName, reason);
        return bitmap;
    }
    case Kind::Unknown:
        break;
    }
    fail(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
}

// A file of the program's resources (":/demo.bmp") is no file of the system's.
bool isResource(const QString& fileName) { return fileName.startsWith(QLatin1Char(':')); }

// Opens a picture file for reading as QFile, only if it is a regular file; `size` is its size
// when it was opened.
void openPictureFile(const QString& fileName, QFile& file, std::uint64_t& size)
{
    if (isResource(fileName)) {
        file.setFileName(fileName);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot open file %1").arg(fileName));
        size = static_cast<std::uint64_t>(file.size());
        return;
    }
    switch (openRegularFile(fileName, file, size)) {
    case RegularFile::Status::Open:
        return;
    case RegularFile::Status::NotRegular:
        cannotRead(fileName, QStringLiteral("not a regular file"));
    case RegularFile::Status::CannotOpen:
        break;
    }
    fail(QStringLiteral("Cannot open file %1").arg(fileName));
}

} // namespace

RegularFile::Status openRegularFile(const QString& fileName, QFile& file, std::uint64_t& size)
{
    RegularFile regular(QFile::encodeName(fileName).toStdString());
    if (!regular.isOpen())
        return regular.status();
    // The descriptor checked is the one read, so nothing can be put in the file's place between.
    if (!file.open(regular.descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return RegularFile::Status::CannotOpen;
    regular.release();
    size = regular.size();
    return RegularFile::Status::Open;
}

TBitmap readPicture(
    QIODevice& device, const QString& extension, const QString& fileName, std::size_t maxPixelBytes)
{
    try {
        return readSized(device, static_cast<std::uint64_t>(std::max<qint64>(0, device.size())),
            extension, fileName, maxPixelBytes);
    } catch (const MemoryRefusal& refusal) {
        cannotRead(fileName, QString::fromUtf8(refusal.what()));
    }
}

std::unique_ptr<TGraphic> loadPictureFile(const QString& fileName)
{
    const QString extension = pictureFileExtension(fileName);
    if (!isPictureExtension(extension))
        fail(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));

    QFile file;
    std::uint64_t size = 0;
    openPictureFile(fileName, file, size);
    bool storesReadied = false;
    std::unique_ptr<TGraphic> graphic;
    try {
        if (kindOf(extension) == Kind::Bmp)
            graphic = readBmpFile(file, size, storesReadied);
        else
            graphic = std::make_unique<TBitmap>(
                readSized(file, size, extension, fileName, kMaxPixelBytes));
    } catch (const MemoryRefusal& refusal) {
        cannotRead(fileName, QString::fromUtf8(refusal.what()));
    }
    // While the new picture is being shown, the stores its first operation needs are readied,
    // unless the BMP reader asked for them as soon as the picture's own store was allocated
    // (asked for first, they would make the reader wait for them).
    if (!storesReadied)
        TBitmap::readyStores(graphic->width(), graphic->height());
    return graphic;
}

QSize claimedPictureSize(const QString& fileName)
{
    const QString extension = pictureFileExtension(fileName);
    QFile file;
    std::uint64_t size = 0;
    try {
        openPictureFile(fileName, file, size);
        switch (kindOf(extension)) {
        case Kind::Bmp: {
            FileInput input(file, size);
            const auto [width, height] = bmpPictureSize(input);
            return QSize(width, height);
        }
        case Kind::Heif: {
            const QByteArray bytes = readAllBounded(file, size);
            const auto [width, height]
                = heifPictureSize(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size()));
            return QSize(width, height);
        }
        case Kind::Qt:
            return QImageReader(&file).size();
        case Kind::Unknown:
            break;
        }
    } catch (const std::exception&) {
        // Whatever is wrong with the file, loading it says so.
    }
    return QSize();
}
