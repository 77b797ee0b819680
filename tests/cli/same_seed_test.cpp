// The noise of a seed through the command line: the real executable in a child process, at the
// vector levels and thread counts its environment holds it to, writes the pixels the operation
// gives in this process.
#include "image/bitmap.h"
#include "image/vectorlevel.h"
#include "ops/noise.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// A picture of scattered colours, and the same as a 24-bit bitmap.
QImage inputPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The signed sum stays small: at the test's 613 x 449 its largest value is 612 * 7919
            // + 448 * 104729 + 12345 = 51777365, well below the int limit. Only the multiplication
            // overflows, and it is unsigned, so it wraps and gives the same picture on every run.
            const auto v = static_cast<unsigned>(x * 7919 + y * 104729 + 12345) * 2654435761u;
            image.setPixel(x, y,
                qRgb(static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 255),
                    static_cast<int>((v >> 8) & 255)));
        }
    }
    return image;
}

TBitmap bitmapOf(const QImage& image)
{
    TBitmap bitmap;
    bitmap.allocate(image.width(), image.height(), PixelFormat::Bit24);
    for (int y = 0; y < image.height(); ++y) {
        // The row pointer is fetched anew for each y, so nothing here depends on how rows are
        // padded or ordered in memory.
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Three bytes a pixel in the order blue, green, red: pixel x = 2 fills bytes 6 to 8.
            // difference() reads them back in the same order, so the two must change together.
            row[3 * x] = static_cast<std::uint8_t>(qBlue(c));
            row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(c));
            row[3 * x + 2] = static_cast<std::uint8_t>(qRed(c));
        }
    }
    return bitmap;
}

// The first pixel where the file's picture and the bitmap differ, or "" where none does.
std::string difference(const QImage& image, const TBitmap& bitmap)
{
    // Must come first, since the loops below take their bounds from the image alone and would
    // otherwise read past a smaller bitmap.
    if (image.width() != bitmap.width() || image.height() != bitmap.height())
        return "the sizes differ";
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = bitmap.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qBlue(c) != row[3 * x] || qGreen(c) != row[3 * x + 1] || qRed(c) != row[3 * x + 2])
                return "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    return "";
}

} // namespace

TEST(SameSeed, TheCommandLineWritesTheNoiseOfThisProcessAtEveryLevelAndThreadCount)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Large enough for the program to split it across three threads.
    const QImage input = inputPicture(613, 449);
    // PNG is lossless, so the child process starts from exactly the pixels that bitmapOf() copies.
    const QString inputPath = folder.filePath(QStringLiteral("eingabe.png"));
    ASSERT_TRUE(input.save(inputPath, "PNG"));

    // One operation in two forms. The arguments and the call in run must carry the same strength
    // and seed, or the comparison fails for no fault of the program.
    struct Noise {
        const char* name;
        QStringList arguments;
        std::function<void(TBitmap&)> run;
    };
    // The first seed is the largest 32-bit unsigned value, which a signed 32-bit parse could not
    // hold.
    const Noise noises[] = {
        { "salz",
            { QStringLiteral("--apply"), QStringLiteral("rauschen-salz"),
                QStringLiteral("--anteil"), QStringLiteral("10"), QStringLiteral("--saat"),
                QStringLiteral("4294967295") },
            [](TBitmap& b) { salzUndPfeffer(10, 4294967295U, b); } },
        { "gauss",
            { QStringLiteral("--apply"), QStringLiteral("rauschen-gauss"),
                QStringLiteral("--staerke"), QStringLiteral("30"), QStringLiteral("--saat"),
                QStringLiteral("7") },
            [](TBitmap& b) { gaussRauschen(30, 7, b); } },
    };
    struct Environment {
        const char* vector; // FARBLABOR_VECTOR, or nothing for the processor's best
        const char* threads; // FARBLABOR_THREADS
    };
    const Environment environments[] = { { "baseline", "1" }, { "v2", "3" }, { "v3", "2" },
        { "v4", "3" }, { nullptr, "1" }, { nullptr, "4" } };

    for (const Noise& noise : noises) {
        // A fresh copy for each noise, because run changes the bitmap in place. The one result
        // serves all environments, as neither level nor thread count may alter a pixel.
        TBitmap expected = bitmapOf(input);
        noise.run(expected);
        int run = 0;
        for (const Environment& environment : environments) {
            SCOPED_TRACE(std::string(noise.name) + ", vector "
                + (environment.vector ? environment.vector : "best") + ", threads "
                + environment.threads);
            QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
            for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
                variables.remove(QString::fromLatin1(name));
            // Removed even when it is set again below: with a null vector, a value inherited from
            // the caller's shell would otherwise still reach the child.
            variables.remove(QStringLiteral("FARBLABOR_VECTOR"));
            if (environment.vector)
                variables.insert(
                    QStringLiteral("FARBLABOR_VECTOR"), QString::fromLatin1(environment.vector));
            variables.insert(
                QStringLiteral("FARBLABOR_THREADS"), QString::fromLatin1(environment.threads));
            // The counter gives each run its own file, salz-1.png to salz-6.png, so a run that
            // writes nothing cannot pass on the picture of the one before.
            const QString output
                = folder.filePath(QStringLiteral("%1-%2.png").arg(noise.name).arg(++run));
            QProcess process;
            process.setProcessEnvironment(variables);
            process.start(QStringLiteral(FARBLABOR_EXECUTABLE),
                noise.arguments + QStringList { QStringLiteral("-o"), output, inputPath });
            // Waits up to two minutes; false also when the program could not be started.
            ASSERT_TRUE(process.waitForFinished(120000));
            ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            const QImage written(output);
            ASSERT_FALSE(written.isNull());
            // EXPECT, not ASSERT, so a mismatch at one level still lets the remaining environments
            // run.
            EXPECT_EQ(difference(written, expected), "");
        }
    }
}
