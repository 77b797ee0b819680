// The command line as a user runs it: the real executable in a child process without a display,
// its results compared byte for byte with what the real window saves after the same presses.
#include "../app/window_fixture.h"
#include "app/arbeitsblatt.h"
#include "image/uebertragen.h"
#include "lesson/uebung.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/colour.h"
#include "ops/explain.h"
#include "pdf_text.h"
#include "platform/loadpicture.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// What a finished run left behind. The exit code stays -1 when the program did not end normally;
// the tests expect 0, 1 or 2, so such a run cannot pass for a result.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with neither a display nor a chosen Qt platform in its environment, and
// with the memory of a computer of that size where `memory` is given (FARBLABOR_MEMORY).
Outcome runProgram(
    const QStringList& arguments, const QString& folder = {}, const QString& memory = {})
{
    QProcess process;
    // Starts from the environment of the test itself, so that library paths and the like stay;
    // just the three display variables are taken out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    if (!memory.isEmpty())
        environment.insert(QStringLiteral("FARBLABOR_MEMORY"), memory);
    process.setProcessEnvironment(environment);
    // Relative names among the arguments are resolved against this folder by the program.
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(FARBLABOR_EXECUTABLE), arguments);
    Outcome outcome;
    // False after two minutes, and also when the program could not be started. A crash does count
    // as finished, so the exit status is asked for as well. The failure is recorded with
    // ADD_FAILURE because the ASSERT macros cannot be used in a function that returns a value.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the program did not end normally: "
                      << process.readAllStandardError().toStdString();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    // The messages hold umlauts and typographic quotes, so both streams are decoded as UTF-8
    // whatever the locale.
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Two missing
// results would therefore compare equal, which is why the comparisons with the window first assert
// that its bytes are not empty.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Distinct, unordered colours, so that a turned, mirrored or transposed result differs.
QRgb scattered(int x, int y)
{
    // Unsigned arithmetic wraps modulo 2^32, and the three upper bytes of the product become red,
    // green and blue. At (0, 0) 12345 * 2654435761 leaves 2703968361, which gives (161, 43, 72).
    // The result depends on the coordinates alone, so expected pictures can be made again at will.
    const auto v = static_cast<unsigned>(x * 7919 + y * 104729 + 12345) * 2654435761u;
    return qRgb(static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 255),
        static_cast<int>((v >> 8) & 255));
}

// The position in this array is the number that the window's setBorderOption() takes, so the order
// must not change: the loops use one index for both sides.
const char* const kBorders[] = { "spiegeln", "erweitern", "ignorieren" };

// Produces the same result twice, by pressing the window's controls and by running the program,
// and lets the tests compare the files byte for byte. Both sides read the one picture in `input`;
// the operations may be given by id or by caption.
class CommandLineWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        input = writePicture(QStringLiteral("eingabe.bmp"), 7, 5, scattered);
        // The box starts checked, so one click clears it. With the automatic reset off, each
        // operation works on the result of the one before, as a row of --apply options does.
        QTest::mouseClick(window->CB1, Qt::LeftButton);
        ASSERT_FALSE(window->CB1->isChecked());
    }

    // The window after loading the input and pressing the operations' buttons (a preset chosen
    // from the list), saved through "Abbildung speichern unter …" as `name`.
    QByteArray windowResult(const QStringList& operations, const QString& name)
    {
        // Loaded afresh for each result, so that nothing remains of the picture an earlier call
        // left in the view. Kernel, factor and border option are taken as the caller set them
        // before.
        load(input);
        for (const QString& idOrCaption : operations) {
            // Null for an unknown name. The empty array returned then makes the caller's assertion
            // on the expected bytes fail too.
            const Operation* operation = findOperation(idOrCaption.toStdString());
            if (!operation) {
                ADD_FAILURE() << "no operation " << idOrCaption.toStdString();
                return {};
            }
            if (operation->kind == OperationKind::Preset) {
                window->C1->setCurrentIndex(operation->preset);
                // QComboBox emits activated() for a choice by the user but not for
                // setCurrentIndex(), so the signal is sent by hand; without it the preset would be
                // selected but not applied.
                emit window->C1->activated(operation->preset);
            } else {
                // `control` holds the object name of the button in the window, and the press goes
                // through that button as a user's would.
                auto* button
                    = window->findChild<QAbstractButton*>(QString::fromLatin1(operation->control));
                if (!button) {
                    ADD_FAILURE() << "no button " << operation->control;
                    return {};
                }
                click(button);
            }
        }
        // The prefix keeps this file apart from the program's in the same folder, while the end of
        // the name, and with it the extension that chooses the kind of picture, stays the same for
        // both.
        const QString path = files.filePath(QStringLiteral("fenster-") + name);
        // Must be set before the key press: the shortcut for saving under a name asks for a file
        // at once, and this is the answer it gets.
        saveAnswer = SaveDialogAnswer { path, 0 };
        press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        return bytesOf(path);
    }

    // The program's result for the same operations and settings, written to `name`.
    QByteArray programResult(
        const QStringList& operations, const QStringList& settings, const QString& name)
    {
        QStringList arguments;
        // Each operation gets its own --apply, in the given order, which is the order in which
        // they run.
        for (const QString& operation : operations)
            arguments << QStringLiteral("--apply") << operation;
        const QString path = files.filePath(QStringLiteral("programm-") + name);
        // Without --force the program refuses to replace a file, so the result of an earlier call
        // under the same name has to go first.
        QFile::remove(path);
        arguments << settings << QStringLiteral("-o") << path << input;
        const Outcome outcome = runProgram(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        // A successful run without --verbose writes nothing to either stream.
        EXPECT_TRUE(outcome.out.isEmpty() && outcome.err.isEmpty()) << outcome.err.toStdString();
        return bytesOf(path);
    }

    // Path of the 7 x 5 picture that both sides read; the unequal sides make a result whose width
    // and height were swapped stand out.
    QString input;
};

