// Saving: the project's BMP writer, Qt's PNG and JPEG writers, and the write that never leaves a
// half-written or stray file behind.

#include "image/error.h"
#include "platform/bmpreader.h"
#include "platform/bmpwriter.h"
#include "platform/loadpicture.h"
#include "platform/savepicture.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The loop takes the highest byte first, so the byte at `at` ends up lowest: 36 00 00 00 in hex
// gives 54. The cast to an unsigned byte matters because a plain char above 0x7F may be negative
// and would set the upper bits. Four bytes from `at` must exist.
std::uint32_t le32(const QByteArray& bytes, int at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Reads four bytes and drops the upper two, so four must exist from `at` even for a two-byte
// field. The offsets used here, 26 and 28, lie well inside the 54-byte header.
std::uint32_t le16(const QByteArray& bytes, int at) { return le32(bytes, at) & 0xFFFF; }

// Writes into memory, so header and padding can be checked byte by byte without a file. The array
// is declared before the buffer that fills it and so outlives it.
QByteArray bmpBytes(const TBitmap& bitmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeBmp(bitmap, buffer);
    return bytes;
}

// The picture's colours as 24 bits, whatever its format: what every saved kind keeps.
TBitmap coloursOf(const TBitmap& bitmap)
{
    TBitmap colours = bitmap;
    colours.setPixelFormat(PixelFormat::Bit24);
    return colours;
}

// The colours of a loaded graphic drawn onto a fresh bitmap, as the program takes it over.
TBitmap loaded(const QString& fileName)
{
    // A load that fails throws out of this helper and so fails the calling test. The bitmap must
    // get the graphic's size before the drawing, as a new one has no pixels to draw on.
    const auto graphic = loadPictureFile(fileName);
    TBitmap bitmap;
    bitmap.setSize(graphic->width(), graphic->height());
    bitmap.draw(0, 0, *graphic);
    return bitmap;
}

// Comparing the sizes first keeps the loops inside both pictures, and makes an image Qt could not
// read (size 0 x 0) count as different. As qRgb gives an alpha of 255, a pixel that is not fully
// opaque counts as different too.
bool sameAsQImage(const TBitmap& colours, const QImage& image)
{
    if (image.size() != QSize(colours.width(), colours.height()))
        return false;
    for (int y = 0; y < colours.height(); ++y) {
        for (int x = 0; x < colours.width(); ++x) {
            const test::Pixel p = test::pixelAt(colours, x, y);
            if (image.pixel(x, y) != qRgb(p.r, p.g, p.b))
                return false;
        }
    }
    return true;
}

// Turns the outcome into text, so that a test can compare one string. Success has its own fixed
// note, which the link test expects for the cases that must go through. Only AppError is caught;
// another exception reaches the test framework as a failure.
std::string saveError(
    const TBitmap& bitmap, const QString& fileName, SaveSync sync = SaveSync::ToDisk)
{
    try {
        savePictureFile(bitmap, fileName, sync);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(saved without error)";
}

// An unreadable file gives a marker instead of an empty array, so it cannot pass for an empty
// file. Two unreadable files would compare equal, which is why the test that compares two saved
// files checks the magic bytes of one first.
QByteArray contentOf(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Hidden entries are included so that a leftover temporary file whose name starts with a dot is
// seen as well.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(BmpWriter, WritesEveryRowPaddingAndBothFormatsAsBothReadersReadThem)
{
    // The fixed seed repeats the same pictures in each run. One generator serves all the cases, so
    // adding or reordering cases changes the pictures of those that follow.
    std::mt19937 random(14);
    for (const PixelFormat format : { PixelFormat::Bit24, PixelFormat::Bit32 }) {
        // Widths 1 to 5 cover each possible padding: the rows have 3, 6, 9, 12 and 15 colour bytes
        // and need 1, 2, 3, 0 and 1 bytes more to reach a multiple of four.
        for (int width = 1; width <= 5; ++width) {
            for (const int height : { 1, 3 }) {
                SCOPED_TRACE(testing::Message() << (format == PixelFormat::Bit24 ? 24 : 32)
                                                << " bits, " << width << " x " << height);
                // Marked spare bytes: the writer must not copy them into the padding.
                const TBitmap picture = test::randomPicture(width, height, format, random);
                const QByteArray bytes = bmpBytes(picture);

                // Rounds up to a multiple of four: width 3 has 9 bytes and gives 12, width 4 has
                // 12 and stays at 12. The source format plays no part, because a 32-bit picture is
                // written with 24 bits as well.
                const int rowBytes = (width * 3 + 3) / 4 * 4;
                // This check has to stop the test, since the lines below index into the header and
                // the rows. The 54 bytes are the file header of 14 and the info header of 40.
                ASSERT_EQ(bytes.size(), 54 + rowBytes * height);
                EXPECT_EQ(bytes.left(2), QByteArray("BM"));
                EXPECT_EQ(le32(bytes, 2), static_cast<std::uint32_t>(bytes.size()));
                EXPECT_EQ(le32(bytes, 10), 54U);
                EXPECT_EQ(le32(bytes, 14), 40U);
                EXPECT_EQ(le32(bytes, 18), static_cast<std::uint32_t>(width));
                EXPECT_EQ(le32(bytes, 22), static_cast<std::uint32_t>(height)); // bottom-up
                EXPECT_EQ(le16(bytes, 26), 1U);
                EXPECT_EQ(le16(bytes, 28), 24U);
                // Zero means uncompressed, so the size of the pixel data at offset 34 is simply
                // the row size times the height.
                EXPECT_EQ(le32(bytes, 30), 0U);
                EXPECT_EQ(le32(bytes, 34), static_cast<std::uint32_t>(rowBytes * height));
                // 72 dots per inch, divided by 0.0254 metres per inch, is 2834.6 dots per metre,
                // rounded to 2835.
                EXPECT_EQ(le32(bytes, 38), 2835U);
                EXPECT_EQ(le32(bytes, 42), 2835U);
                // The bottom row comes first, its padding zero.
                const TBitmap colours = coloursOf(picture);
                // A pixel lies in the file as blue, green, red, so blue is at offset 54 and red at
                // 56. Swapped channels or a top-down order would show here.
                const test::Pixel bottomLeft = test::pixelAt(colours, 0, height - 1);
                EXPECT_EQ(static_cast<std::uint8_t>(bytes[54]), bottomLeft.b);
                EXPECT_EQ(static_cast<std::uint8_t>(bytes[56]), bottomLeft.r);
                // Here y counts rows in file order, not picture order; for the padding the
                // direction makes no difference.
                for (int y = 0; y < height; ++y) {
                    for (int i = width * 3; i < rowBytes; ++i)
                        EXPECT_EQ(bytes[54 + y * rowBytes + i], 0) << "row " << y << " byte " << i;
                }

                // The bytes go through two independent readers: a mistake that the project's
                // writer and reader share would pass the first comparison but not Qt's.
                const TBitmap ours
                    = readBmp(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()));
                EXPECT_TRUE(test::samePixels(ours, colours));
                EXPECT_TRUE(sameAsQImage(colours, QImage::fromData(bytes, "BMP")));
            }
        }
    }
}

// Both halves of the round trip: no pixels give zero bytes, and zero bytes, even with a null
// pointer, give a bitmap without pixels instead of an error.
TEST(BmpWriter, WritesAPictureWithoutPixelsAsTheEmptyFileTheReaderTakesBack)
{
    EXPECT_TRUE(bmpBytes(TBitmap()).isEmpty());
    EXPECT_TRUE(readBmp(nullptr, 0).empty());
}

TEST(SavePictureFile, EachKindReadsBackAsTheProgramAndQtReadIt)
{
    QTemporaryDir folder;
    std::mt19937 random(7);
    const TBitmap picture = test::randomPicture(5, 3, PixelFormat::Bit32, random);
    const TBitmap colours = coloursOf(picture);
    struct Case {
        const char* name;
        QByteArray magic;
    };
    // The spellings in capitals and mixed case show that the extension is matched whatever its
    // case. The names must differ from each other, because the count at the end expects a separate
    // file for each.
    const Case cases[] = {
        { "bild.bmp", "BM" },
        { "BILD.BMP", "BM" },
        { "bild.png", "\x89PNG" },
        { "Bild.Png", "\x89PNG" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        savePictureFile(picture, path);
        EXPECT_TRUE(contentOf(path).startsWith(c.magic));
        EXPECT_TRUE(test::samePixels(loaded(path), colours));
        EXPECT_TRUE(sameAsQImage(colours, QImage(path)));
        // Leaving the flush to the system changes no byte.
        const QString unsynced = folder.filePath(QStringLiteral("ohne-") + c.name);
        // The second save gets a name of its own, so the two results can be compared byte for
        // byte.
        savePictureFile(picture, unsynced, SaveSync::BySystem);
        EXPECT_EQ(contentOf(unsynced), contentOf(path));
    }
    // Four cases with two files each make eight entries; a temporary file left behind would raise
    // the number.
    EXPECT_EQ(entriesOf(folder.path()).size(), 2 * std::size(cases));
}

TEST(SavePictureFile, WritesJpegAtHighQuality)
{
    // A smooth picture comes back close: within 2 a channel on average, and clearly closer than
    // at Qt's default quality (colour subsampling keeps single pixels further off).
    QTemporaryDir folder;
    // The same pixels go into a bitmap for the project's writer and into a QImage for Qt's, so the
    // two JPEG files differ only in how they were written.
    TBitmap picture;
    picture.allocate(32, 16, PixelFormat::Bit24);
    QImage image(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The largest values, at x = 31 and y = 15, are 248, 240 and 184, so no channel wraps
            // around and the gradient stays smooth.
            const test::Pixel p { static_cast<std::uint8_t>(8 * x),
                static_cast<std::uint8_t>(16 * y), static_cast<std::uint8_t>(4 * (x + y)) };
            test::setPixel(picture, x, y, p);
            image.setPixel(x, y, qRgb(p.r, p.g, p.b));
        }
    }
    // The summed difference of every channel.
    const auto differences = [&](const TBitmap& back) {
        int sum = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                const test::Pixel a = test::pixelAt(picture, x, y);
                const test::Pixel b = test::pixelAt(back, x, y);
                // The bytes are promoted to int before the subtraction, so a negative difference
                // is kept and abs sees the true distance.
                sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
        }
        return sum;
    };
    const QString plain = folder.filePath(QStringLiteral("qt.jpg"));
    // No quality is passed, so Qt uses its default; this file is the yardstick for the comparison
    // below.
    ASSERT_TRUE(image.save(plain, "JPEG"));
    const int plainSum = differences(loaded(plain));

    for (const char* name : { "bild.jpg", "bild.JPEG" }) {
        SCOPED_TRACE(name);
        const QString path = folder.filePath(QString::fromLatin1(name));
        savePictureFile(picture, path);
        EXPECT_TRUE(contentOf(path).startsWith("\xFF\xD8\xFF"));
        const TBitmap back = loaded(path);
        // The sizes must be right before the differences are summed, as that loop reads a fixed 32
        // x 16 pixels.
        ASSERT_EQ(back.width(), 32);
        ASSERT_EQ(back.height(), 16);
        const int sum = differences(back);
        // 32 x 16 pixels with 3 channels, at 2 each, allow a sum of 3072.
        EXPECT_LE(sum, 2 * 32 * 16 * 3);
        // Demands less than two thirds of the default's error, in whole numbers: with a plain sum
        // of 3000, a sum of 1999 passes (5997 < 6000) and 2000 does not.
        EXPECT_LT(3 * sum, 2 * plainSum);
    }
}

TEST(SavePictureFile, EveryKindStates72DpiWhateverTheScreen)
{
    // Qt's writers would take the screen's resolution, so the same view would give other bytes
    // on another screen or without one.
    QTemporaryDir folder;
    std::mt19937 random(3);
    const TBitmap picture = test::randomPicture(4, 2, PixelFormat::Bit24, random);
    std::vector<const char*> names { "bild.bmp", "bild.jpg" };
#if !defined(__SANITIZE_ADDRESS__)
    // Qt's PNG writer leaks its row buffer when libpng gives up on a failed write.
    names.push_back("bild.png");
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString path = folder.filePath(QString::fromLatin1(name));
        savePictureFile(picture, path);
        // JPEG keeps whole dots per inch, which Qt reads back as 2834 per metre.
        const QImage back(path);
        // The tolerance of 1 lets both roundings of 72 dots per inch through, 2834 from JPEG and
        // 2835 per metre.
        EXPECT_NEAR(back.dotsPerMeterX(), kBmpPixelsPerMetre, 1);
        EXPECT_NEAR(back.dotsPerMeterY(), kBmpPixelsPerMetre, 1);
    }
}

