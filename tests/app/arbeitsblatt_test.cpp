// The worksheet as a PDF: its text read back with pdftotext (each task's neighbourhood from the
// picture, the Pixel-Lupe's lines and the filter's results on the solutions page), its pages, and
// the errors that leave no file.

#include "app/arbeitsblatt.h"
#include "image/error.h"
#include "image/uebertragen.h"
#include "ops/explain.h"
#include "ops/presets.h"
#include "pdf_text.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using test::Pixel;

// Builds a worksheet, writes it as a PDF and checks the text read back from it against values
// worked out a second way. Each checking test cuts the text at "Lösungen": the half before it is
// compared with expectedCells, which applies the border rule through borderSource and picks one
// colour with channelOf; the half after it is compared with the Pixel-Lupe's explanation and with
// the filter's own output. The fixture gives each test a fresh folder. Tests that read text skip
// themselves where no PDF reader is available.
std::uint8_t channelOf(const Pixel& p, Channel channel)
{
    return channel == Channel::Rot ? p.r : channel == Channel::Gruen ? p.g : p.b;
}

// Where the filter reads neighbour (nx, ny) by the border option's rule as the help states it:
// "Spiegeln" from the opposite edge, "Erweitern" (and "Spiegeln" diagonally past a corner) the
// nearest pixel.
TPoint borderSource(int nx, int ny, const TBitmap& picture, BorderOption border)
{
    // For a picture of 6 x 5, "Spiegeln" takes (-1, 2) from (5, 2) and (3, -1) from (3, 4), but
    // the corner (-1, -1) from (0, 0); "Erweitern" takes (-1, 2) from (0, 2).
    const int w = picture.width();
    const int h = picture.height();
    const bool outsideX = nx < 0 || nx >= w;
    const bool outsideY = ny < 0 || ny >= h;
    // Exactly one coordinate must be outside here. With both outside, neither of the two mirror
    // branches applies and the clamp below decides.
    if (border == BorderOption::Spiegeln && outsideX && !outsideY)
        return { nx < 0 ? w - 1 : 0, ny };
    if (border == BorderOption::Spiegeln && outsideY && !outsideX)
        return { nx, ny < 0 ? h - 1 : 0 };
    // Coordinates inside the picture pass through unchanged, so callers need not ask first whether
    // a neighbour is outside. The picture must be at least 1 x 1, since std::clamp needs its lower
    // bound not to exceed the upper.
    return { std::clamp(nx, 0, w - 1), std::clamp(ny, 0, h - 1) };
}

// What a task's neighbourhood table must show at pixel p, in reading order: the nine values
// ("–" where "Ignorieren" reads nothing) and the notes of the cells from beyond the border.
test::TaskCells expectedCells(
    const TBitmap& picture, TPoint p, BorderOption border, Channel channel)
{
    test::TaskCells cells;
    // Rows outside, columns inside: the tests join the entries and compare them as one string, so
    // this order has to be the table's reading order.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p.x + dx;
            const int ny = p.y + dy;
            const bool outside
                = nx < 0 || ny < 0 || nx >= picture.width() || ny >= picture.height();
            // borderSource has no case for "Ignorieren" and would return the nearest pixel, so
            // these cells must be finished before it is called. The dash still counts as an entry,
            // which keeps the list at nine.
            if (outside && border == BorderOption::Ignorieren) {
                cells.entries << QStringLiteral("–");
                cells.notes << QStringLiteral("außerhalb");
                continue;
            }
            const TPoint from = borderSource(nx, ny, picture, border);
            cells.entries << QString::number(
                channelOf(test::pixelAt(picture, from.x, from.y), channel));
            // Only cells from beyond the border get a note, so the two lists differ in length: in
            // a 6 x 5 picture, pixel (2, 2) has no notes, (3, 0) has three and (0, 0) has five.
            if (outside)
                cells.notes << QStringLiteral("aus (%1, %2)").arg(from.x).arg(from.y);
        }
    }
    return cells;
}