// The window keeps its kernel from one round to the next while each program run starts anew. This
// agrees because "filter" heads the list of operations, so it runs before a preset has put another
// kernel into the grid.
TEST_F(CommandLineWindowTest, EveryOperationAloneWithTheStartSettingsGivesTheWindowsBytes)
{
    // "filter" here runs the window's start kernel, factor and border option. Only the rows the
    // window offers as a button or in its list: the others have no place in it yet.
    for (const Operation& operation : operations()) {
        // Rows with a control are pressed as buttons and presets are chosen from the list; a row
        // that is neither could not be run by windowResult().
        if (!operation.control && operation.kind != OperationKind::Preset)
            continue;
        SCOPED_TRACE(operation.id);
        const QStringList ids { QString::fromLatin1(operation.id) };
        const QByteArray expected = windowResult(ids, QStringLiteral("ergebnis.bmp"));
        ASSERT_FALSE(expected.isEmpty());
        // Compared inside EXPECT_TRUE, so that a mismatch reports the operation from the trace and
        // not the bytes of two whole pictures.
        EXPECT_TRUE(programResult(ids, {}, QStringLiteral("ergebnis.bmp")) == expected);
    }
}

TEST_F(CommandLineWindowTest, KernelFactorAndEachBorderOptionAsTheGridAndFieldTakeThem)
{
    // Asymmetric, with a hexadecimal entry and a leading space, as one may type them in the grid.
    const QStringList cells { "1", "$2", "-3", "0", " 5", "-1", "4", "0", "-2" };
    // The index goes to the window as a number and to the program as the word at the same place in
    // kBorders.
    for (int border = 0; border < 3; ++border) {
        SCOPED_TRACE(kBorders[border]);
        setKernel(cells, QStringLiteral("3"));
        window->filterPanel().setBorderOption(border);
        const QByteArray expected
            = windowResult({ QStringLiteral("filter") }, QStringLiteral("rand.bmp"));
        ASSERT_FALSE(expected.isEmpty());
        // The cells are joined to one argument, "1,$2,-3,0, 5,-1,4,0,-2". No shell is involved, so
        // the dollar sign and the space reach the program as they are.
        EXPECT_TRUE(programResult({ QStringLiteral("filter") },
                        { QStringLiteral("--kernel"), cells.join(','), QStringLiteral("--factor"),
                            QStringLiteral("3"), QStringLiteral("--border"),
                            QString::fromLatin1(kBorders[border]) },
                        QStringLiteral("rand.bmp"))
            == expected);
    }
}

TEST_F(CommandLineWindowTest, SeveralOperationsInARowEachOnTheResultOfTheOneBefore)
{
    // One row of operations with the border option it runs under; the output name is shared by the
    // window's file and the program's.
    struct Case {
        const char* what;
        QStringList operations; // ids or captions
        int border;
        QString output; // its extension chooses the kind written
    };
    const Case cases[] = {
        // After a preset the grid holds its kernel, so a following "filter" uses that.
        { "a preset, then the filter with its kernel, a turn, a 32-bit view",
            { "gauss", "filter", "drehen", "invertieren" }, 0, QStringLiteral("reihe.png") },
        { "captions, with a turn between two filters",
            { "Sepia-Tönung", "Kantensuchverfahren", "Vierteldrehung", "filter", "nur-gruen" }, 1,
            QStringLiteral("reihe.jpg") },
        { "the geometric operations and a filter on the border",
            { "spiegeln-horizontal", "laplace", "spiegeln-vertikal", "kontrast", "helligkeit" }, 2,
            QStringLiteral("reihe.bmp") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preset of the case before has left its kernel in the grid, while the program begins
        // each run with the start kernel. Setting that kernel and factor 1 again gives both sides
        // the same beginning, and so the program needs no --kernel or --factor here.
        setKernel({ "-1", "-1", "-1", "-1", "9", "-1", "-1", "-1", "-1" }, QStringLiteral("1"));
        window->filterPanel().setBorderOption(c.border);
        const QByteArray expected = windowResult(c.operations, c.output);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(
            programResult(c.operations,
                { QStringLiteral("--border"), QString::fromLatin1(kBorders[c.border]) }, c.output)
            == expected);
    }
}

// Tests of the program alone, without a window. Each test has a temporary folder of its own;
// picture() and write() put inputs into it, and entries() shows what a run added.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& name) const { return folder.filePath(name); }

    // A small picture of the given kind, made by Qt's writers.
    QString picture(const QString& name, int width = 5, int height = 4)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, scattered(x, y));
        }
        const QString file = path(name);
        // The name may contain a subfolder, as in "a/bild.bmp", and QImage::save() does not create
        // one.
        QDir().mkpath(QFileInfo(file).absolutePath());
        // Qt takes the kind of picture from the extension.
        EXPECT_TRUE(image.save(file)) << name.toStdString();
        return file;
    }

    // For files that are no proper pictures. The bytes are on disk when the caller gets the path,
    // because the file is closed as the function returns.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QStringList entries(const QString& subfolder = {}) const
    {
        // QDir sorts by name, so the result can be compared with a list directly. Folders are
        // listed too, which reveals an output folder that was created but left empty; a folder
        // that does not exist gives an empty list. Named pipes do not appear, since they are
        // neither files nor folders to QDir.
        return QDir(path(subfolder)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Removed with its contents at the end of each test, so no test sees another's files.
    QTemporaryDir folder;
};

TEST_F(CommandLineTest, WrongUseExitsWithTwoAndTouchesNoFile)
{
    struct Case {
        const char* what;
        QStringList arguments;
        // The start of the error text after "farblabor: ". Where it ends in a line break, the
        // whole line is pinned down and not just its beginning.
        QString message;
    };
    // Each wrong use's message is the request's (tests/lesson); here, that the program reports
    // each kind of it with exit status 2, the usage lines and no file touched.
    const Case cases[] = {
        { "unknown operation", { "--apply", "gaus", "--out-dir", "neu", "a.bmp" },
            "unbekannte Operation „gaus“" },
        { "kernel entry that is no integer",
            { "--apply", "filter", "--kernel", "1,2,3,4,5,6,7,8,9x", "--out-dir", "neu", "a.bmp" },
            "'9x' is not a valid integer value" },
        { "-o with two inputs", { "--apply", "sepia", "-o", "neu.bmp", "a.bmp", "b.png" },
            "-o nimmt genau eine EINGABE" },
        { "-o of a kind not written", { "--apply", "sepia", "-o", "neu.gif", "a.bmp" },
            "Unknown picture file extension (.gif)" },
        { "pixel without a worksheet",
            { "--apply", "sepia", "--pixel", "1,1", "-o", "neu.bmp", "a.bmp" },
            "--pixel gehört zu --arbeitsblatt" },
        // The worksheet's pixels are checked against the picture after the operations.
        { "worksheet pixel outside the picture",
            { "--arbeitsblatt", "blatt.pdf", "--pixel", "5,0", "a.bmp" },
            "Pixel 5,0 liegt außerhalb der Abbildung (5 × 4)" },
        { "worksheet pixel outside the turned picture",
            { "--arbeitsblatt", "blatt.pdf", "--apply", "drehen", "--pixel", "4,0", "a.bmp" },
            "Pixel 4,0 liegt außerhalb der Abbildung (4 × 5)" },
        // An operation's own values: out of range, and before any --apply.
        { "amount out of its range",
            { "--apply", "sepia", "--apply", "helligkeit", "--betrag", "-256", "-o", "neu.bmp",
                "a.bmp" },
            "--betrag nimmt eine ganze Zahl von -255 bis 255, nicht „-256“\n" },
        { "a parameter before any --apply",
            { "--prozent", "10", "--apply", "kontrast", "--out-dir", "neu", "a.bmp" },
            "Parameter --prozent vor jedem --apply: er gehört hinter --apply kontrast (eine ganze "
            "Zahl von 0 bis 255)\n" },
    };
    // With 5 x 4 pixels the columns run from 0 to 4, so pixel 5,0 lies just outside. After the
    // turn the picture is 4 x 5, and 4,0, valid before, is outside as well.
    picture(QStringLiteral("a.bmp"));
    picture(QStringLiteral("b.png"));
    // Taken after the inputs are made, so that any addition to the list comes from a run.
    const QStringList before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run inside the folder, so that the relative output names of the cases would show up in
        // entries() if something were written.
        const Outcome outcome = runProgram(c.arguments, folder.path());
        // Status 2 stands for a wrong use of the command line; an input or output that fails
        // during the work gives 1.
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("farblabor: ") + c.message))
            << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("\nAufruf: farblabor")))
            << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_EQ(entries(), before);
    }
}

