// The worksheet of another operation than the filter from the command line: --verfahren chooses
// it, the solutions are its Lupe lines on the picture read, and an operation it does not offer is
// a wrong use.

#include "lesson/arbeitsblatt.h"
#include "pdf_text.h"
#include "test_support.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Finished {
    // Stays -1 when the run gave no normal exit. A program's own exit status is never negative
    // here, so a test comparing with 0 or 2 fails instead of taking a crash for a result.
    int exitCode = -1;
    QString err;
};

// Blocks until the program ends, for two minutes at most. A failed start, a timeout and a crash
// all come back as the default Finished, with an empty err.
Finished runProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables the run has no display to find in its environment, wherever the test
    // itself runs.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FARBLABOR_EXECUTABLE), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardError()) };
}

} // namespace

TEST(WorksheetOperation, VerfahrenChoosesTheOperationWhoseLupeLinesAreTheSolutions)
{
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The same pixels go two ways: through a BMP file, which loses nothing, to the program, and
    // directly into the expected worksheet. The solutions can therefore be compared exactly.
    const TBitmap picture = test::scatteredPicture(7, 5, PixelFormat::Bit24);
    QImage image(7, 5, QImage::Format_RGB888);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const test::Pixel p = test::pixelAt(picture, x, y);
            image.setPixel(x, y, qRgb(p.r, p.g, p.b));
        }
    }
    const QString input = folder.filePath(QStringLiteral("bild.bmp"));
    ASSERT_TRUE(image.save(input));
    const QString blatt = folder.filePath(QStringLiteral("blatt.pdf"));

    struct Case {
        const char* given;
        WalkOperation operation;
        NegativeRule rule;
        const char* title;
    };
    // "Median" with a capital must be accepted too, and "vorzeichen" without a suffix must mean
    // Betrag.
    const Case cases[] = {
        { "kantenstaerke", WalkOperation::Kantenstaerke, NegativeRule::Betrag,
            "Arbeitsblatt: Kantenstärke (Sobel)" },
        { "Median", WalkOperation::Median, NegativeRule::Betrag, "Arbeitsblatt: Median" },
        { "vorzeichen", WalkOperation::Vorzeichen, NegativeRule::Betrag,
            "Arbeitsblatt: Filter mit Vorzeichen – Hipass-Verfahren" },
        { "vorzeichen-versatz", WalkOperation::Vorzeichen, NegativeRule::Versatz,
            "Arbeitsblatt: Filter mit Vorzeichen – Hipass-Verfahren" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Each round writes the same blatt.pdf, so from the second one on the file already exists.
        const Finished run
            = runProgram({ "--force", "--arbeitsblatt", blatt, "--verfahren", c.given, "--border",
                "spiegeln", "--kanal", "gruen", "--pixel", "0,0", "--pixel", "3,2", input });
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString text = test::pdfText(blatt);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.title))) << text.left(100).toStdString();
        // Mirrors the arguments above: border, channel and pixels have to change in both places
        // together.
        Arbeitsblatt expected;
        expected.before = picture;
        expected.settings.border = BorderOption::Spiegeln;
        expected.operation = c.operation;
        expected.rule = c.rule;
        expected.channel = Channel::Gruen;
        expected.pixels = { { 0, 0 }, { 3, 2 } };
        // Both Vorzeichen cases have the same title, so only these lines can tell Betrag from
        // Versatz.
        for (const Task& task : makeTasks(expected)) {
            // Runs of white space become one space on both sides, so line breaks in the extracted
            // text don't matter.
            const QString lines = QString::fromStdString(task.lupeLines).simplified();
            EXPECT_TRUE(text.simplified().contains(lines)) << lines.toStdString();
        }
    }

    // A name the loop never wrote, so that the file's absence at the end shows that the refused
    // call created nothing.
    const Finished wrong = runProgram({ "--arbeitsblatt",
        folder.filePath(QStringLiteral("neu.pdf")), "--verfahren", "maximum", input });
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.startsWith(QStringLiteral(
        "farblabor: --verfahren nimmt filter, vorzeichen[-abschneiden|-betrag|-versatz], "
        "kantenstaerke oder median, nicht „maximum“")))
        << wrong.err.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("neu.pdf"))));
}