// The temporary folder belongs to the fixture object, so each test starts with an empty one, and
// it is removed with its PDFs when the test ends.
class ArbeitsblattTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Returns the path so that the call can be nested in test::pdfText. An exception from writePdf
    // passes straight through, which the test of the error cases relies on.
    QString write(const Arbeitsblatt& blatt, const QString& name)
    {
        const QString path = folder.filePath(name);
        writePdf(blatt, path);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(ArbeitsblattTest, EachTaskShowsItsNeighbourhoodAndTheSolutionsTheLupesLinesAndResults)
{
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    struct Case {
        BorderOption border;
        Channel channel;
        PixelFormat format;
    };
    const Case cases[] = {
        { BorderOption::Spiegeln, Channel::Rot, PixelFormat::Bit24 },
        { BorderOption::Erweitern, Channel::Gruen, PixelFormat::Bit24 },
        { BorderOption::Ignorieren, Channel::Blau, PixelFormat::Bit32 },
    };
    // Asymmetric, with negative coefficients, so that a flipped kernel or a product's sign shows.
    const Kernel kernel { 1, 2, -3, 0, 5, -1, 4, 0, -2 };
    // In the 6 x 5 picture these are one inner pixel, two opposite corners, a pixel on the top
    // edge and one on the left edge. Together they reach both mirror branches of borderSource as
    // well as its clamp.
    const std::vector<TPoint> pixels { { 2, 2 }, { 0, 0 }, { 5, 4 }, { 3, 0 }, { 0, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(borderName(c.border));
        Arbeitsblatt blatt;
        // The title carries the border's name, so the check of the text's beginning also shows
        // that the PDF read is this case's, although all cases write to the same file name.
        blatt.title = std::string("Rand ") + borderName(c.border);
        blatt.before = test::scatteredPicture(6, 5, c.format);
        blatt.settings = FilterSettings { kernel, 3, c.border };
        blatt.pixels = pixels;
        blatt.channel = c.channel;
        const QString text = test::pdfText(write(blatt, QStringLiteral("blatt.pdf")));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.startsWith(QString::fromStdString(blatt.title)))
            << text.left(200).toStdString();

        // The expected results come from running the filter itself on a separate bitmap.
        // blatt.before has to keep the unfiltered values, because expectedCells and explainFilter
        // read them below.
        TBitmap filtered;
        filtered.setPixelFormat(PixelFormat::Bit24);
        uebertragen(filtered, blatt.before);
        filtern(c.border, kernel, 3, filtered);

        // Each task's heading appears in both halves, so the text is cut here before anything is
        // searched. The assertion also rules out -1, with which left() would return the whole
        // text.
        const qsizetype solutions = text.indexOf(QStringLiteral("Lösungen"));
        ASSERT_GT(solutions, 0);
        // Collapses line breaks and column spacing to single spaces, so that the Lupe's lines are
        // found however the page wraps them. The exercise half is handed to taskCells as it was
        // read.
        const QString solutionText = text.mid(solutions).simplified();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const TPoint p = pixels[i];
            SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
            // Tasks are numbered from 1 while i starts at 0: the second pixel gives "Aufgabe 2:
            // Pixel (0, 0)".
            const QString heading
                = QStringLiteral("Aufgabe %1: Pixel (%2, %3)").arg(i + 1).arg(p.x).arg(p.y);

            // The exercise: the nine values around the pixel, those from beyond the border
            // with where the border option takes them from; "Ignorieren" reads no neighbour at
            // the edge, so those outside stay empty.
            const test::TaskCells expected = expectedCells(blatt.before, p, c.border, c.channel);
            const test::TaskCells cells = test::taskCells(text.left(solutions), heading);
            // Joined into one string, a missing, extra or misplaced cell fails the same comparison
            // as a wrong value, and the message shows the whole table.
            EXPECT_EQ(
                cells.entries.join(' ').toStdString(), expected.entries.join(' ').toStdString());
            EXPECT_EQ(
                cells.notes.join(", ").toStdString(), expected.notes.join(", ").toStdString());

            // The solution: the Lupe's header and the channel's line, and its result is the
            // filter's.
            const FilterExplanation e = explainFilter(blatt.before, p.x, p.y, kernel, 3, c.border);
            const QStringList lupe
                = QString::fromStdString(filterText(e, kernel, 3, c.border)).split('\n');
            // filterText gives a header line followed by the channels' lines in the order of the
            // Channel values, hence the 1 added to the index. Simplified like solutionText, or the
            // search below could miss it over spacing alone.
            const QString lines
                = (lupe[0] + ' ' + lupe[1 + static_cast<int>(c.channel)]).simplified();
            const qsizetype at = solutionText.indexOf(heading + ' ');
            // Starting one character further on skips this task's own heading. The last task has
            // no successor and gets -1, which the check below accepts as "up to the end".
            const qsizetype next = solutionText.indexOf(QStringLiteral("Aufgabe "), at + 1);
            const qsizetype linesAt = solutionText.indexOf(lines, at);
            ASSERT_GE(at, 0);
            // Finding the lines somewhere is not enough: they must stand between this heading and
            // the next, otherwise another task's solution could satisfy the check.
            EXPECT_TRUE(linesAt > at && (next < 0 || linesAt < next)) << lines.toStdString();
            // Searching from the start of the Lupe's lines finds the first result at or after
            // them, not one of an earlier task.
            const QRegularExpressionMatch result
                = QRegularExpression(QStringLiteral("Ergebnis (\\d+)"))
                      .match(solutionText, linesAt);
            ASSERT_TRUE(result.hasMatch());
            EXPECT_EQ(result.captured(1).toInt(),
                channelOf(test::pixelAt(filtered, p.x, p.y), c.channel));
        }
    }
}

