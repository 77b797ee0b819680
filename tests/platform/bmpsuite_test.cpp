#include "bmp_fixture.h"
#include "image/error.h"
#include "platform/loadpicture.h"
#include "platform/qimagegraphic.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

// The public BMP Suite, when the build was given its folder: g/ files must read pixel-exact,
// q/ files read as documented below, b/ files must be refused cleanly or show something of the
// right size.

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;

QString suitePath() { return QStringLiteral(FARBLABOR_BMPSUITE); }

bool haveSuite() { return !suitePath().isEmpty() && QDir(suitePath()).exists(QStringLiteral("g")); }

// The first reference image of each file, from the suite's index.
QMap<QString, QString> referenceImages()
{
    QMap<QString, QString> references;
    QFile index(QDir(suitePath()).filePath(QStringLiteral("INDEX.tsv")));
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text))
        return references;
    QTextStream in(&index);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        if (fields.size() >= 3)
            references.insert(fields[0], fields[2].split(QLatin1Char(' ')).first());
    }
    return references;
}

QStringList filesIn(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(QDir(suitePath()).filePath(folder))
                                   .entryList({ QStringLiteral("*.bmp") }, QDir::Files, QDir::Name))
        files << folder + QLatin1Char('/') + name;
    return files;
}

Rows referenceColours(const QString& image)
{
    const QImage reference(QDir(suitePath()).filePath(QStringLiteral("html/") + image));
    EXPECT_FALSE(reference.isNull()) << image.toStdString();
    return shownColours(QImageGraphic(reference));
}

// The largest difference of one channel between the two pictures; -1 for different sizes.
int largestDifference(const Rows& a, const Rows& b)
{
    if (a.size() != b.size())
        return -1;
    int largest = 0;
    for (std::size_t y = 0; y < a.size(); ++y) {
        if (a[y].size() != b[y].size())
            return -1;
        for (std::size_t x = 0; x < a[y].size(); ++x) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = std::abs(static_cast<int>((a[y][x] >> shift) & 0xFF)
                    - static_cast<int>((b[y][x] >> shift) & 0xFF));
                largest = std::max(largest, d);
            }
        }
    }
    return largest;
}

std::string refusal(const QString& file)
{
    try {
        loadPictureFile(QDir(suitePath()).filePath(file));
    } catch (const AppError& error) {
        return error.what();
    }
    return "(read without error)";
}

bool isReaderMessage(const std::string& message)
{
    return message == "Stream read error" || message == "Bitmap image is not valid"
        || message == "Out of memory";
}

// What the program shows of a suite file; a refusal is a failure of the calling test.
std::optional<Rows> shownColoursOf(const QString& file)
{
    try {
        return shownColours(*loadPictureFile(QDir(suitePath()).filePath(file)));
    } catch (const AppError& error) {
        ADD_FAILURE() << error.what();
        return std::nullopt;
    }
}

} // namespace

TEST(BmpSuite, ReadsEveryGoodFilePixelExact)
{
    if (!haveSuite())
        GTEST_SKIP() << "no BMP Suite folder given (FARBLABOR_BMPSUITE)";
    QMap<QString, QString> references = referenceImages();
    // Its pixels are meant to be twice as tall; the program shows them as stored.
    references[QStringLiteral("g/pal8nonsquare.bmp")] = QStringLiteral("pal8nonsquare-e.png");

    const QStringList files = filesIn(QStringLiteral("g"));
    EXPECT_GE(files.size(), 27);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(references.contains(file));
        const std::optional<Rows> shown = shownColoursOf(file);
        if (!shown)
            continue;
        EXPECT_EQ(largestDifference(*shown, referenceColours(references[file])), 0);
    }
}