// A value belongs to the --apply in front of it. The first brightness runs with -40 and the second
// with its default of 15, the first contrast with 255 and the second with its default of 55. The
// row mixes ids with a caption and both spellings, "--prozent 10" style and "--prozent=255".
TEST_F(CommandLineTest, EachApplyRunsWithItsOwnValuesAndTheOthersAtTheirDefaults)
{
    const QString input = picture(QStringLiteral("bild.bmp"), 9, 7);
    const QString output = path(QStringLiteral("aus.bmp"));
    const Outcome outcome
        = runProgram({ "--apply", "helligkeit", "--betrag", "-40", "--apply", "Helligkeit erhöhen",
            "--apply=kontrast", "--prozent=255", "--apply", "kontrast", "-o", output, input });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.isEmpty() && outcome.out.isEmpty());

    // The same four steps done directly with the functions of the library, in the order of the
    // options; each one reads the result of the one before.
    TBitmap expected;
    uebertragen(expected, *loadPictureFile(input));
    helligkeit(expected, expected, -40);
    helligkeit(expected, expected, 15);
    kontrast(expected, 255);
    kontrast(expected, 55);
    TBitmap written;
    // The written file goes through the same loading as the input did, so the comparison is one of
    // pixels and not of file bytes.
    uebertragen(written, *loadPictureFile(output));
    EXPECT_TRUE(test::samePixels(written, expected));
}

// Mixes good inputs with a broken and a missing one, so that a failure in the middle is followed
// by more work. The good ones must come out as if each had been run alone.
TEST_F(CommandLineTest, AnUnreadableInputIsReportedAndTheOthersAreWrittenAsAloneWithTheirKind)
{
    const QString good1 = picture(QStringLiteral("eins.bmp"), 9, 7);
    const QString good2 = picture(QStringLiteral("zwei.png"), 6, 11);
    // A kind the program reads but does not write, so its result is expected as "drei.png".
    const QString ico = picture(QStringLiteral("drei.ico"), 4, 4);
    const QString broken = write(QStringLiteral("kaputt.png"), "no picture at all");
    const QString missing = path(QStringLiteral("fehlt.bmp"));
    const QStringList common { "--apply", "schaerfe", "--apply", "drehen", "--border", "spiegeln" };

    const Outcome outcome = runProgram(common
        + QStringList {
            "--out-dir", path(QStringLiteral("aus")), good1, broken, ico, missing, good2 });
    // One failed input is enough for status 1, although three results were written.
    EXPECT_EQ(outcome.exitCode, 1);
    const QStringList errors = outcome.err.split('\n', Qt::SkipEmptyParts);
    // Exactly one line for each input that failed. The lines are searched for and not taken by
    // position, since the inputs may be worked on in parallel.
    ASSERT_EQ(errors.size(), 2) << outcome.err.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("farblabor: %1: Cannot open file %1").arg(missing)));
    // Only the beginning is compared, because the reason after it comes from the decoder.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const QString& line) {
        return line.startsWith(
            QStringLiteral("farblabor: %1: Cannot read picture %1: ").arg(broken));
    })) << outcome.err.toStdString();
    EXPECT_EQ(entries(QStringLiteral("aus")), QStringList({ "drei.png", "eins.bmp", "zwei.png" }));

    // Each written as a single input with -o writes it, whichever core did it.
    const struct {
        QString input;
        QString output;
    } written[] = { { good1, "eins.bmp" }, { good2, "zwei.png" }, { ico, "drei.png" } };
    for (const auto& w : written) {
        SCOPED_TRACE(w.output.toStdString());
        const QString alone = path(QStringLiteral("allein-") + w.output);
        // The same options apart from the output, so a difference in the bytes could come only
        // from running together with the others.
        ASSERT_EQ(runProgram(common + QStringList { "-o", alone, w.input }).exitCode, 0);
        const QByteArray bytes = bytesOf(path(QStringLiteral("aus/") + w.output));
        // Guards against two missing files that would count as equal.
        EXPECT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes, bytesOf(alone));
    }
}