TEST_F(ArbeitsblattTest, AtTheCornersOfALargePictureTheSourceNotesStandWhole)
{
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    // The notes of a 6000 x 4000 picture's corners name places of four digits each; the factor
    // leaves remainders for the solutions' division.
    const TBitmap picture = test::scatteredPicture(6000, 4000, PixelFormat::Bit24);
    const Kernel kernel { 1, 2, -3, 0, 5, -1, 4, 0, -2 };
    const std::vector<TPoint> pixels { { 5999, 3999 }, { 5999, 0 }, { 0, 3999 } };
    for (const BorderOption border : { BorderOption::Spiegeln, BorderOption::Erweitern }) {
        SCOPED_TRACE(borderName(border));
        Arbeitsblatt blatt;
        blatt.before = picture;
        blatt.settings = FilterSettings { kernel, 9, border };
        blatt.pixels = pixels;
        blatt.channel = Channel::Gruen;
        const QString text = test::pdfText(write(blatt, QStringLiteral("gross.pdf")));
        ASSERT_FALSE(text.isEmpty());
        const qsizetype solutions = text.indexOf(QStringLiteral("Lösungen"));
        ASSERT_GT(solutions, 0);
        const QString solutionText = text.mid(solutions).simplified();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const TPoint p = pixels[i];
            SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
            const QString heading
                = QStringLiteral("Aufgabe %1: Pixel (%2, %3)").arg(i + 1).arg(p.x).arg(p.y);
            // For (5999, 3999) under "Spiegeln" the notes in reading order are (0, 3998), (0,
            // 3999), (5998, 0), (5999, 0) and, for the diagonal, (5999, 3999).
            const test::TaskCells expected = expectedCells(picture, p, border, blatt.channel);
            // At a corner, four of the nine cells lie in the picture and five outside. This checks
            // the expectation itself before the PDF is compared with it.
            ASSERT_EQ(expected.notes.size(), 5);
            const test::TaskCells cells = test::taskCells(text.left(solutions), heading);
            EXPECT_EQ(
                cells.notes.join(", ").toStdString(), expected.notes.join(", ").toStdString());
            EXPECT_EQ(
                cells.entries.join(' ').toStdString(), expected.entries.join(' ').toStdString());

            // The solution's field beside "÷ Faktor" gives the quotient with its remainder.
            const FilterExplanation e = explainFilter(picture, p.x, p.y, kernel, 9, border);
            // Index 1 is green and has to match the Channel::Gruen set on the sheet above;
            // changing one means changing the other.
            const ChannelArithmetic& green = e.channels[1];
            const qsizetype at = solutionText.indexOf(heading + ' ');
            const qsizetype next = solutionText.indexOf(QStringLiteral("Aufgabe "), at + 1);
            const qsizetype field = solutionText.indexOf(
                QStringLiteral("÷ Faktor %1 Rest %2").arg(green.quotient).arg(green.remainder), at);
            ASSERT_GE(at, 0);
            // The field must lie within this task's part of the solutions, because another task
            // may have the same quotient and remainder.
            EXPECT_TRUE(field > at && (next < 0 || field < next))
                << solutionText.mid(at, 600).toStdString();
        }
    }
}

