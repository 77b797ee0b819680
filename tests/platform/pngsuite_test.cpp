#include "bmp_fixture.h"
#include "image/error.h"
#include "picture_files.h"
#include "platform/loadpicture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

// The PNG suite's basic set, when the build was given its folder: every file shows as Qt's own
// reading of it composited on white. A 16-bit RGB file with a transparent colour is the one Qt
// 6.4 decodes wrongly (its 64-bit image holds rows of 48-bit pixels); its reference is Qt's
// reading of the file without the tRNS chunk, with that colour made transparent here.

namespace {

using pictures::onWhite;

using Rows = std::vector<std::vector<std::uint32_t>>;

QString suitePath() { return QStringLiteral(FARBLABOR_PNGSUITE); }

bool haveSuite()
{
    return !suitePath().isEmpty() && QDir(suitePath()).exists(QStringLiteral("basn0g01.png"));
}

std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8
        | static_cast<std::uint8_t>(bytes[at + 3]);
}

// Qt's reading of the file on white; for 16-bit RGB with tRNS read without the chunk, the
// pixels of exactly the colour it names transparent.
Rows reference(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const bool rgb16 = bytes[24] == 16 && bytes[25] == 2;
    std::optional<QRgba64> key;
    for (qsizetype at = 8; rgb16 && at + 8 <= bytes.size();) {
        const auto length = static_cast<qsizetype>(bigEndian32(bytes, at));
        if (bytes.mid(at + 4, 4) == "tRNS") {
            const auto sample = [&](int i) {
                return static_cast<quint16>(static_cast<std::uint8_t>(bytes[at + 8 + 2 * i]) << 8
                    | static_cast<std::uint8_t>(bytes[at + 9 + 2 * i]));
            };
            key = QRgba64::fromRgba64(sample(0), sample(1), sample(2), 0xFFFF);
            bytes.remove(at, length + 12);
            break;
        }
        at += length + 12;
    }
    QImage image = QImage::fromData(bytes);
    EXPECT_FALSE(image.isNull());
    if (key) {
        EXPECT_EQ(image.format(), QImage::Format_RGBX64);
        image.reinterpretAsFormat(QImage::Format_RGBA64);
        for (int y = 0; y < image.height(); ++y) {
            auto* pixel = reinterpret_cast<QRgba64*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (pixel[x] == *key)
                    pixel[x].setAlpha(0);
        }
    }
    const QImage words = image.convertToFormat(QImage::Format_ARGB32);
    Rows rows(static_cast<std::size_t>(words.height()));
    for (int y = 0; y < words.height(); ++y)
        for (int x = 0; x < words.width(); ++x)
            rows[static_cast<std::size_t>(y)].push_back(onWhite(words.pixel(x, y)));
    return rows;
}

} // namespace

TEST(PngSuite, ShowsEveryFileAsQtReadsItOnWhite)
{
    if (!haveSuite())
        GTEST_SKIP() << "no PNG suite folder given (FARBLABOR_PNGSUITE)";
    const QStringList files
        = QDir(suitePath()).entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), 60);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(suitePath()).filePath(name);
        try {
            EXPECT_EQ(shownColours(*loadPictureFile(path)), reference(path));
        } catch (const AppError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}
