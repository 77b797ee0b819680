#include "loadpicture.h"

#include "bmpreader.h"
#include "error.h"
#include "heifreader.h"
#include "qimagegraphic.h"

#include <QFile>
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

// The whole of a device's content; a file larger than any picture needs is refused unread.
QByteArray readAllBounded(QIODevice& device)
{
    if (static_cast<std::uint64_t>(device.size()) > kMaxBmpFileBytes)
        fail(QStringLiteral("Out of memory"));
    device.seek(0);
    return device.readAll();
}

// An open file read at given offsets, from any thread. Read, not mapped: a file cut short by
// another program while mapped would end the program.
class FileInput : public BmpInput {
public:
    explicit FileInput(QFile& file)
        : m_file(file)
        , m_descriptor(file.handle())
        , m_size(static_cast<std::size_t>(file.size()))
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

std::unique_ptr<TGraphic> readBmpFile(QFile& file, bool& storesReadied)
{
    // A file larger than any picture needs is refused before anything is read.
    if (static_cast<std::uint64_t>(file.size()) > kMaxBmpFileBytes)
        fail(QStringLiteral("Out of memory"));
    FileInput input(file);
    auto bitmap = std::make_unique<TBitmap>(readBmp(input));
    storesReadied = input.storesReadied();
    return bitmap;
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

bool isPictureExtension(const QString& extension) { return kindOf(extension) != Kind::Unknown; }

TBitmap readPicture(
    QIODevice& device, const QString& extension, const QString& fileName, std::size_t maxPixelBytes)
{
    switch (kindOf(extension)) {
    case Kind::Bmp: {
        const QByteArray bytes = readAllBounded(device);
        return readBmp(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()), maxPixelBytes);
    }
    case Kind::Heif: {
        const QByteArray bytes = readAllBounded(device);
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

std::unique_ptr<TGraphic> loadPictureFile(const QString& fileName)
{
    const QString extension = pictureFileExtension(fileName);
    if (!isPictureExtension(extension))
        fail(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file %1").arg(fileName));
    bool storesReadied = false;
    std::unique_ptr<TGraphic> graphic;
    if (kindOf(extension) == Kind::Bmp)
        graphic = readBmpFile(file, storesReadied);
    else
        graphic = std::make_unique<TBitmap>(readPicture(file, extension, fileName));
    // While the new picture is being shown, the stores its first operation needs are readied,
    // unless the BMP reader asked for them as soon as the picture's own store was allocated
    // (asked for first, they would make the reader wait for them).
    if (!storesReadied)
        TBitmap::readyStores(graphic->width(), graphic->height());
    return graphic;
}