TEST_F(ArbeitsblattTest, WithoutSolutionsTheSheetEndsWithTheTasks)
{
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    Arbeitsblatt blatt;
    blatt.before = test::scatteredPicture(40, 30, PixelFormat::Bit24);
    blatt.settings = withPreset(FilterSettings {}, 7);
    // The pixels come from the program's own proposal instead of a fixed list. The three asserted
    // next are what the counts of Lupe headers and tasks below rest on.
    blatt.pixels = proposePixels(blatt.before, Channel::Rot);
    ASSERT_EQ(blatt.pixels.size(), 3U);
    // Matches only the Lupe's header. A task heading also contains "Pixel (x, y)" but is not
    // followed by "– Rand:", so it does not add to the count.
    const QRegularExpression lupeHeader(QStringLiteral("Pixel \\(\\d+, \\d+\\) – Rand:"));

    const QString with = test::pdfText(write(blatt, QStringLiteral("mit.pdf")));
    EXPECT_EQ(test::pageCount(with), 2);
    EXPECT_TRUE(with.contains(QStringLiteral("Lösungen")));
    EXPECT_EQ(with.count(lupeHeader), 3);

    // The same sheet is written again with nothing but this flag changed, so the missing second
    // page and the missing Lupe lines can only come from it.
    blatt.solutions = false;
    const QString without = test::pdfText(write(blatt, QStringLiteral("ohne.pdf")));
    EXPECT_EQ(test::pageCount(without), 1);
    EXPECT_FALSE(without.contains(QStringLiteral("Lösungen")));
    EXPECT_EQ(without.count(lupeHeader), 0);
    // An empty title is the filter's.
    EXPECT_TRUE(without.startsWith(QStringLiteral("Arbeitsblatt: Gauß-Weichzeichnung")));
    for (int task = 1; task <= 3; ++task)
        EXPECT_TRUE(without.contains(QStringLiteral("Aufgabe %1: Pixel").arg(task)));
}

TEST_F(ArbeitsblattTest, AFileThatCannotBeWrittenOrAPixelOutsideIsAnErrorAndLeavesNoFile)
{
    Arbeitsblatt blatt;
    blatt.before = test::scatteredPicture(6, 5, PixelFormat::Bit24);
    blatt.pixels = { { 1, 1 } };
    // The subfolder "fehlt" is never created, so the file cannot be opened for writing.
    const QString missing = folder.filePath(QStringLiteral("fehlt/blatt.pdf"));
    try {
        writePdf(blatt, missing);
        ADD_FAILURE() << "written into a folder that does not exist";
    } catch (const AppError& error) {
        // Only the beginning is compared, up to the colon after the path; the reason that follows
        // it is left open.
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("Cannot save worksheet %1: ").arg(missing)))
            << error.what();
    }
    // In a picture six pixels wide the last column is 5, so x = 6 is just outside. The valid pixel
    // comes first, so a check of the first pixel alone would not be enough.
    blatt.pixels = { { 1, 1 }, { 6, 0 } };
    EXPECT_THROW(write(blatt, QStringLiteral("blatt.pdf")), AppError);
    // Covers both failed attempts at once, and works because nothing else in this test writes to
    // the folder.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

} // namespace