// A run-length coded 4-bit BMP of 66 bytes whose header claims width x height pixels.
QByteArray rle4Claiming(int width, int height)
{
    // The fields follow the BMP layout: a file header of 14 bytes, an information header of 40 and
    // two palette entries of 4 bytes put the pixel data at offset 62, and its 4 bytes end the file
    // at 66.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // BMP numbers are little-endian, while QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw, because operator<< would put a length in front of the two letters.
    out.writeRawData("BM", 2);
    out << quint32(66) << quint32(0) << quint32(62); // file size, reserved, pixel offset
    out << quint32(40) << qint32(width) << qint32(height) << quint16(1) << quint16(4);
    out << quint32(2) << quint32(4) << qint32(2835) << qint32(2835) << quint32(2) << quint32(0);
    out << quint32(0x000000) << quint32(0xFFFFFF); // palette
    // The run paints four pixels in alternating palette colours, and the pair 0, 1 ends the
    // picture. The remaining pixels need no data in this coding, so the file stays at 66 bytes for
    // any claimed size.
    out << quint8(4) << quint8(0x01) << quint8(0) << quint8(1); // one run, end of picture
    return bytes;
}

TEST_F(CommandLineTest, RefusesWhatIsNoRegularFileAndWhatTheComputerCannotSpareAndWritesTheRest)
{
    const QString good = picture(QStringLiteral("gut.png"), 5, 4);
    const QString fifo = path(QStringLiteral("f.png"));
    // Nobody writes to this pipe, so a program that opened it for reading in the ordinary way
    // would wait without end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = path(QStringLiteral("x.heic"));
    // A link to a device that never reports an end: reading the whole file would not finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // 20000 x 20000 are 400 million pixels; the expected 8.0 GB amount to 20 bytes for each, twice
    // what the whole computer has at the 4G given below.
    const QString bomb = write(QStringLiteral("bombe.bmp"), rle4Claiming(20000, 20000));
    // The same coding with 60000 pixels, about 1.2 MB at that rate. It must be written, which
    // shows that the size and not the kind of file leads to the refusal.
    const QString small = write(QStringLiteral("klein.bmp"), rle4Claiming(300, 200));
    const QString notRegular
        = QStringLiteral("farblabor: %1: Cannot read picture %1: not a regular file");
    const QString tooLarge = QStringLiteral("farblabor: %1: Cannot read picture %1: 20000 × 20000 "
                                            "pixels need 8.0 GB, more than this computer can spare")
                                 .arg(bomb);

    // One input at a time, and several on several cores with their sizes read beforehand.
    for (const QString& input : { fifo, zero, bomb }) {
        SCOPED_TRACE(input.toStdString());
        const Outcome outcome
            = runProgram({ "--apply", "graustufen", "-o", path(QStringLiteral("aus.png")), input },
                {}, QStringLiteral("4G"));
        EXPECT_EQ(outcome.exitCode, 1);
        // The text must be the whole output, so neither a usage text nor a message of the decoder
        // may accompany it.
        EXPECT_EQ(outcome.err.trimmed(), input == bomb ? tooLarge : notRegular.arg(input));
    }
    const Outcome outcome
        = runProgram({ "--apply", "graustufen", "--jobs", "4", "--out-dir",
                         path(QStringLiteral("aus")), good, fifo, bomb, zero, small },
            {}, QStringLiteral("4G"));
    EXPECT_EQ(outcome.exitCode, 1);
    QStringList errors = outcome.err.split('\n', Qt::SkipEmptyParts);
    // Several jobs finish in no fixed order, so both lists are sorted before they are compared.
    errors.sort();
    QStringList expected { notRegular.arg(fifo), notRegular.arg(zero), tooLarge };
    expected.sort();
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(entries(QStringLiteral("aus")), QStringList({ "gut.png", "klein.bmp" }));
    // The single runs above all named this file as their output; a refused input must not leave
    // even an empty one behind.
    EXPECT_FALSE(entries().contains(QStringLiteral("aus.png")));
}

// The most memory any child process this test ran held at once.
std::uint64_t childrenPeakMemory()
{
    rusage usage {};
    // For children the system reports the largest peak among those waited for so far, not a sum.
    // The value can therefore never fall, and a run that is expected to need less has to be
    // measured before one that needs more.
    getrusage(RUSAGE_CHILDREN, &usage);
    // Linux gives the value in units of 1024 bytes.
    return static_cast<std::uint64_t>(usage.ru_maxrss) << 10;
}

