// The work kept when the program ends and brought back by "Letzte Sitzung wiederherstellen", and
// the name proposed for saving as the shown state changes.

#include "app/filecommands.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <sys/mount.h>

// Runs the program's window through its end and a new start and compares what was shown before
// with what comes back. The helpers press Esc and start a second window, collect the grid's texts
// for comparison, and read or overwrite single numbers in the bytes of a kept session. Pictures,
// entries and expected texts have to be taken before a restart, since the new window starts with
// the built-in photograph. What the program reports gathers in `messages`, which the tests compare
// with the exact texts expected.
class SessionTest : public WindowTest {
protected:
    // Reads four bytes, least significant first, by starting at the highest: 80 02 00 00 (hex)
    // gives 0x280 = 640. The cast keeps a byte of 0x80 or more from being sign-extended into the
    // higher bits. `at + 3` must lie within the array.
    static std::uint32_t u32At(const QByteArray& bytes, int at)
    {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return value;
    }
    // The counterpart of u32At. The array is taken by value, so the caller's stays whole for the
    // next case.
    static QByteArray withU32(QByteArray bytes, int at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    }
    // Ends the program as the user does with Esc, then starts it again.
    void escAndRestart()
    {
        window->SG1->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_Escape);
        // A failed ASSERT here leaves only this helper: no new window is started, but the calling
        // test goes on.
        ASSERT_FALSE(window->isVisible());
        startWindow();
    }
    QStringList gridTexts() const
    {
        QStringList texts;
        // The first index runs fastest: i = 5 asks for cell(2, 1). The text of Edit1 follows as
        // the tenth entry.
        for (int i = 0; i < 9; ++i)
            texts << window->SG1->cell(i % 3, i / 3);
        return texts << window->Edit1->text();
    }
};

TEST_F(SessionTest, EscKeepsTheWorkAndTheNextRunBringsItBackAsOneStep)
{
    // The largest values are 180, 160 and 124, so no channel overflows, and no two pixels are
    // alike: a shifted or mirrored picture would be noticed.
    load(writePicture(QStringLiteral("klein.bmp"), 7, 5,
        [](int x, int y) { return qRgb(30 * x, 40 * y, 100 + x * y); }));
    click(window->CB1); // the automatic reset off
    setKernel({ "1", "2", "1", "0", "0", "0", "-1", "-2", "-1" }, "4");
    window->filterPanel().setBorderOption(0);
    click(window->D2);
    click(window->S3);
    const QImage shown = imageOf(view());
    const QImage saved = imageOf(window->savedPicture());
    const ViewPlace place = window->model().place();
    const QStringList grid = gridTexts();

    escAndRestart();
    // The program starts with the built-in photograph, the kept work one step away.
    EXPECT_TRUE(window->model().sourceName().empty());
    ASSERT_TRUE(window->restoreSessionItem->isEnabled());
    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(imageOf(view()) == shown);
    EXPECT_TRUE(imageOf(window->savedPicture()) == saved);
    EXPECT_EQ(window->model().place(), place);
    EXPECT_EQ(gridTexts(), grid);
    EXPECT_EQ(window->filterPanel().borderOption(), 0);
    EXPECT_FALSE(window->CB1->isChecked());
    EXPECT_EQ(window->model().undoName(), "Sitzung wiederherstellen");
    // "Zurücksetzen" gives the kept sicherung.
    click(window->D3);
    EXPECT_TRUE(imageOf(view()) == saved);

    // The first undo takes back the click on D3, the second the whole restoring.
    window->model().undo();
    window->model().undo();
    EXPECT_TRUE(imageOf(view()) == imageOf(window->savedPicture()));
    EXPECT_TRUE(window->model().sourceName().empty());
    EXPECT_EQ(window->savedPicture().width(), 640); // the built-in photograph
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

TEST_F(SessionTest, TheUnchangedStartIsNotKeptAndADamagedFileIsRefused)
{
    const QString path = FileCommands::sessionPath();
    // A file left from before would make the check after Esc meaningless.
    QFile::remove(path);
    escAndRestart();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(window->restoreSessionItem->isEnabled());

    // A kept file cut short, or one that is no session at all.
    click(window->D5);
    escAndRestart();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    file.close();
    struct Case {
        const char* what;
        QByteArray bytes;
        QString reason;
    };
    // Each case spoils one property of the whole file. "GIF89a" replaces just as many bytes, so
    // the length stays right; 0x80000000 read as a signed number is -2147483648. The place's other
    // coordinate is read from the file, as the message names it too.
    const Case cases[] = {
        { "cut short", whole.left(whole.size() / 2), QStringLiteral("the file is cut short") },
        { "no session", QByteArray("GIF89a") + whole.mid(6),
            QStringLiteral("the file is no session") },
        { "longer", whole + "x", QStringLiteral("the file is longer than its pictures") },
        // The built-in photograph has no name, so sicherung's width stands at 76, the place's
        // left edge at 56.
        { "sicherung of 0 pixels", withU32(whole, 76, 0),
            QStringLiteral("sicherung has no pixels") },
        { "a place far off", withU32(whole, 56, 0x80000000u),
            QStringLiteral("the view's place (-2147483648, %1) lies where the view panel never "
                           "puts it")
                .arg(static_cast<std::int32_t>(u32At(whole, 60))) },
    };
    const QImage before = imageOf(view());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without Truncate the "x" of the longer case would remain behind the next one, which is a
        // byte shorter.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closing writes out what is still buffered before the program reads the file.
        file.close();
        messages.clear();
        window->restoreSessionItem->trigger();
        EXPECT_EQ(messages,
            QStringList { QStringLiteral("Cannot read session %1: %2.").arg(path, c.reason) });
        // A refused file changes nothing: the view stays and no step to undo appears.
        EXPECT_TRUE(imageOf(view()) == before);
        EXPECT_FALSE(window->model().canUndo());
    }
}