TEST(SavePictureFile, OverwritesAnExistingFileWholeKeepingItsPermissions)
{
    for (const SaveSync sync : { SaveSync::ToDisk, SaveSync::BySystem }) {
        SCOPED_TRACE(sync == SaveSync::ToDisk ? "synced" : "by the system");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("bild.bmp"));
        std::mt19937 random(3);
        // The first file is much larger than the second: 30 rows of 120 bytes and the header make
        // 3654 bytes. If the old content were merely written over, its tail would remain.
        savePictureFile(test::randomPicture(40, 30, PixelFormat::Bit24, random), path, sync);
        const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        ASSERT_TRUE(QFile::setPermissions(path, permissions));
        const TBitmap smaller = test::randomPicture(2, 1, PixelFormat::Bit24, random);
        savePictureFile(smaller, path, sync);
        // Two pixels are 6 bytes, padded to 8, after the 54 bytes of headers.
        EXPECT_EQ(contentOf(path).size(), 54 + 8);
        EXPECT_TRUE(test::samePixels(loaded(path), smaller));
        EXPECT_EQ(entriesOf(folder.path()), QStringList { QStringLiteral("bild.bmp") });
        struct stat status { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask removes the file type bits. 0640 is the owner's reading and writing plus the
        // group's reading, as set above.
        EXPECT_EQ(status.st_mode & 0777, 0640U);
    }
}