TEST(BmpSuite, ReadsQuestionableFilesAsDocumented)
{
    if (!haveSuite())
        GTEST_SKIP() << "no BMP Suite folder given (FARBLABOR_BMPSUITE)";

    // How each questionable file is read: against which reference, with what largest channel
    // difference, or refused with which message. Skipped RLE pixels are transparent (white).
    struct Case {
        const char* file;
        const char* reference; // nullptr: refused
        int tolerance;
        const char* message;
    };
    const Case cases[] = {
        { "q/pal1p1.bmp", "pal1p1.png", 0, nullptr },
        { "q/pal2.bmp", "pal2.png", 0, nullptr },
        { "q/pal2color.bmp", "pal2color.png", 0, nullptr },
        { "q/pal4rletrns.bmp", "pal4rletrns.png", 0, nullptr },
        { "q/pal4rlecut.bmp", "pal4rlecut.png", 0, nullptr },
        { "q/pal8rletrns.bmp", "pal8rletrns.png", 0, nullptr },
        { "q/pal8rlecut.bmp", "pal8rlecut.png", 0, nullptr },
        { "q/pal8offs.bmp", "pal8.png", 0, nullptr },
        { "q/pal8oversizepal.bmp", "pal8.png", 0, nullptr },
        { "q/pal8os2-sz.bmp", "pal8.png", 0, nullptr },
        { "q/pal8os2-hs.bmp", "pal8.png", 0, nullptr },
        { "q/pal8os2sp.bmp", "pal8.png", 0, nullptr },
        { "q/pal8os2v2.bmp", "pal8.png", 0, nullptr },
        { "q/pal8os2v2-16.bmp", "pal8.png", 0, nullptr },
        { "q/pal8os2v2-sz.bmp", "pal8.png", 0, nullptr },
        { "q/pal8os2v2-40sz.bmp", "pal8.png", 0, nullptr },
        { "q/rgb24rle24.bmp", "pal8.png", 0, nullptr },
        { "q/pal1huffmsb.bmp", nullptr, 0, "Bitmap image is not valid" },
        { "q/rgb16faketrns.bmp", "rgb16.png", 0, nullptr },
        { "q/rgb16-231.bmp", "rgb16-231.png", 0, nullptr },
        { "q/rgb16-3103.bmp", "rgb16-3103.png", 0, nullptr },
        { "q/rgba16-4444.bmp", "rgba16-4444.png", 0, nullptr },
        { "q/rgba16-5551.bmp", "rgba16-5551.png", 0, nullptr },
        { "q/rgba16-1924.bmp", "rgba16-1924.png", 0, nullptr },
        { "q/rgb24largepal.bmp", "rgb24.png", 0, nullptr },
        { "q/rgb24lprof.bmp", "rgb24.png", 0, nullptr },
        { "q/rgb24jpeg.bmp", "rgb24.jpg", 0, nullptr },
        { "q/rgb24png.bmp", "rgb24.png", 0, nullptr },
        { "q/rgb32h52.bmp", "rgb24.png", 0, nullptr },
        { "q/rgb32-xbgr.bmp", "rgb24.png", 0, nullptr },
        { "q/rgb32fakealpha.bmp", "rgb24.png", 0, nullptr },
        // 11, 11 and 10 bits scaled to 8 round a few values the other way from the reference.
        { "q/rgb32-111110.bmp", "rgb24.png", 1, nullptr },
        { "q/rgb32-7187.bmp", "rgb32-7187.png", 0, nullptr },
        { "q/rgba32-1.bmp", "rgba32.png", 0, nullptr },
        { "q/rgba32-2.bmp", "rgba32.png", 0, nullptr },
        { "q/rgba32-1010102.bmp", "rgba32-1010102.png", 0, nullptr },
        { "q/rgba32-81284.bmp", "rgba32-81284.png", 0, nullptr },
        { "q/rgba32-61754.bmp", "rgba32-61754.png", 0, nullptr },
        { "q/rgba32abf.bmp", "rgba32.png", 0, nullptr },
        { "q/rgba32h56.bmp", "rgba32.png", 0, nullptr },
        // Linear light converted to sRGB: within one step of the 8-bit reference.
        { "q/rgba64.bmp", "rgba32.png", 1, nullptr },
        // A bitmap-array container around a BMP, not a BMP itself.
        { "x/ba-bm.bmp", nullptr, 0, "Bitmap image is not valid" },
    };

    QStringList documented;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = QString::fromUtf8(c.file);
        documented << file;
        if (!QFile::exists(QDir(suitePath()).filePath(file)))
            continue; // a file this copy of the suite leaves out
        if (!c.reference) {
            EXPECT_EQ(refusal(file), c.message);
            continue;
        }
        const std::optional<Rows> shown = shownColoursOf(file);
        if (!shown)
            continue;
        const int difference
            = largestDifference(*shown, referenceColours(QString::fromUtf8(c.reference)));
        EXPECT_GE(difference, 0) << "size differs from the reference";
        EXPECT_LE(difference, c.tolerance);
    }
    // Every questionable file has its documented reading.
    for (const QString& file : filesIn(QStringLiteral("q")) + filesIn(QStringLiteral("x")))
        EXPECT_TRUE(documented.contains(file)) << file.toStdString();
}

TEST(BmpSuite, RefusesEveryBadFileCleanly)
{
    if (!haveSuite())
        GTEST_SKIP() << "no BMP Suite folder given (FARBLABOR_BMPSUITE)";
    // Run-length pictures whose runs and moves go past their rows' ends: the pixels past an end
    // are dropped, so they show, whole size, with those parts missing (white).
    const QStringList shown { "b/badrle.bmp", "b/badrle4.bmp", "b/badrle4bis.bmp",
        "b/badrle4ter.bmp", "b/badrlebis.bmp", "b/badrleter.bmp" };
    for (const QString& file : shown) {
        SCOPED_TRACE(file.toStdString());
        const std::optional<Rows> rows = shownColoursOf(file);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), 64u);
        EXPECT_EQ(rows->front().size(), 127u);
    }

    // Why the others are refused: data shorter than a size field says, or a header or pixel codes
    // that make no sense (indices past the palette, absurd densities).
    const std::string shortData = "Stream read error";
    const std::string invalid = "Bitmap image is not valid";
    const QMap<QString, std::string> expected {
        { "b/badbitcount.bmp", invalid },
        { "b/badbitssize.bmp", shortData },
        { "b/baddens1.bmp", invalid },
        { "b/baddens2.bmp", invalid },
        { "b/badfilesize.bmp", shortData },
        { "b/badheadersize.bmp", invalid },
        { "b/badpalettesize.bmp", invalid },
        { "b/badplanes.bmp", invalid },
        { "b/badwidth.bmp", invalid },
        { "b/pal8badindex.bmp", invalid },
        { "b/reallybig.bmp", shortData },
        { "b/rgb16-880.bmp", invalid },
        { "b/rletopdown.bmp", invalid },
        { "b/shortfile.bmp", shortData },
    };
    const QStringList files = filesIn(QStringLiteral("b"));
    EXPECT_GE(files.size(), 20);
    for (const QString& file : files) {
        if (shown.contains(file))
            continue;
        SCOPED_TRACE(file.toStdString());
        const std::string message = refusal(file);
        EXPECT_TRUE(isReaderMessage(message)) << message;
        if (expected.contains(file)) {
            EXPECT_EQ(message, expected[file]);
        }
    }
}
