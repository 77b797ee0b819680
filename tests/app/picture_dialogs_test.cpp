// The real file dialogs with the window's filters, answered from a timer as a user would.

#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The names the dialog lists, enabled, in its current folder, once it has read the folder.
QStringList listedNames(QFileDialog& dialog, qsizetype expected)
{
    // "listView" is the object name Qt gives the list inside its own widget dialog; a dialog drawn
    // by the platform has no such child. The marker returned in that case fails the caller's
    // comparison instead of crashing on a null pointer.
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!list)
        return { QStringLiteral("(no list)") };
    const auto names = [list] {
        QStringList result;
        const QAbstractItemModel* model = list->model();
        // The model holds the file system as a tree, so rows are counted and fetched under the
        // view's root index, the folder shown. Without it the top of the tree would be read.
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            // A file system model can keep names its filter refuses as disabled rows, so a row
            // counts only when it can be chosen.
            if (model->flags(index) & Qt::ItemIsEnabled)
                result << index.data().toString();
        }
        result.sort();
        return result;
    };
    // Too few after the wait shows in the comparison.
    static_cast<void>(QTest::qWaitFor([&] { return names().size() >= expected; }, 5000));
    // A moment more, so that a name the filter should hide has its chance to show up.
    QTest::qWait(50);
    return names();
}

} // namespace

class PictureDialogsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The dialogs themselves this time; the fixture puts its answers back afterwards.
        setPictureDialogFunction({});
        setSaveDialogFunction({});
    }
    // Runs `answer` with the dialog that opens next, once it is shown.
    static void whenOpen(std::function<void(QFileDialog&)> answer)
    {
        // A zero timer fires when events are next processed, here in the loop the modal dialog
        // runs, so whenOpen must come before the click or trigger that opens it. That call returns
        // only once the dialog is closed, which keeps the test's locals captured by reference
        // alive; `answer` is copied because whenOpen itself has returned by then.
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog open";
                return;
            }
            answer(*dialog);
        });
    }
};

TEST_F(PictureDialogsTest, AbbildungenListsEveryKindReadWhateverTheLetterCase)
{
    QStringList pictures;
    for (const char* kind : { "bmp", "gif", "jpg", "jpeg", "png", "ico", "tif", "tiff", "webp" }) {
        const QString lower = QString::fromLatin1(kind);
        const QString mixed = lower.left(1).toUpper() + lower.mid(1);
        // Nine kinds in three spellings make 27 names, such as a.bmp, B.BMP and c.Bmp. The first
        // letters differ because a.bmp and a.BMP would be one file where the file system ignores
        // case.
        pictures << QStringLiteral("a.") + lower << QStringLiteral("B.") + lower.toUpper()
                 << QStringLiteral("c.") + mixed;
    }
    // These three extra names must stay out of the list; "bmp" has no dot, so a pattern such as
    // *.bmp must not take it.
    for (const QString& name : pictures + QStringList { "notiz.txt", "bild.psd", "bmp" })
        writeBytes(name, QByteArray("x"));
    // The same sort as in listedNames, by character code: B.BMP comes before a.bmp in both lists.
    pictures.sort();

    QStringList listed;
    QString filter;
    whenOpen([&](QFileDialog& dialog) {
        dialog.setDirectory(files.path());
        filter = dialog.selectedNameFilter();
        listed = listedNames(dialog, pictures.size());
        // Ends the dialog's loop so that the click below can return.
        dialog.reject();
    });
    click(window->D1);
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Abbildungen"))) << filter.toStdString();
    EXPECT_EQ(listed, pictures);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PictureDialogsTest, SaveDialogAddsTheFiltersExtensionAndAsksBeforeOverwriting)
{
    const QString existing = writeBytes(QStringLiteral("alt.png"), QByteArray("alter Inhalt"));
    // Filled in order: title, filters, suffix at opening, suffix after the key, the question's
    // text, the state after "No". A step that adds nothing changes the count, which is checked
    // before any entry is indexed.
    QStringList seen;
    whenOpen([&](QFileDialog& dialog) {
        seen << dialog.windowTitle() << dialog.nameFilters().join(QLatin1Char('|'))
             << dialog.defaultSuffix();
        dialog.setDirectory(files.path());
        // PNG is proposed; the next filter, chosen by keyboard as a user would: the extension
        // follows it.
        auto* kinds = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (kinds)
            QTest::keyClick(kinds, Qt::Key_Down);
        seen << dialog.defaultSuffix();
        // An existing file: the dialog asks, and "No" keeps it open.
        dialog.selectFile(QStringLiteral("alt.png"));
        // Set up before accept(), which does not return while the question runs its own loop.
        QTimer::singleShot(0, [&seen] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question) {
                ADD_FAILURE() << "no question before overwriting";
                return;
            }
            seen << question->text();
            question->button(QMessageBox::No)->click();
        });
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's own version.
        static_cast<QDialog&>(dialog).accept();
        seen << (dialog.isVisible() ? "still open" : "closed");
        // Given without an extension: the suffix jpg makes it neu.jpg, which does not exist yet,
        // so this accept() closes the dialog without a question.
        dialog.selectFile(QStringLiteral("neu"));
        static_cast<QDialog&>(dialog).accept();
    });
    window->saveAsItem->trigger();

    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0], QStringLiteral("Abbildung speichern"));
    EXPECT_EQ(seen[1],
        QStringLiteral("Bitmaps (*.bmp) (*.bmp)|PNG-Bilder (*.png) (*.png)|"
                       "JPEG-Bilder (*.jpg *.jpeg) (*.jpg *.jpeg)"));
    EXPECT_EQ(seen[2], QStringLiteral("png"));
    EXPECT_EQ(seen[3], QStringLiteral("jpg"));
    EXPECT_TRUE(seen[4].contains(QStringLiteral("alt.png"))) << seen[4].toStdString();
    EXPECT_EQ(seen[5], QStringLiteral("still open"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(
        window->model().savedFileName(), files.filePath(QStringLiteral("neu.jpg")).toStdString());
    // Reading the file back shows that a picture was written; an unreadable one would give a null
    // image of size 0 x 0.
    EXPECT_EQ(QImage(files.filePath(QStringLiteral("neu.jpg"))).size(), QSize(640, 559));
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("alter Inhalt"));
}

TEST_F(PictureDialogsTest, QtsOwnPartsSpeakGerman)
{
    QStringList buttons;
    QStringList labels;
    whenOpen([&](QFileDialog& dialog) {
        for (const QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
            buttons << button->text().remove(QLatin1Char('&'));
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text().remove(QLatin1Char('&'));
        dialog.reject();
    });
    click(window->D1);
    // The order of the buttons depends on the platform's style, so they are compared sorted.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({ QStringLiteral("Abbrechen"), QStringLiteral("Öffnen") }));
    EXPECT_TRUE(labels.contains(QStringLiteral("Dateiname:"))) << labels.join('|').toStdString();

    // A text field's context menu.
    QMenu* menu = window->Edit1->createStandardContextMenu();
    QStringList items;
    // An action's text can carry its shortcut after a tab: "&Rückgängig\tCtrl+Z" is cut down to
    // "Rückgängig".
    for (const QAction* item : menu->actions())
        items << item->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    delete menu;
    EXPECT_TRUE(items.contains(QStringLiteral("Rückgängig"))) << items.join('|').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Einfügen")));
}