// Runs the same eight pictures twice with eight jobs allowed, first with memory for one and then
// with memory for all, and compares the peaks. The order matters: after the larger run the smaller
// peak could no longer be read.
TEST_F(CommandLineTest, RunsAtOnceOnlyThePicturesThatFitTogether)
{
    // Eight pictures of 3000 x 3000 need 180 MB each as the program counts: a computer of 300 MB
    // spares 225 MB for pictures, room for one at a time.
    QImage image(3000, 3000, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 230));
    ASSERT_TRUE(image.save(path(QStringLiteral("0.bmp"))));
    QStringList inputs;
    for (int i = 1; i <= 8; ++i) {
        inputs.append(path(QStringLiteral("%1.bmp").arg(i)));
        // Copies of one file, so each picture costs the same and the encoding is done once.
        // "0.bmp" itself is not among the inputs.
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("0.bmp")), inputs.back()));
    }
    const QStringList arguments = QStringList { "--apply", "invertieren", "--jobs", "8" };
    ASSERT_EQ(
        runProgram(arguments + QStringList { "--out-dir", path(QStringLiteral("eins")) } + inputs,
            {}, QStringLiteral("300M"))
            .exitCode,
        0);
    // Read before the second run starts; see childrenPeakMemory().
    const std::uint64_t oneAtATime = childrenPeakMemory();
    // Eight times 180 MB are 1440 MB, far below what 64 GB leave for pictures, so the number of
    // jobs is the only limit here.
    ASSERT_EQ(
        runProgram(arguments + QStringList { "--out-dir", path(QStringLiteral("alle")) } + inputs,
            {}, QStringLiteral("64G"))
            .exitCode,
        0);
    const std::uint64_t allAtOnce = childrenPeakMemory();
    EXPECT_EQ(entries(QStringLiteral("eins")).size(), 8);
    // Waiting for memory must change the timing alone, not the result.
    EXPECT_EQ(
        bytesOf(path(QStringLiteral("eins/8.bmp"))), bytesOf(path(QStringLiteral("alle/8.bmp"))));
    // One at a time the program held under 90 MB here, eight at once five times as much.
    EXPECT_LT(2 * oneAtATime, allAtOnce);
}

// Each case is refused with status 1 and must leave the named file's bytes untouched. The checks
// on the input hold under --force too, and also when the output is a link leading to it.
TEST_F(CommandLineTest, AnExistingOutputStaysWithoutForceAndAnInputEvenWithForce)
{
    const QString input = picture(QStringLiteral("bild.bmp"));
    const QString ico = picture(QStringLiteral("bild2.ico"));
    const QByteArray inputBytes = bytesOf(input);
    const QString existing = write(QStringLiteral("alt.png"), "old bytes");
    // Another path to the same file: comparing the two names would not reveal that writing here
    // replaces the input.
    QFile::link(input, path(QStringLiteral("verweis.bmp")));
    struct Case {
        // `refused` is the output as the message names it, `kept` the file whose bytes are
        // compared afterwards. They differ for the link, where the message names the link but the
        // input is what must survive.
        const char* what;
        QStringList arguments;
        QString refused; // the output named in the message
        QString kept; // a file that must keep its bytes
        QByteArray bytes;
    };
    const Case cases[] = {
        { "existing output without --force", { "--apply", "sepia", "-o", existing, input },
            existing, existing, "old bytes" },
        { "the input as -o", { "--force", "--apply", "sepia", "-o", input, input }, input, input,
            inputBytes },
        { "a link to the input as -o",
            { "--force", "--apply", "sepia", "-o", path(QStringLiteral("verweis.bmp")), input },
            path(QStringLiteral("verweis.bmp")), input, inputBytes },
        // The ICO's result goes beside it as PNG; the BMP would land on itself.
        { "--out-dir onto the input's own folder",
            { "--force", "--out-dir", folder.path(), ico, input },
            QDir(folder.path()).filePath(QStringLiteral("bild.bmp")), input, inputBytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = runProgram(c.arguments);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.startsWith(
            QStringLiteral("farblabor: %1: wird nicht gespeichert: ").arg(c.refused)))
            << outcome.err.toStdString();
        EXPECT_EQ(bytesOf(c.kept), c.bytes);
    }
    // One refused output does not stop the others: the result of the ICO from the last case has
    // been written.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("bild2.png"))));

    const Outcome forced
        = runProgram({ "--force", "--sync", "--apply", "sepia", "-o", existing, input });
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    // The old content is gone and the file starts with the PNG signature, although the input is a
    // BMP: the extension of the output chose the kind.
    EXPECT_TRUE(bytesOf(existing).startsWith("\x89PNG"));
}

// Both results would be called "bild.bmp" in the output folder. The first input in the order of
// the arguments keeps the name, and the second is refused with a message that names the first.
TEST_F(CommandLineTest, TwoInputsOfTheSameNameDoNotShareAnOutput)
{
    const QString first = picture(QStringLiteral("a/bild.bmp"));
    // Another size than the first picture, so that the two results cannot have the same bytes.
    const QString second = picture(QStringLiteral("b/bild.bmp"), 3, 3);
    const Outcome outcome
        = runProgram({ "--apply", "graustufen", "--out-dir", path("aus"), first, second });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(
        outcome.err.contains(QStringLiteral("dorthin geht schon das Ergebnis von %1").arg(first)))
        << outcome.err.toStdString();
    // The first one's result, not overwritten by the second.
    ASSERT_EQ(runProgram({ "--apply", "graustufen", "-o", path("allein.bmp"), first }).exitCode, 0);
    EXPECT_EQ(bytesOf(path("aus/bild.bmp")), bytesOf(path("allein.bmp")));
}

