#include "loadpicture.h"

#include "bmpreader.h"
#include "error.h"
#include "qimagegraphic.h"

#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& message) { throw AppError(message.toStdString()); }

std::unique_ptr<TGraphic> readWithQt(QFile& file, const QString& fileName)
{
    QImageReader reader(&file);
    // The same bound as the project's own pixel store, not Qt's smaller default.
    reader.setAllocationLimit(static_cast<int>(kMaxPixelBytes >> 20));
    auto bitmap = std::make_unique<TBitmap>(readOnWhite(reader));
    if (bitmap->empty())
        fail(QStringLiteral("Cannot read picture %1: %2").arg(fileName, reader.errorString()));
    return bitmap;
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
    bool storesReadied = false;
    auto graphic = bmp ? readBmpFile(file, storesReadied) : readWithQt(file, fileName);
    // While the new picture is being shown, the stores its first operation needs are readied,
    // unless the BMP reader asked for them as soon as the picture's own store was allocated
    // (asked for first, they would make the reader wait for them).
    if (!storesReadied)
        TBitmap::readyStores(graphic->width(), graphic->height());
    return graphic;
}
