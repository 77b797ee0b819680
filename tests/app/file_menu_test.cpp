// The "Datei" menu beyond loading: saving, the recent files, and opening a picture from the
// command line or by dropping it on the window.

#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

namespace {

// Drives the window's file actions through key presses, menu items, synthetic drag events and
// command line arguments, then checks the view, the history, the files on disk and the collected
// messages. Save dialogs don't open for a user: a test puts the answer into saveAnswer before it
// triggers the action, and an empty answer stands for cancelling. A test that expects no change
// takes a snapshot with work() just before the action and hands it to expectUnchanged() before
// anything else touches the model. Pictures are written into the temporary folder behind files, so
// their names and contents are known exactly.
const QString kSaveDialog = QStringLiteral("Abbildung speichern|Bitmaps (*.bmp)|*.bmp|"
                                           "PNG-Bilder (*.png)|*.png|"
                                           "JPEG-Bilder (*.jpg *.jpeg)|*.jpg;*.jpeg");

// Everything saving must leave as it was: the view, sicherung and the history.
struct Work {
    TBitmap view;
    TBitmap sicherung;
    std::size_t steps;
    std::string undoName;
};

} // namespace

class FileMenuTest : public WindowTest {
protected:
    Work work() const
    {
        const Model& model = window->model();
        return { model.view(), model.sicherung(), model.history().steps(), model.undoName() };
    }
    void expectUnchanged(const Work& before) const
    {
        const Work now = work();
        // Equal pixels would not be enough here. The snapshot's copies share their pixel storage
        // with the model's bitmaps, so this also fails when a picture was rebuilt with the same
        // content.
        EXPECT_TRUE(now.view.sharesPixelsWith(before.view));
        EXPECT_TRUE(now.sicherung.sharesPixelsWith(before.sicherung));
        // The count alone would miss a step that replaced another one; the name of the step to
        // undo is compared as well for that case.
        EXPECT_EQ(now.steps, before.steps);
        EXPECT_EQ(now.undoName, before.undoName);
    }
    // The captions of "Zuletzt geöffnet" without its separator.
    QStringList recentItems() const
    {
        // "&Liste leeren" is counted among the captions, so a list with two files gives three
        // strings and an empty one still gives one.
        QStringList captions;
        for (const QAction* item : window->recentMenu->actions()) {
            if (!item->isSeparator())
                captions << item->text();
        }
        return captions;
    }
    // The index is zero-based and counts the separator too, so it agrees with recentItems() only
    // for the files listed ahead of it: recentItem(1) is the item captioned "&2 ...".
    QAction* recentItem(int index) const { return window->recentMenu->actions().at(index); }
    // The view as a picture, for comparing it with one loaded from a file.
    QImage shownView() { return imageOf(view()); }
};

TEST_F(FileMenuTest, SaveAsWritesTheViewSoThatLoadingItGivesItBackExactly)
{
    struct Case {
        const char* what;
        QAbstractButton* operation; // turns the view to 24 or 32 bits
        QString answer;
        // Zero-based position in the filter list of kSaveDialog: 0 is BMP, 1 is PNG, 2 is JPEG.
        int filter;
        // The file name that must result from answer and filter. "sepia" with filter 0 becomes
        // "sepia.bmp"; "GRAU.PNG" keeps its name although filter 0 is BMP, because a known
        // extension wins over the filter, in upper case too; "grau.v2" with filter 1 becomes
        // "grau.v2.png".
        QString saved;
    };
    // JPEG has no row because its lossy compression would not give back the exact pixels that the
    // last comparison demands.
    const Case cases[] = {
        { "24-bit view as BMP", window->D9, QStringLiteral("sepia"), 0,
            QStringLiteral("sepia.bmp") },
        { "32-bit view as BMP", window->D5, QStringLiteral("invertiert"), 0,
            QStringLiteral("invertiert.bmp") },
        { "32-bit view as PNG", window->D5, QStringLiteral("invertiert"), 1,
            QStringLiteral("invertiert.png") },
        { "24-bit view as PNG, upper case", window->D4, QStringLiteral("GRAU.PNG"), 0,
            QStringLiteral("GRAU.PNG") },
        { "an unknown extension gets the filter's", window->D4, QStringLiteral("grau.v2"), 1,
            QStringLiteral("grau.v2.png") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(c.operation);
        // Taken after the click, since the operation itself changes the view and adds a step. Only
        // the saving lies between this snapshot and its check.
        const Work before = work();
        const QImage expected = shownView();
        // Emptied each round so that the check below can demand exactly one dialog for this key
        // press.
        saveDialogs.clear();
        saveAnswer = SaveDialogAnswer { files.filePath(c.answer), c.filter };
        press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);

        EXPECT_EQ(saveDialogs, QStringList { kSaveDialog });
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        expectUnchanged(before);
        // Loading replaces the view and adds to the history, so it has to come after
        // expectUnchanged(). From here on the view shows what the file holds and no longer what
        // was saved from memory.
        load(files.filePath(c.saved));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        EXPECT_EQ(shownView(), expected);
    }
}