// All three options answer on standard output with status 0 and need no input file.
TEST_F(CommandLineTest, ListsHelpsAndTellsItsVersion)
{
    const Outcome list = runProgram({ "--list" });
    EXPECT_EQ(list.exitCode, 0);
    QStringList expected;
    // One line for each operation, its id and caption separated by a tab, in the order of
    // operations(). An operation added there is expected here without a change to the test.
    for (const Operation& operation : operations())
        expected << QString::fromUtf8(operation.id) + '\t' + QString::fromUtf8(operation.caption);
    EXPECT_EQ(list.out, expected.join('\n') + '\n');
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("filter\tFilter anwenden\nlaplace\t")));

    const Outcome version = runProgram({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    // The version is a string macro that the preprocessor joins to the literals around it.
    EXPECT_EQ(version.out, QStringLiteral("farblabor " FARBLABOR_VERSION "\n"));

    const Outcome help = runProgram({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    // Looks for words and not for a layout, so the text may be rearranged but an option, a border
    // name or the section of examples may not vanish.
    for (const char* option :
        { "--apply", "--kernel", "--factor", "--border", "-o", "--out-dir", "--force", "--verbose",
            "--list", "--version", "spiegeln", "erweitern", "ignorieren", "HEIF und AVIF",
            "Beispiele:", "--arbeitsblatt", "--pixel", "--kanal", "--titel", "--ohne-loesungen" })
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(option))) << option;
    EXPECT_TRUE(help.err.isEmpty());
}

TEST_F(CommandLineTest, VerboseTellsWhereEachPictureWentAndHowLongEachPartTook)
{
    const QString input = picture(QStringLiteral("bild.jpg"), 8, 8);
    const Outcome outcome = runProgram(
        { "--verbose", "--apply", "prewitt", "--out-dir", path(QStringLiteral("aus")), input });
    EXPECT_EQ(outcome.exitCode, 0);
    // A dot does not match a line break, so with both ends anchored the output has to be this one
    // line. The times vary from run to run and are checked for their form alone.
    const QRegularExpression line(QStringLiteral(
        "^.*bild\\.jpg -> .*aus/bild\\.jpg: 8 × 8, lesen [0-9.]+ ms, Operationen [0-9.]+ ms, "
        "schreiben [0-9.]+ ms\n$"));
    EXPECT_TRUE(line.match(outcome.out).hasMatch()) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.err.isEmpty());
}

// A picture of scattered colours as Qt writes it in `format`.
QByteArray encoded(const char* format, int width = 48, int height = 32)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, scattered(x, y));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The encoder writes into memory through the buffer, and the caller can damage the bytes
    // before they become a file.
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A JPEG whose entropy-coded data holds an end marker halfway: libjpeg decodes the rest as grey
// and warns twice.
QByteArray jpegWithAMarkerInItsData()
{
    QByteArray bytes = encoded("JPEG");
    // FF DA opens the scan, after which the entropy-coded data follow. The length is given so that
    // the two bytes are taken as they are.
    const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    EXPECT_GT(scan, 0);
    // Halfway between the start of the scan and the end of the file: a scan at 600 in a file of
    // 2600 bytes would be hit at 1600. The headers before it stay intact, so the picture is still
    // recognised and its size is known.
    const qsizetype middle = (scan + bytes.size()) / 2;
    bytes[middle] = '\xFF';
    bytes[middle + 1] = '\xD9';
    return bytes;
}

// A TIFF whose last directory entry, the one of the highest tag, gets a tag no one defines:
// libtiff warns of it and reads on.
QByteArray tiffWithAnUnknownTag()
{
    QByteArray bytes = encoded("TIFF");
    // A TIFF begins with "II" when its numbers are little-endian and with "MM" when they are
    // big-endian; the rest of the function reads and writes accordingly.
    const bool little = bytes.startsWith("II");
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // Bytes 4 to 7 of the header hold the offset of the first directory.
    const quint32 directory
        = little ? qFromLittleEndian<quint32>(data + 4) : qFromBigEndian<quint32>(data + 4);
    // The directory opens with the number of its entries, two bytes wide.
    const quint16 entries = little ? qFromLittleEndian<quint16>(data + directory)
                                   : qFromBigEndian<quint16>(data + directory);
    EXPECT_GT(entries, 0);
    // Past the two bytes of the count, entries of 12 bytes follow, each beginning with its tag.
    // With 10 entries the last one starts 2 + 12 * 9 = 110 bytes into the directory. Entries are
    // sorted by tag, so raising the last one keeps the order.
    auto* last = reinterpret_cast<uchar*>(bytes.data()) + directory + 2 + 12 * (entries - 1);
    if (little)
        qToLittleEndian<quint16>(65000, last);
    else
        qToBigEndian<quint16>(65000, last);
    return bytes;
}