TEST(SavePictureFile, FailureNamesFileAndReasonKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    QTemporaryDir folder;
    const QString old = folder.filePath(QStringLiteral("alt.png"));
    QImage oldImage(2, 2, QImage::Format_RGB32);
    oldImage.fill(qRgb(1, 2, 3));
    // Qt writes the old file, so the content to be kept does not depend on the function under
    // test.
    ASSERT_TRUE(oldImage.save(old));
    const QByteArray oldContent = contentOf(old);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("ordner.png")));
    std::mt19937 random(5);
    const TBitmap picture = test::randomPicture(3, 2, PixelFormat::Bit24, random);

    struct Case {
        const char* what;
        QString fileName;
        TBitmap bitmap;
    };
    const Case cases[] = {
        { "a folder that is missing", folder.filePath(QStringLiteral("fehlt/bild.png")), picture },
        { "a name that is a folder", folder.filePath(QStringLiteral("ordner.png")), picture },
        // Qt's writer refuses a picture without pixels once the temporary file is open.
        { "a writer that fails over an existing file", old, TBitmap() },
    };
    // Taken once, before the first attempt. Each failed save must leave exactly these names, so
    // neither a temporary file nor the missing folder may appear.
    const QStringList before = entriesOf(folder.path());
    for (const Case& c : cases) {
        for (const SaveSync sync : { SaveSync::ToDisk, SaveSync::BySystem }) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(sync == SaveSync::ToDisk ? "synced" : "by the system");
            const std::string message = saveError(c.bitmap, c.fileName, sync);
            const std::string prefix = "Cannot save picture " + c.fileName.toStdString() + ": ";
            // Only the part up to the colon is fixed. The reason after it comes from a different
            // source in each case, so the next check asks only that there is one.
            EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
            EXPECT_GT(message.size(), prefix.size());
            EXPECT_EQ(entriesOf(folder.path()), before);
            // Saving to a folder's name must not put anything inside that folder either.
            EXPECT_TRUE(entriesOf(folder.filePath(QStringLiteral("ordner.png"))).isEmpty());
        }
    }
    EXPECT_EQ(contentOf(old), oldContent);
}

