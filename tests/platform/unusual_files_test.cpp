// Files that would harm the program if read as pictures: what is no regular file, and tiny
// files whose headers claim gigabytes.

#include "bmp_fixture.h"
#include "image/memory.h"
#include "picture_files.h"
#include "platform/loadpicture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using pictures::loadError;
using pictures::TempFiles;

// Holds machineMemory() at a given size for one test.
class MachineMemory {
public:
    explicit MachineMemory(std::uint64_t bytes) { setMachineMemory(bytes); }
    ~MachineMemory() { setMachineMemory(0); }
};

// The most memory the process has held at once, in bytes, from the moment it was last reset.
std::uint64_t peakMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) << 10;
    }
    return 0;
}

// Lets the peak start again from what the process holds now, where the kernel allows it.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::uint32_t crc32(const char* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

void putBigEndian(QByteArray& bytes, qsizetype at, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (count - 1 - i)));
}

QByteArray smallPicture(const char* format)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A baseline JPEG whose frame header claims width x height; its few coded bytes are for 16 x 16.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg = smallPicture("JPEG");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(frame, 0);
    putBigEndian(jpeg, frame + 5, static_cast<std::uint32_t>(height), 2);
    putBigEndian(jpeg, frame + 7, static_cast<std::uint32_t>(width), 2);
    return jpeg;
}

// A PNG whose header chunk claims width x height, with the chunk's checksum made anew.
QByteArray pngClaiming(int width, int height)
{
    QByteArray png = smallPicture("PNG");
    putBigEndian(png, 16, static_cast<std::uint32_t>(width), 4);
    putBigEndian(png, 20, static_cast<std::uint32_t>(height), 4);
    putBigEndian(png, 29, crc32(png.constData() + 12, 17), 4);
    return png;
}

// A run-length coded 4-bit BMP of about a hundred bytes: one run and the end of the picture.
std::vector<std::uint8_t> rle4Claiming(int width, int height)
{
    BmpFile bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitCount = 4;
    bmp.compression = 2;
    bmp.palette = { 0x000000, 0xFFFFFF };
    bmp.pixels = { 4, 0x01, 0, 1 };
    return bmp.bytes();
}

// A HEIC file of 8 x 8 pixels whose image size properties claim width x height (libheif writes
// one for the image and one that its items share).
QByteArray heifClaiming(int width, int height)
{
    pictures::HeifPicture picture;
    picture.width = 8;
    picture.height = 8;
    picture.samples.assign(64, { 10, 200, 30, 255 });
    QByteArray heif = pictures::heifFile(heif_compression_HEVC, { picture });
    int found = 0;
    for (qsizetype ispe = heif.indexOf("ispe"); ispe >= 0; ispe = heif.indexOf("ispe", ispe + 1)) {
        putBigEndian(heif, ispe + 8, static_cast<std::uint32_t>(width), 4);
        putBigEndian(heif, ispe + 12, static_cast<std::uint32_t>(height), 4);
        ++found;
    }
    EXPECT_GT(found, 0);
    return heif;
}

} // namespace

TEST(LoadPictureFile, ReadsOnlyRegularFilesAndNeverWaitsForOne)
{
    TempFiles files;
    const QString fifo = files.path("x.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", files.path("x.heic")));
    ASSERT_TRUE(QFile::link("/dev/zero", files.path("null.bmp")));
    ASSERT_TRUE(QFile::link(fifo, files.path("fifo.jpg")));

    for (const QString& name :
        { fifo, files.path("x.heic"), files.path("null.bmp"), files.path("fifo.jpg") }) {
        SCOPED_TRACE(name.toStdString());
        // Opened to wait for a writer, the FIFO would never answer; the test then lets it go.
        auto loaded = std::async(std::launch::async,
            [name] { return std::pair(loadError(name), claimedPictureSize(name)); });
        if (loaded.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "loading waited";
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            loaded.wait();
            ::close(writer);
            continue;
        }
        const auto [message, size] = loaded.get();
        EXPECT_EQ(message, "Cannot read picture " + name.toStdString() + ": not a regular file");
        EXPECT_FALSE(size.isValid());
    }
}

TEST(LoadPictureFile, RefusesAPictureTheComputerCannotSpareBeforeDecodingIt)
{
    // Each file is a few hundred bytes; decoded it would take gigabytes. Three quarters of 4 GiB
    // are what pictures may take, 20 bytes a pixel.
    const MachineMemory school(std::uint64_t { 4 } << 30);
    TempFiles files;
    struct Case {
        QString name;
        QSize claimed;
        const char* need;
    };
    const Case cases[] = {
        { files.write("bombe.jpg", jpegClaiming(23000, 23000)), { 23000, 23000 }, "10.6 GB" },
        { files.write("bombe.png", pngClaiming(23000, 23000)), { 23000, 23000 }, "10.6 GB" },
        { files.write("bombe.bmp", rle4Claiming(20000, 20000)), { 20000, 20000 }, "8.0 GB" },
        { files.write("bombe.heic", heifClaiming(23000, 23000)), { 23000, 23000 }, "10.6 GB" },
        // Under another kind's extension Qt still finds the format from the content.
        { files.write("bombe.webp", pngClaiming(15000, 11000)), { 15000, 11000 }, "3.3 GB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_LT(QFileInfo(c.name).size(), 2500);
        EXPECT_EQ(claimedPictureSize(c.name), c.claimed);
        resetPeakMemory();
        const std::uint64_t before = peakMemory();
        EXPECT_EQ(loadError(c.name),
            "Cannot read picture " + c.name.toStdString() + ": " + std::to_string(c.claimed.width())
                + " × " + std::to_string(c.claimed.height()) + " pixels need " + c.need
                + ", more than this computer can spare");
        const std::uint64_t after = peakMemory();
        EXPECT_LT(after > before ? after - before : 0, std::uint64_t { 64 } << 20);
    }

    // A store beyond the absolute bound is still refused as no computer could hold it.
    EXPECT_EQ(loadError(files.write("riesig.bmp", rle4Claiming(40000, 40000))), "Out of memory");
    // What fits is read: the same kind of file at a size the computer can spare.
    EXPECT_EQ(
        loadError(files.write("klein.bmp", rle4Claiming(300, 200))), "(loaded without error)");
}

TEST(ClaimedPictureSize, ReadsTheHeaderOfEachKind)
{
    TempFiles files;
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(image.save(files.path("bild.png")));
    ASSERT_TRUE(image.save(files.path("bild.jpg")));
    const QString heic = files.write("bild.heic", heifClaiming(7, 5));
    struct Case {
        QString name;
        QSize size;
    };
    const Case cases[] = {
        { files.path("bild.png"), { 7, 5 } },
        { files.path("bild.jpg"), { 7, 5 } },
        { files.write("bild.bmp", rle4Claiming(9, 4)), { 9, 4 } },
        { files.write("leer.bmp", QByteArray()), { 0, 0 } },
        { heic, { 7, 5 } },
        { files.write("kaputt.png", QByteArray("kein Bild")), QSize() },
        { files.path("fehlt.png"), QSize() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(claimedPictureSize(c.name), c.size);
    }
}