// Three damaged pictures that can still be decoded go through each way of reading: alone, alone
// with --verbose, as a worksheet, and all together with a good one. Damage of this kind is a
// warning, so the exit status stays 0 and a result is written.
TEST_F(CommandLineTest, APictureThatDecodesWithWarningsSaysSoOnceAndOnlyVerboseShowsTheLibrary)
{
    const QByteArray jpeg = encoded("JPEG");
    const struct {
        QString name;
        QByteArray bytes;
        QString libraryLine; // part of what the library writes
    } damaged[] = {
        { "abgeschnitten.jpg", jpeg.left(jpeg.size() * 2 / 3), "Corrupt JPEG data" },
        { "marke.jpg", jpegWithAMarkerInItsData(), "Corrupt JPEG data" },
        { "etikett.tif", tiffWithAnUnknownTag(), "TIFFReadDirectory: Warning" },
    };
    // The program's own line, expected in place of whatever the library wrote.
    const auto ownLine = [](const QString& file) {
        return QStringLiteral(
            "farblabor: %1: Warnung: gelesen, aber mit Warnungen der Bibliothek (--verbose "
            "zeigt sie)")
            .arg(file);
    };
    const QString good = picture(QStringLiteral("gut.jpg"), 9, 7);
    QStringList inputs { good };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name.toStdString());
        const QString input = write(d.name, d.bytes);
        inputs << input;
        const QString output = path(QStringLiteral("aus-") + d.name + QStringLiteral(".png"));
        const Outcome quiet = runProgram({ "--apply", "gauss", "-o", output, input });
        EXPECT_EQ(quiet.exitCode, 0);
        // The whole error output must be this one line, even for the JPEG that makes its library
        // warn twice.
        EXPECT_EQ(quiet.err.toStdString(), (ownLine(input) + '\n').toStdString());
        EXPECT_TRUE(QFileInfo(output).size() > 0);

        // --force is needed because the run before has already written this output.
        const Outcome verbose
            = runProgram({ "--verbose", "--apply", "gauss", "-o", output, "--force", input });
        EXPECT_EQ(verbose.exitCode, 0);
        EXPECT_TRUE(verbose.err.contains(d.libraryLine)) << verbose.err.toStdString();
        // Under --verbose the library's lines are shown themselves, and the hint that points to
        // --verbose is left out.
        EXPECT_FALSE(verbose.err.contains(QStringLiteral("farblabor:")))
            << verbose.err.toStdString();

        // The worksheet reads its picture the same way.
        const Outcome worksheet = runProgram({ "--arbeitsblatt",
            path(QStringLiteral("blatt-") + d.name + QStringLiteral(".pdf")), input });
        EXPECT_EQ(worksheet.exitCode, 0);
        EXPECT_EQ(worksheet.err.toStdString(), (ownLine(input) + '\n').toStdString());
    }

    // Read on several cores at once, each damaged picture has its line and the good one none.
    const Outcome together = runProgram(
        QStringList { "--jobs", "4", "--out-dir", path(QStringLiteral("alle")) } + inputs);
    EXPECT_EQ(together.exitCode, 0);
    // Sorted on both sides, because four jobs may report in any order. The good picture adds no
    // line to the expected ones.
    QStringList lines = together.err.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    QStringList expected;
    for (const auto& d : damaged)
        expected << ownLine(path(d.name));
    expected.sort();
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(CommandLineTest, AWorksheetOfThePictureAfterTheOperationsWithProposedOrGivenPixels)
{
    // The checks read the text of the finished PDF, so the test is skipped where the tool for that
    // is not installed.
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    const QString input = picture(QStringLiteral("bild.bmp"), 7, 5);
    const QString blatt = path(QStringLiteral("blatt.pdf"));
    // What the filter after the operations reads and the settings it uses, as the window's model
    // has them with the automatic reset off.
    const auto worksheetOf = [&](const QStringList& operations, const FilterSettings& given) {
        // Repeats the program's steps in the test itself. The settings are given before the
        // operations run, so a preset can replace kernel and factor while the border option
        // remains as given.
        Model model(0, 0);
        model.setAutoReset(false);
        model.setFilterSettings(given);
        model.load(loadPictureFile(input));
        for (const QString& id : operations)
            model.apply(*findOperation(id.toStdString()));
        // The pair holds copies, which it must, since the model ends with this function.
        return std::pair { model.view(), model.filterSettings() };
    };
    const auto lupeLines = [](const TBitmap& before, const FilterSettings& s, QPoint p, int line) {
        const QStringList lines = QString::fromStdString(
            filterText(explainFilter(before, p.x(), p.y(), s.kernel, s.factor, s.border), s.kernel,
                s.factor, s.border))
                                      .split('\n');
        return (lines[0] + ' ' + lines[line]).simplified();
    };

    // Three proposed pixels on the picture after grayscale and a blur, blurred again; the
    // preset's kernel and factor with the border option given.
    Outcome outcome = runProgram({ "--arbeitsblatt", blatt, "--apply", "graustufen", "--apply",
        "gauss", "--border", "erweitern", "--kanal", "Blau", input });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
    FilterSettings erweitern;
    // Kernel and factor keep their defaults here; the preset sets them.
    erweitern.border = BorderOption::Erweitern;
    const auto [blurred, gauss] = worksheetOf({ "graustufen", "gauss" }, erweitern);
    QString text = test::pdfText(blatt);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Arbeitsblatt: Gauß-Weichzeichnung")));
    // Tasks and solutions; with --ohne-loesungen the run further down has a single page.
    EXPECT_EQ(test::pageCount(text), 2);
    // Proposed from the picture after the operations, not from the input, since the worksheet's
    // filter reads that one.
    const std::vector<TPoint> proposed = proposePixels(blurred, Channel::Blau);
    ASSERT_EQ(proposed.size(), 3U);
    for (const TPoint p : proposed)
        EXPECT_TRUE(text.simplified().contains(lupeLines(blurred, gauss, QPoint(p.x, p.y), 3)))
            << p.x << ", " << p.y;

    // Nothing is overwritten without --force.
    const QByteArray first = bytesOf(blatt);
    // Shared by the next three runs, two refused and one carried out, so that they differ only in
    // --force and the output.
    const QStringList given { "--pixel", "6,4", "--pixel", "0,0", "--titel", "Ränder",
        "--ohne-loesungen", "--kernel", "1,2,-3,0,5,-1,4,0,-2", "--factor", "3", "--border",
        "spiegeln", "--kanal", "gruen", input };
    outcome = runProgram(QStringList { "--arbeitsblatt", blatt } + given);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral(
        "farblabor: %1: wird nicht gespeichert: die Datei gibt es schon; --force ersetzt sie\n")
                                         .arg(blatt)))
        << outcome.err.toStdString();
    EXPECT_EQ(bytesOf(blatt), first);
    const QByteArray inputBytes = bytesOf(input);
    // Here the output is the input picture itself, which --force does not release.
    outcome = runProgram(QStringList { "--force", "--arbeitsblatt", input } + given);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("eine EINGABE wird nie überschrieben")));
    EXPECT_EQ(bytesOf(input), inputBytes);

    // The pixels given, in their order, on one page without solutions.
    outcome = runProgram(QStringList { "--force", "--arbeitsblatt", blatt } + given);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    text = test::pdfText(blatt);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ränder")));
    EXPECT_EQ(test::pageCount(text), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("Lösungen")));
    // No operation is applied this time, so the filter reads the picture as loaded, with the
    // kernel, factor and border option of the arguments above.
    const auto [original, typed] = worksheetOf(
        {}, FilterSettings { { 1, 2, -3, 0, 5, -1, 4, 0, -2 }, 3, BorderOption::Spiegeln });
    // Task 1 is the pixel given first, although (6, 4) comes after (0, 0) in reading order. In the
    // 7 x 5 picture both are corners, so the border option supplies five of the nine values for
    // each.
    for (const auto& [number, p] :
        { std::pair { 1, QPoint(6, 4) }, std::pair { 2, QPoint(0, 0) } }) {
        const FilterExplanation e
            = explainFilter(original, p.x(), p.y(), typed.kernel, typed.factor, typed.border);
        QStringList values;
        // Channel 1 is green, as --kanal asks. The nine values are those the filter reads, with
        // the cells beyond the edge already filled in.
        for (const std::uint8_t v : e.channels[1].values)
            values << QString::number(v);
        EXPECT_EQ(
            test::taskCells(text,
                QStringLiteral("Aufgabe %1: Pixel (%2, %3)").arg(number).arg(p.x()).arg(p.y()))
                .entries.join(' ')
                .toStdString(),
            values.join(' ').toStdString());
    }
}

} // namespace