TEST_F(FileMenuTest, CtrlSAsksTheFirstTimeThenSavesToThatFileUntilAnotherPictureIsLoaded)
{
    const QString first = files.filePath(QStringLiteral("ergebnis.png"));
    saveAnswer = SaveDialogAnswer { first, 1 };
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveDialogs.size(), 1);
    // QImage's comparison also fails on different formats, and a PNG may be read in another one
    // than the view's picture has, hence the conversion to RGB32.
    EXPECT_EQ(QImage(first).convertToFormat(QImage::Format_RGB32), shownView());

    // Without a question, over the same file.
    click(window->D5);
    const QImage inverted = shownView();
    window->saveItem->trigger();
    // Still the one dialog from the first Ctrl+S: the second save went to the remembered file.
    EXPECT_EQ(saveDialogs.size(), 1);
    EXPECT_EQ(QImage(first).convertToFormat(QImage::Format_RGB32), inverted);

    // A loaded picture is another one: it is not put over the first one's file.
    load(writePicture(QStringLiteral("neu.bmp"), 3, 2, codedColour));
    saveAnswer = SaveDialogAnswer { files.filePath(QStringLiteral("neu.png")), 1 };
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveDialogs.size(), 2);
    // The first file must still hold the inverted picture, which shows that saving the newly
    // loaded one left it alone.
    EXPECT_EQ(QImage(first).convertToFormat(QImage::Format_RGB32), inverted);
    EXPECT_EQ(QImage(files.filePath(QStringLiteral("neu.png"))).pixel(2, 1), codedColour(2, 1));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

TEST_F(FileMenuTest, TheSaveDialogProposesPngAndANameThatSaysWhatWasDoneThenTheLastChoices)
{
    QStringList proposed;
    // Records what each dialog would propose and returns whatever saveAnswer holds at that moment.
    // The test steers the outcome by changing saveAnswer between the triggers.
    setSaveDialogFunction([&](QWidget*, const TSavePictureDialog& dialog) {
        proposed << dialog.fileName() + QLatin1Char('|') + QString::number(dialog.filterIndex());
        return saveAnswer;
    });
    load(writePicture(QStringLiteral("urlaub.foto.bmp"), 2, 2, codedColour));
    // The first two dialogs are cancelled, so their proposals must come from the picture and its
    // steps alone and not from an earlier choice.
    saveAnswer.reset();
    window->saveAsItem->trigger();
    // Without "Autozurücksetzen" each press works on the view before it, and the name says so.
    window->CB1->setChecked(false);
    choosePreset(1); // Hipass-Verfahren
    click(window->S1);
    window->saveAsItem->trigger();
    // Another folder and JPEG chosen: both are proposed from now on.
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("aus")));
    saveAnswer = SaveDialogAnswer { files.filePath(QStringLiteral("aus/ergebnis")), 2 };
    window->saveAsItem->trigger();
    // D3 puts the view back to the saved picture, so the suffixes of the operations disappear from
    // the next proposal while the folder and the JPEG filter chosen before remain.
    click(window->D3);
    window->saveAsItem->trigger();
    // Only the last extension is exchanged: "urlaub.foto.bmp" gives "urlaub.foto.png". The third
    // proposal equals the second because a dialog makes its proposal before its answer is known;
    // the choice of "aus" and filter 2 shows up in the fourth.
    EXPECT_EQ(proposed,
        QStringList({ files.filePath(QStringLiteral("urlaub.foto.png|1")),
            files.filePath(QStringLiteral("urlaub.foto-hipass-spiegeln-horizontal.png|1")),
            files.filePath(QStringLiteral("urlaub.foto-hipass-spiegeln-horizontal.png|1")),
            files.filePath(QStringLiteral("aus/urlaub.foto.jpg|2")) }));
    EXPECT_TRUE(QFile::exists(files.filePath(QStringLiteral("aus/ergebnis.jpg"))));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