TEST(SavePictureFile, InAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bild.bmp"));
    std::mt19937 random(9);
    savePictureFile(test::randomPicture(3, 2, PixelFormat::Bit24, random), path);
    const QByteArray oldContent = contentOf(path);
    // Reading and entering stay allowed, so the old file can still be listed and read, but no
    // entry can be created or replaced. The file's own mode is left alone.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Gives the folder its write permission back on each way out, including a failed assertion or
    // the skip below. Being declared after the temporary folder, it is destroyed first, so that
    // folder can still delete its content.
    struct Restore {
        QString folder;
        ~Restore()
        {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } restore { folder.path() };
    // Root passes this check whatever the mode says; the saves below would then succeed and the
    // test would prove nothing.
    if (::access(folder.path().toLocal8Bit().constData(), W_OK) == 0)
        GTEST_SKIP() << "this process may write into read-only folders (it runs as root)";

    for (const SaveSync sync : { SaveSync::ToDisk, SaveSync::BySystem }) {
        const std::string message
            = saveError(test::randomPicture(4, 4, PixelFormat::Bit24, random), path, sync);
        const std::string prefix = "Cannot save picture " + path.toStdString() + ": ";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
        EXPECT_GT(message.size(), prefix.size());
    }
    EXPECT_EQ(contentOf(path), oldContent);
    EXPECT_EQ(entriesOf(folder.path()), QStringList { QStringLiteral("bild.bmp") });
}

TEST(SavePictureFile, WhereNoFileCanBeCreatedFailsWithTheReason)
{
    // The kernel's read-only folder refuses new files even to root, which a chmod does not.
    const QString path = QStringLiteral("/sys/farblabor-bild.bmp");
    if (!QDir(QStringLiteral("/sys")).exists())
        GTEST_SKIP() << "no /sys on this system";
    TBitmap picture;
    picture.allocate(1, 1, PixelFormat::Bit24);
    for (const SaveSync sync : { SaveSync::ToDisk, SaveSync::BySystem }) {
        const std::string message = saveError(picture, path, sync);
        const std::string prefix = "Cannot save picture " + path.toStdString() + ": ";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
        EXPECT_GT(message.size(), prefix.size());
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A folder that holds only a few kilobytes: a small tmpfs where this process may mount one (as
// root), else this process's own file size limit; either fails a write the way a full disk does.
class SmallDisk {
public:
    // Tries the mount first and changes the process limit only if that fails. Either way m_reason
    // gets the exact text the system uses for that error, which the test compares with the
    // message.
    SmallDisk()
    {
        const QByteArray mountPoint = QFile::encodeName(m_folder.path());
        if (::mount("farblabor-test", mountPoint.constData(), "tmpfs", 0, "size=16k") == 0) {
            m_mounted = true;
            m_reason = "No space left on device";
            return;
        }
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        // The old limits are kept for the destructor and only the soft limit is lowered, since a
        // process without privileges may raise that again up to the hard one. With SIGXFSZ
        // ignored, a write beyond the limit returns an error instead of ending the process.
        rlimit small = m_limit;
        // The same 16 KB as the tmpfs. The limit holds for each file this process writes while the
        // object lives, not just those in the folder.
        small.rlim_cur = 16 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        m_reason = "File too large";
    }
    // Undoes whichever of the two the constructor did. It runs before m_folder is destroyed, which
    // matters because a folder cannot be removed while something is mounted on it.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
        else
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
    }
    QString path(const char* name) const { return m_folder.filePath(QLatin1String(name)); }
    QString folder() const { return m_folder.path(); }
    // The system's words for the failure.
    const std::string& reason() const { return m_reason; }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    // Filled only when the mount failed, and read only in that case.
    rlimit m_limit {};
    std::string m_reason;
};

TEST(SavePictureFile, OnAFullDiskNamesTheSystemsReasonAndLeavesNothingBehind)
{
    std::mt19937 random(3);
    // Too large for the disk in every kind: noise does not compress.
    const TBitmap picture = test::randomPicture(200, 100, PixelFormat::Bit24, random);
    // Built after the picture and alive to the end of the test, so all the saves and folder checks
    // below happen under the small limit.
    const SmallDisk disk;
    std::vector<const char*> names { "bild.bmp", "bild.jpg" };
#if !defined(__SANITIZE_ADDRESS__)
    // Qt's PNG writer leaks its row buffer when libpng gives up on a failed write.
    names.push_back("bild.png");
#endif
    for (const char* name : names) {
        for (const SaveSync sync : { SaveSync::ToDisk, SaveSync::BySystem }) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(sync == SaveSync::ToDisk ? "synced" : "by the system");
            const QString path = disk.path(name);
            // Compares the whole message, so the system's reason must arrive unchanged and not be
            // replaced by a general one from Qt's writers. The BMP alone needs 100 rows of 600
            // bytes plus 54, which is 60054 bytes against 16384.
            EXPECT_EQ(saveError(picture, path, sync),
                "Cannot save picture " + path.toStdString() + ": " + disk.reason());
            // Checked after each attempt: a remaining partial file would also take room from the
            // next one on the small disk.
            EXPECT_TRUE(entriesOf(disk.folder()).isEmpty());
        }
    }
}

TEST(SavePictureFile, RefusesAKindItCannotWriteWithTheLoadingMessage)
{
    QTemporaryDir folder;
    TBitmap picture;
    picture.allocate(1, 1, PixelFormat::Bit24);
    struct Case {
        const char* name;
        const char* message;
    };
    // The message repeats the extension in the spelling given, and a name without one leaves only
    // the dot. The picture itself is valid, so the extension is the only reason to refuse.
    const Case cases[] = {
        { "bild.gif", "Unknown picture file extension (.gif)" },
        { "bild.Tif", "Unknown picture file extension (.Tif)" },
        { "bild", "Unknown picture file extension (.)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saveError(picture, folder.filePath(QString::fromLatin1(c.name))), c.message);
    }
    EXPECT_TRUE(entriesOf(folder.path()).isEmpty());
}

namespace {

// The user that is nobody on Debian, and its group.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The system calls need the path in the file system's encoding. The result is a temporary, so a
// pointer from constData() holds only until the end of the full expression it is used in.
QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

} // namespace

TEST(SavePictureFile, AnotherUsersLinkInASharedStickyFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user takes root";
    QTemporaryDir base;
    const QDir root(base.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("ziel")));
    const QString target = root.filePath(QStringLiteral("ziel/bild.png"));
    const QString targetFolder = root.filePath(QStringLiteral("ziel"));
    TBitmap picture;
    picture.allocate(2, 1, PixelFormat::Bit24);

    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool viaFolderLink; // the link names the target's folder, saved to "<link>/bild.png"
        bool refused;
    };
    // The save runs as root, user 0. A link is refused only if its folder is both sticky and
    // writable by all, and the link belongs neither to this user nor to the folder's owner. The
    // last four rows each take away one of these conditions, and the save must then go through.
    const Case cases[] = {
        { "another user's link, sticky folder open to all", 01777, 0, kNobody, false, true },
        { "another user's link to a folder on the way", 01777, 0, kNobody, true, true },
        { "this user's own link", 01777, kNobody, 0, false, false },
        { "the folder owner's link", 01777, kNobody, kNobody, false, false },
        { "a folder open to all that is not sticky", 0777, 0, kNobody, false, false },
        { "a sticky folder not open to all", 01775, 0, kNobody, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shared = root.filePath(QStringLiteral("geteilt"));
        // Each case starts with a new folder, so no link, owner or mode carries over from the one
        // before.
        QDir(shared).removeRecursively();
        ASSERT_TRUE(root.mkdir(QStringLiteral("geteilt")));
        // The mode is set separately because the one a new folder gets is cut by the process's
        // umask.
        ASSERT_EQ(::chmod(encoded(shared).constData(), c.folderMode), 0);
        ASSERT_EQ(::chown(encoded(shared).constData(), c.folderOwner, 0), 0);
        {
            // Puts known bytes back, since an earlier case may have replaced the target. The
            // enclosing block closes the file, so the bytes are written out before the save
            // starts.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("alte Bytes");
        }
        const QString link = QDir(shared).filePath(QStringLiteral("bild.png"));
        ASSERT_EQ(::symlink(encoded(c.viaFolderLink ? targetFolder : target).constData(),
                      encoded(link).constData()),
            0);
        // lchown changes the link itself; chown would follow it and change the target's owner
        // instead.
        ASSERT_EQ(::lchown(encoded(link).constData(), c.linkOwner, 0), 0);
        // With a folder link the saved name is "geteilt/bild.png/bild.png", where the first
        // bild.png is the link to ziel. The file reached is the same target in both forms.
        const QString fileName = c.viaFolderLink ? link + QStringLiteral("/bild.png") : link;

        const std::string message = saveError(picture, fileName, SaveSync::BySystem);
        if (c.refused) {
            // Only the folder is made canonical, since doing so with the whole path would follow
            // the link and name the target. The message thus holds the name as the caller gave it
            // and the link by its resolved folder.
            const QString canonicalLink
                = QFileInfo(shared).canonicalFilePath() + QStringLiteral("/bild.png");
            EXPECT_EQ(message,
                "Cannot save picture " + fileName.toStdString() + ": the symbolic link "
                    + canonicalLink.toStdString()
                    + " belongs to another user in a shared folder and is not followed");
            // The target is read by its own path and not through the link, so this shows what
            // really happened to the file.
            EXPECT_EQ(contentOf(target), QByteArray("alte Bytes"));
        } else {
            EXPECT_EQ(message, "(saved without error)");
            EXPECT_TRUE(contentOf(target).startsWith("\x89PNG"));
        }
        // A save that is let through must write to the target and leave the link a link, not put a
        // regular file in its place.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // Neither the target's folder nor the shared one may keep a temporary file, whether the
        // save was refused or not.
        EXPECT_EQ(entriesOf(targetFolder), QStringList { QStringLiteral("bild.png") });
        EXPECT_EQ(entriesOf(shared), QStringList { QStringLiteral("bild.png") });
    }
}

TEST(SavePictureFile, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user takes root to make";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bild.bmp"));
    std::mt19937 random(12);
    savePictureFile(test::randomPicture(3, 3, PixelFormat::Bit24, random), path);
    // The test runs as root, so a newly created file would belong to root. With another owner and
    // group on the old file, it shows whether the save carries them over.
    ASSERT_EQ(::chown(encoded(path).constData(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod(encoded(path).constData(), 0640), 0);
    // The second pass replaces the file the first one left, so owner, group and mode must survive
    // two saves in a row.
    for (const SaveSync sync : { SaveSync::ToDisk, SaveSync::BySystem }) {
        SCOPED_TRACE(sync == SaveSync::ToDisk ? "synced" : "by the system");
        const TBitmap picture = test::randomPicture(2, 2, PixelFormat::Bit24, random);
        savePictureFile(picture, path, sync);
        EXPECT_TRUE(test::samePixels(loaded(path), picture));
        struct stat status { };
        ASSERT_EQ(::stat(encoded(path).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, kNobody);
        EXPECT_EQ(status.st_gid, kNogroup);
        // The wider mask also takes in the set-user, set-group and sticky bits, none of which may
        // appear on the replaced file.
        EXPECT_EQ(status.st_mode & 07777, 0640U);
    }
}