// Compares the printed task with explainFilter(), so the numbers are not written down twice. Four
// runs follow each other: a given pixel with its solution, the first task of a set, a task on the
// median, and a pixel outside the picture.
TEST_F(CommandLineTest, ATaskAsTextWithItsSolutionInTheLupesLines)
{
    const QString input = picture(QStringLiteral("bild.bmp"), 7, 5);
    Model model(0, 0);
    model.load(loadPictureFile(input));
    // Refers to the model's view, so the model must stay alive and unchanged while the
    // explanations are computed.
    const TBitmap& before = model.view();
    const FilterSettings settings { { 1, 2, -3, 0, 5, -1, 4, 0, -2 }, 3, BorderOption::Spiegeln };

    // At a pixel of the left edge: its values with where the border cells come from, and the
    // solution as the Lupe writes the header and the channel's line.
    Outcome outcome = runProgram({ "--aufgabe", "--pixel", "0,2", "--kanal", "gruen", "--kernel",
        "1,2,-3,0,5,-1,4,0,-2", "--factor", "3", "--border", "spiegeln", "--mit-loesung", input });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
    const QStringList lupe = QString::fromStdString(
        filterText(explainFilter(before, 0, 2, settings.kernel, settings.factor, settings.border),
            settings.kernel, settings.factor, settings.border))
                                 .split('\n');
    EXPECT_TRUE(outcome.out.startsWith(
        QStringLiteral("Pixel (0, 2) – am linken Rand – Kanal Grün\nFilter: Matrix 1 2 -3 / 0 5 "
                       "-1 / 4 0 -2 – Faktor 3 – Rand: Spiegeln\nGrünwerte um das Pixel:\n")))
        << outcome.out.toStdString();
    // In a picture 7 pixels wide, the column left of x = 0 is read from x = 6 in the same row:
    // this border option takes the value from the opposite edge.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("  links aus (6, 2)\n")));
    EXPECT_TRUE(outcome.out.endsWith(
        QStringLiteral("\nLösung:\n") + lupe[0] + QLatin1Char('\n') + lupe[2] + QLatin1Char('\n')))
        << outcome.out.toStdString();
    // Each of the nine values as the filter reads it.
    const FilterExplanation e
        = explainFilter(before, 0, 2, settings.kernel, settings.factor, settings.border);
    // Three lines come first, for the pixel, the filter and the heading of the values; the next
    // three hold the rows of the neighbourhood.
    const QStringList rows = outcome.out.split('\n').mid(3, 3);
    for (std::size_t i = 0; i < 9; ++i) {
        const QStringList cells
            = rows[static_cast<qsizetype>(i / 3)].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Value i stands in row i / 3 and column i % 3, so i = 5 is the last cell of the middle
        // row. A star in a cell is removed before the conversion, since toInt() would give 0 for a
        // text that contains one.
        EXPECT_EQ(QString(cells[static_cast<qsizetype>(i % 3)]).remove(QLatin1Char('*')).toInt(),
            e.channels[1].values[i])
            << i;
    }

    // The first task of a set: its place and channel as the window draws them; no solution
    // without --mit-loesung.
    outcome = runProgram({ "--aufgabe", "--aufgabensatz", "5", input });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // The picture's width and height, the set 5 and the index 0 for its first task. The place
    // follows from these numbers, so the program must arrive at the same pixel and channel.
    const AufgabenOrt ort = aufgabenOrt(7, 5, 5, 0);
    EXPECT_TRUE(outcome.out.startsWith(
        QStringLiteral("Pixel (%1, %2) – im Inneren – Kanal %3\n")
            .arg(ort.pixel.x)
            .arg(ort.pixel.y)
            .arg(QString::fromUtf8(kChannelNames[static_cast<std::size_t>(ort.channel)]))))
        << outcome.out.toStdString();
    EXPECT_FALSE(outcome.out.contains(QStringLiteral("Lösung")));

    // The median's task, as the window poses it: its solution is the median's own line.
    outcome = runProgram({ "--aufgabe", "--verfahren", "median", "--pixel", "3,0", "--border",
        "erweitern", "--mit-loesung", input });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    const Operation& median = *findOperation("median");
    // The settings carry the border option for the median; the kernel is left at zeros and the
    // factor at 1.
    const OperationExplanation m = median.explain(
        before, 3, 0, { ParameterValue { FilterSettings { {}, 1, BorderOption::Erweitern } } });
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Pixel (3, 0) – am oberen Rand – Kanal Rot\n")))
        << outcome.out.toStdString();
    // The first formula belongs to red, the channel that the header names when --kanal is not
    // given.
    EXPECT_TRUE(outcome.out.contains(QString::fromStdString(m.formulas[0])))
        << outcome.out.toStdString();

    // A pixel outside the picture is a wrong use.
    outcome = runProgram({ "--aufgabe", "--pixel", "7,0", input });
    // Column 7 is the first one outside a picture 7 pixels wide. It is reported as a wrong use,
    // with status 2 and the usage text, and no part of a task is printed.
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.startsWith(
        QStringLiteral("farblabor: Pixel 7,0 liegt außerhalb der Abbildung (7 × 5)\nAufruf:")))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty());
}