TEST_F(FileMenuTest, MitgeliefertesFotoLoadsTheBuiltInPhotographAsAStepThatUndoTakesBack)
{
    // The window starts with the built-in photograph, so the picture and its place must be
    // captured before the load below replaces them.
    const QImage photograph = shownView();
    const ViewPlace photographPlace = window->model().place();
    const QString loaded = writePicture(QStringLiteral("a.bmp"), 3, 2, codedColour);
    load(loaded);
    click(window->D5);
    const QImage inverted = shownView();
    const QString saved = files.filePath(QStringLiteral("a-invertieren.png"));
    saveAnswer = SaveDialogAnswer { saved, 1 };
    window->saveItem->trigger();
    // Read after the save, so that the list already has everything the loading and saving put
    // there and the comparison below isolates the built-in picture.
    const QStringList recent = recentItems();

    window->builtInItem->trigger();
    EXPECT_EQ(shownView(), photograph);
    EXPECT_EQ(window->model().place(), photographPlace);
    EXPECT_EQ(window->undoItem->text(), QStringLiteral("&Rückgängig: Abbildung laden"));
    // No file of its own: not among the recent files, and saving asks, proposing its name.
    EXPECT_EQ(recentItems(), recent);
    QStringList proposed;
    setSaveDialogFunction([&](QWidget*, const TSavePictureDialog& dialog) {
        proposed << dialog.fileName();
        // An empty answer cancels the dialog; only the proposed name matters here.
        return std::optional<SaveDialogAnswer>();
    });
    window->saveItem->trigger();
    EXPECT_EQ(proposed, QStringList { files.filePath(QStringLiteral("astronaut.png")) });
    // The file saved earlier is not overwritten by the save that follows the built-in picture.
    EXPECT_EQ(QImage(saved).convertToFormat(QImage::Format_RGB32), inverted);

    window->undoItem->trigger();
    EXPECT_EQ(shownView(), inverted);
    // Undo restores the source name along with the pixels, and it is the loaded file's name, not
    // the one the view was saved to.
    EXPECT_EQ(window->model().sourceName(), loaded.toStdString());
    window->redoItem->trigger();
    EXPECT_EQ(shownView(), photograph);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

TEST_F(FileMenuTest, CancelledOrFailedSaveChangesNothingAndTheFailureIsShown)
{
    const Work before = work();
    saveAnswer.reset();
    window->saveAsItem->trigger();
    EXPECT_EQ(saveDialogs.size(), 1);
    EXPECT_TRUE(messages.isEmpty());
    // This test has written no picture of its own, so anything in the folder would come from the
    // cancelled save.
    EXPECT_TRUE(QDir(files.path()).isEmpty());

    // The folder "fehlt" is never created, so the file cannot be opened for writing.
    const QString missing = files.filePath(QStringLiteral("fehlt/bild.png"));
    saveAnswer = SaveDialogAnswer { missing, 1 };
    window->saveAsItem->trigger();
    EXPECT_EQ(messages,
        QStringList {
            QStringLiteral("Cannot save picture %1: No such file or directory.").arg(missing) });
    expectUnchanged(before);
    EXPECT_TRUE(QDir(files.path()).isEmpty());
    // A failed save is no file to save to without asking.
    window->saveItem->trigger();
    // One dialog was cancelled, one led to the failed save, and the third appears because plain
    // saving found no file to go to.
    EXPECT_EQ(saveDialogs.size(), 3);
    EXPECT_EQ(recentItems(), QStringList { QStringLiteral("&Liste leeren") });
}

TEST_F(FileMenuTest, RecentFilesFollowLoadsAndSavesAndAreKeptAcrossARestart)
{
    const QString a = writePicture(QStringLiteral("a.bmp"), 3, 2, codedColour);
    const QString b = files.filePath(QStringLiteral("b & c.png"));
    EXPECT_FALSE(window->recentMenu->menuAction()->isEnabled());
    load(a);
    click(window->D5);
    saveAnswer = SaveDialogAnswer { b, 1 };
    window->saveAsItem->trigger();
    // The newest file comes first. Qt menus read a single ampersand as the mark of a shortcut
    // letter, so the one in "b & c.png" has to appear doubled in the caption.
    const QStringList expected { QStringLiteral("&1 ")
            + files.filePath(QStringLiteral("b && c.png")),
        QStringLiteral("&2 ") + a, QStringLiteral("&Liste leeren") };
    EXPECT_EQ(recentItems(), expected);
    EXPECT_TRUE(window->recentMenu->menuAction()->isEnabled());

    startWindow();
    EXPECT_EQ(recentItems(), expected);
    // An item loads its picture as "Abbildung laden" does and moves up.
    recentItem(1)->trigger();
    EXPECT_EQ(shownView().size(), QSize(3, 2));
    EXPECT_EQ(shownView().pixel(2, 1), codedColour(2, 1));
    EXPECT_EQ(window->model().undoName(), "Abbildung laden");
    // With a.bmp moved to the front, b is now second; the recentItem(1) further down relies on
    // this order.
    EXPECT_EQ(recentItems().first(), QStringLiteral("&1 ") + a);

    // One that has gone since is taken off with the loading message.
    ASSERT_TRUE(QFile::remove(b));
    // Taken after the successful load above, so it covers just the failing one.
    const Work before = work();
    recentItem(1)->trigger();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Cannot open file %1.").arg(b) });
    EXPECT_EQ(
        recentItems(), QStringList({ QStringLiteral("&1 ") + a, QStringLiteral("&Liste leeren") }));
    expectUnchanged(before);

    window->clearRecentItem->trigger();
    EXPECT_EQ(recentItems(), QStringList { QStringLiteral("&Liste leeren") });
    EXPECT_FALSE(window->recentMenu->menuAction()->isEnabled());
    // Another start shows that the emptied list was stored too, and not only taken off the menu.
    startWindow();
    EXPECT_EQ(recentItems(), QStringList { QStringLiteral("&Liste leeren") });
}

TEST_F(FileMenuTest, RecentFilesKeepTheEightNewest)
{
    QStringList names;
    for (int i = 1; i <= 9; ++i)
        names << writePicture(QStringLiteral("p%1.bmp").arg(i), 1, 1, codedColour);
    for (const QString& name : names)
        load(name);
    const QStringList items = recentItems();
    ASSERT_EQ(items.size(), 9); // eight and "Liste leeren"
    // With p1 to p9 loaded in order, p9 (names[8]) is first and p2 (names[1]) is eighth; p1 has
    // dropped out.
    EXPECT_EQ(items.first(), QStringLiteral("&1 ") + names[8]);
    EXPECT_EQ(items[7], QStringLiteral("&8 ") + names[1]);
}

TEST_F(FileMenuTest, ADroppedLocalFileLoadsAndAnythingElseIsRefused)
{
    const QString first = writePicture(QStringLiteral("erstes.bmp"), 4, 3, codedColour);
    const QString second = writePicture(QStringLiteral("zweites.bmp"), 2, 2, codedColour);
    // Whether the window takes a drag of these URLs over a control, as the drop cursor shows.
    const auto accepts = [](QWidget* control, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared by hand before sending, so that an accepted event can only be the work of a
        // handler.
        enter.setAccepted(false);
        QApplication::sendEvent(control, &enter);
        QDragMoveEvent move(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(false);
        QApplication::sendEvent(control, &move);
        return enter.isAccepted() && move.isAccepted();
    };
    const QUrl local = QUrl::fromLocalFile(first);
    const QUrl remote(QStringLiteral("https://example.org/bild.png"));
    // The panel, a grid cell and the factor field. Line edits handle dropped text themselves, so
    // they need checking apart from the panel.
    const QList<QWidget*> controls { window->P2, window->SG1->editor(1, 1), window->Edit1 };
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(accepts(control, { local }));
        EXPECT_TRUE(accepts(control, { local, remote }));
        // The first URL decides: a local file followed by a remote address is taken, the reverse
        // order is refused.
        EXPECT_FALSE(accepts(control, { remote, local }));
    }

    // Several files: the first is loaded, once the drop is over.
    QMimeData data;
    data.setUrls({ local, QUrl::fromLocalFile(second) });
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->Edit1, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The field under the drop keeps its text; the URL must not be inserted into it.
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("1"));
    // The loading is put off until the event loop runs, so the view may be examined only after
    // this call.
    QTest::qWait(0);
    EXPECT_EQ(shownView().size(), QSize(4, 3));
    EXPECT_EQ(shownView().pixel(3, 2), codedColour(3, 2));
    EXPECT_EQ(window->model().undoName(), "Abbildung laden");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

TEST_F(FileMenuTest, ACommandLineFileIsOpenedAtStartAndABadOneShownOverThePhotograph)
{
    const QString good = writePicture(QStringLiteral("start.bmp"), 4, 3, codedColour);
    // It starts with the "BM" mark of a bitmap but ends before a complete header, so opening
    // succeeds and reading fails.
    const QString bad = writeBytes(QStringLiteral("kaputt.bmp"), QByteArray("BMkein Bild"));
    const QImage photograph = shownView();
    const QString previousFolder = QDir::currentPath();
    // The relative names below are resolved against the process's working folder. It is shared by
    // the whole test program and is put back at the end.
    ASSERT_TRUE(QDir::setCurrent(files.path()));

    struct Case {
        const char* what;
        QString argument;
        // The expected messages; an empty list also marks the cases in which the picture must
        // load.
        QStringList shown;
    };
    const Case cases[] = {
        { "a file", good, {} },
        { "a name relative to the working folder", QStringLiteral("start.bmp"), {} },
        { "a damaged file", bad, { QStringLiteral("Stream read error.") } },
        { "a missing file", QStringLiteral("fehlt.bmp"),
            { QStringLiteral("Cannot open file %1.")
                    .arg(files.filePath(QStringLiteral("fehlt.bmp"))) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case shows the photograph again, so a failure is not judged over
        // the picture the case before had loaded.
        startWindow();
        messages.clear();
        // The first argument is the program's own name, as in QCoreApplication::arguments(), and
        // must not be opened as a picture.
        window->files().openArguments({ QStringLiteral("farblabor"), c.argument });
        QTest::qWait(0);
        EXPECT_EQ(messages, c.shown);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(shownView().size(), QSize(4, 3));
            EXPECT_EQ(shownView().pixel(3, 2), codedColour(3, 2));
            // The entry has the full path even when the argument was just "start.bmp", so it stays
            // valid from another working folder.
            EXPECT_EQ(recentItems().first(), QStringLiteral("&1 ") + good);
        } else {
            EXPECT_EQ(shownView(), photograph);
            EXPECT_TRUE(window->D2->isEnabled());
        }
    }
    QDir::setCurrent(previousFolder);
}