TEST_F(ArbeitsblattTest, TheSheetOfAnotherOperationShowsItsStepsAndTheSolutionsItsResults)
{
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    // The texts are UTF-8 literals with umlauts and dashes, so each use converts them with
    // QString::fromUtf8.
    struct Case {
        WalkOperation operation;
        const char* title;
        const char* steps; // a word of its way to calculate on the first page
        const char* caption; // above its second table
    };
    const Case cases[] = {
        { WalkOperation::Vorzeichen, "Arbeitsblatt: Filter mit Vorzeichen – eigener Filter",
            "Negative Werte: versatz", "Matrix · Wert" },
        { WalkOperation::Kantenstaerke, "Arbeitsblatt: Kantenstärke (Sobel)", "Sobel y",
            "Sobel x | y · Wert" },
        { WalkOperation::Median, "Arbeitsblatt: Median", "der mittlere", "der Größe nach" },
    };
    const std::vector<TPoint> pixels { { 2, 2 }, { 0, 0 }, { 5, 3 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Arbeitsblatt blatt;
        blatt.before = test::scatteredPicture(6, 5, PixelFormat::Bit24);
        // The weights add up to 0, so sums below zero can occur, which is what the rule for
        // negative values set below is for.
        blatt.settings
            = FilterSettings { { -1, 0, 1, -2, 0, 2, -1, 0, 1 }, 1, BorderOption::Spiegeln };
        blatt.operation = c.operation;
        blatt.rule = NegativeRule::Versatz;
        // The sheet's channel is not set here. The comparisons below read red, so they depend on
        // red being the default.
        blatt.pixels = pixels;
        const QString text = test::pdfText(write(blatt, QStringLiteral("blatt.pdf")));
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.title))) << text.left(200).toStdString();
        const qsizetype solutions = text.indexOf(QStringLiteral("Lösungen"));
        ASSERT_GT(solutions, 0);
        EXPECT_TRUE(text.left(solutions).contains(QString::fromUtf8(c.steps)));
        EXPECT_TRUE(text.left(solutions).contains(QString::fromUtf8(c.caption)));

        // Tasks and result picture are both made from the sheet that was written, so the
        // expectations follow its operation, rule and pixels.
        const std::vector<Task> tasks = makeTasks(blatt);
        const TBitmap after = filtered(blatt);
        const QString solutionText = text.mid(solutions).simplified();
        for (const Task& task : tasks) {
            SCOPED_TRACE(task.heading);
            // The exercise's neighbourhood is the one the filter reads.
            const test::TaskCells expected
                = expectedCells(blatt.before, task.pixel, BorderOption::Spiegeln, Channel::Rot);
            const test::TaskCells cells = test::taskCells(text.left(solutions),
                QStringLiteral("Aufgabe %1: Pixel (%2, %3)")
                    .arg(task.number)
                    .arg(task.pixel.x)
                    .arg(task.pixel.y));
            EXPECT_EQ(
                cells.entries.join(' ').toStdString(), expected.entries.join(' ').toStdString());
            // The solution: the Lupe's lines, whose result is the operation's pixel.
            const QString lines = QString::fromStdString(task.lupeLines).simplified();
            EXPECT_TRUE(solutionText.contains(lines)) << lines.toStdString();
            // The operation's result must be the very last thing in the Lupe's lines, so an
            // intermediate value that happens to be equal does not pass.
            EXPECT_TRUE(
                lines.endsWith(QStringLiteral("Ergebnis %1")
                                   .arg(test::pixelAt(after, task.pixel.x, task.pixel.y).r)))
                << lines.toStdString();
        }
    }
}
