// "Datei → Arbeitsblatt erstellen …" in the real window: the Pixel-Lupe's pinned pixel first,
// clicks in the view and "Vorschlagen" for more, the title following the filter as typed, and
// the PDF written where the save dialog says, with the Lupe's own lines among its solutions.

#include "app/arbeitsblattdialog.h"
#include "app/lupe.h"
#include "pdf_text.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

QRgb varied(int x, int y)
{
    return qRgb((x * 37 + y * 11) & 255, (x * x + y * 53) & 255, (x * 5 + y * y * 7) & 255);
}

} // namespace

class ArbeitsblattDialogTest : public WindowTest {
protected:
    ArbeitsblattDialog& openDialog()
    {
        window->arbeitsblattItem->trigger();
        auto* dialog = window->findChild<ArbeitsblattDialog*>();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return *dialog;
    }
    template <typename Control> Control& part(ArbeitsblattDialog& dialog, const char* name)
    {
        auto* control = dialog.findChild<Control*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    void clickView(QPoint pixel) { QTest::mouseClick(window->I1, Qt::LeftButton, {}, pixel); }
};

TEST_F(ArbeitsblattDialogTest, TheLupesPixelFirstThenClicksAndProposalsMakeTheSheetSaved)
{
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    load(writePicture(QStringLiteral("bild.bmp"), 9, 7, varied));
    choosePreset(7); // Gauß-Weichzeichnung; "Autozurücksetzen" keeps the loaded picture "vorher"
    Lupe& lupe = openWith(Qt::Key_F2, &ToolWindows::lupe);
    clickView(QPoint(4, 3));
    ASSERT_TRUE(lupe.pinned());
    // What "Kopieren" gives for it; the Lupe pins the pixels clicked later, too.
    const QString lupeText = lupe.rechenweg();

    QPointer<ArbeitsblattDialog> dialog = &openDialog();
    EXPECT_FALSE(dialog->isModal());
    QLineEdit& title = part<QLineEdit>(*dialog, "Titel");
    EXPECT_EQ(title.text(), QStringLiteral("Arbeitsblatt: Gauß-Weichzeichnung"));
    EXPECT_EQ(dialog->pixels(), std::vector<QPoint>({ { 4, 3 } }));
    EXPECT_TRUE(part<QCheckBox>(*dialog, "Loesungen").isChecked());

    // A click adds a pixel, a second one on it takes it out again.
    clickView(QPoint(8, 0));
    EXPECT_EQ(dialog->pixels(), std::vector<QPoint>({ { 4, 3 }, { 8, 0 } }));
    clickView(QPoint(8, 0));
    EXPECT_EQ(dialog->pixels(), std::vector<QPoint>({ { 4, 3 } }));
    clickView(QPoint(8, 0));
    click(&part<QPushButton>(*dialog, "Vorschlagen"));
    ASSERT_EQ(dialog->pixels().size(), 5U);
    EXPECT_EQ(dialog->pixels()[1], QPoint(8, 0));

    // The title follows what is typed into the filter until the user types one.
    window->Edit1->setText(QStringLiteral("16"));
    EXPECT_EQ(title.text(), QStringLiteral("Arbeitsblatt: eigener Filter"));
    window->Edit1->setText(QStringLiteral("32"));
    EXPECT_EQ(title.text(), QStringLiteral("Arbeitsblatt: Gauß-Weichzeichnung"));
    title.setText(QStringLiteral("Weichzeichnen von Hand"));
    window->Edit1->setText(QStringLiteral("31"));
    window->Edit1->setText(QStringLiteral("32"));
    EXPECT_EQ(title.text(), QStringLiteral("Weichzeichnen von Hand"));

    part<QComboBox>(*dialog, "Kanal").setCurrentIndex(1); // Grün
    saveAnswer = SaveDialogAnswer { files.filePath(QStringLiteral("blatt")), 0 };
    click(&part<QPushButton>(*dialog, "Erstellen"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    ASSERT_EQ(saveDialogs, QStringList({ "Arbeitsblatt speichern|PDF-Dokumente (*.pdf)|*.pdf" }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    const QString text = test::pdfText(files.filePath(QStringLiteral("blatt.pdf")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Weichzeichnen von Hand")));
    for (int task = 1; task <= 5; ++task)
        EXPECT_TRUE(text.contains(QStringLiteral("Aufgabe %1: Pixel").arg(task))) << task;
    // The Lupe's header and its green line at the pixel pinned first.
    const QStringList lines = lupeText.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(text.simplified().contains((lines[0] + ' ' + lines[2]).simplified()))
        << lupeText.toStdString();
}

TEST_F(
    ArbeitsblattDialogTest, AnEntryThatIsNoIntegerIsReportedAndAnotherPictureDropsPixelsOutsideIt)
{
    load(writePicture(QStringLiteral("gross.bmp"), 9, 7, varied));
    ArbeitsblattDialog& dialog = openDialog();
    EXPECT_TRUE(dialog.pixels().empty());
    EXPECT_FALSE(part<QPushButton>(dialog, "Erstellen").isEnabled());
    clickView(QPoint(8, 6));
    clickView(QPoint(2, 2));
    EXPECT_TRUE(part<QPushButton>(dialog, "Erstellen").isEnabled());

    window->Edit1->setText(QStringLiteral("x"));
    click(&part<QPushButton>(dialog, "Erstellen"));
    EXPECT_EQ(messages, QStringList({ "'x' is not a valid integer value." }));
    EXPECT_TRUE(saveDialogs.isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    // Cancelling the save dialog writes nothing and keeps the dialog.
    window->Edit1->setText(QStringLiteral("1"));
    saveAnswer = std::nullopt;
    click(&part<QPushButton>(dialog, "Erstellen"));
    EXPECT_EQ(saveDialogs.size(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(QDir(files.path()).entryList({ "*.pdf" }).isEmpty());

    load(writePicture(QStringLiteral("klein.bmp"), 5, 5, varied));
    EXPECT_EQ(dialog.pixels(), std::vector<QPoint>({ { 2, 2 } }));
    // Opening it again brings up the same dialog.
    EXPECT_EQ(&openDialog(), &dialog);
}

TEST_F(ArbeitsblattDialogTest, ItsChoiceOfOperationNamesTheSheetAndItsTasksAskForThatOperation)
{
    if (!test::havePdfText())
        GTEST_SKIP() << test::kNoPdfText;
    load(writePicture(QStringLiteral("bild.bmp"), 9, 7, varied));
    ArbeitsblattDialog& dialog = openDialog();
    QComboBox& verfahren = part<QComboBox>(dialog, "Verfahren");
    QStringList offered;
    for (int i = 0; i < verfahren.count(); ++i)
        offered << verfahren.itemText(i);
    EXPECT_EQ(offered,
        (QStringList { QStringLiteral("Filter anwenden"), QStringLiteral("Filter mit Vorzeichen"),
            QStringLiteral("Kantenstärke (Sobel)"), QStringLiteral("Median") }));
    EXPECT_EQ(dialog.operation(), WalkOperation::Filter);
    QLineEdit& title = part<QLineEdit>(dialog, "Titel");
    EXPECT_EQ(title.text(), QStringLiteral("Arbeitsblatt: Hipass-Verfahren"));
    verfahren.setCurrentIndex(verfahren.findText(QStringLiteral("Median")));
    EXPECT_EQ(title.text(), QStringLiteral("Arbeitsblatt: Median"));

    // The median reads no grid: an entry that is no integer does not stop its sheet.
    window->Edit1->setText(QStringLiteral("x"));
    clickView(QPoint(4, 3));
    saveAnswer = SaveDialogAnswer { files.filePath(QStringLiteral("median")), 0 };
    click(&part<QPushButton>(dialog, "Erstellen"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    const QString text = test::pdfText(files.filePath(QStringLiteral("median.pdf")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Arbeitsblatt: Median")));
    EXPECT_TRUE(text.contains(QStringLiteral("der Größe nach")));
    EXPECT_TRUE(text.contains(QStringLiteral("Pixel (4, 3) – Median")));
}