TEST_F(SessionTest, TheNameProposedForSavingFollowsTheShownState)
{
    QStringList proposed;
    // Notes the proposed name and answers with an empty optional, so no path is chosen.
    setSaveDialogFunction([&](QWidget*, const TSavePictureDialog& dialog) {
        proposed << dialog.fileName();
        return std::optional<SaveDialogAnswer>();
    });
    load(writePicture(
        QStringLiteral("klein20.bmp"), 20, 20, [](int x, int) { return qRgb(x, 0, 0); }));
    load(writePicture(
        QStringLiteral("zweites.bmp"), 3, 3, [](int, int y) { return qRgb(0, y, 0); }));
    // The states in turn: the second file, the first after one undo, the built-in picture after
    // two, and the first again after redo. The loaded files' ending .bmp becomes .png.
    window->saveAsItem->trigger();
    window->model().undo();
    window->saveAsItem->trigger();
    window->model().undo();
    window->saveAsItem->trigger();
    window->model().redo();
    window->saveAsItem->trigger();
    // The built-in picture has no folder: the one of the file loaded last stays.
    EXPECT_EQ(proposed,
        QStringList({ files.filePath(QStringLiteral("zweites.png")),
            files.filePath(QStringLiteral("klein20.png")),
            files.filePath(QStringLiteral("astronaut.png")),
            files.filePath(QStringLiteral("klein20.png")) }));
}

TEST_F(SessionTest, ASessionThatCannotBeKeptSaysWhyAndTheProgramStillEnds)
{
    // A home on a read-only disk: the data folder cannot be made.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(data)));
    // Mounting needs rights an ordinary process often lacks, hence the skip. It returns before
    // `unmount` exists, so nothing is unmounted that was never mounted.
    if (::mount("farblabor-test", data.constData(), "tmpfs", MS_RDONLY, "size=16k") != 0)
        GTEST_SKIP() << "this process may not mount a file system";
    // The destructor also runs when a later ASSERT leaves the test. MNT_DETACH takes the folder
    // out of the tree even if something still uses it.
    struct Unmount {
        QByteArray folder;
        ~Unmount() { ::umount2(folder.constData(), MNT_DETACH); }
    } unmount { data };
    click(window->D5);
    window->SG1->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("Cannot keep session %1: Read-only file system.")
                          .arg(FileCommands::sessionPath()) });
}
