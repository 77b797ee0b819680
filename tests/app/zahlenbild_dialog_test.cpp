// "Datei → Neues Bild aus Zahlen …" in the real window: cells typed with Tab in reading order
// over a fill, Enter making them the view as one step that undo takes back exactly, a faulty cell
// refused with its message, Esc cancelling, the grid following the size, and the picture saved
// under its own name and shown large with its values in the Betrachter.

#include "app/betrachter.h"
#include "app/zahlenbilddialog.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>

class ZahlenbildDialogTest : public WindowTest {
protected:
    ZahlenbildDialog& openDialog()
    {
        window->zahlenbildItem->trigger();
        auto* dialog = window->findChild<ZahlenbildDialog*>();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        activate(*dialog);
        return *dialog;
    }
    template <typename Control> static Control& part(ZahlenbildDialog& dialog, const char* name)
    {
        auto* control = dialog.findChild<Control*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    static bool closes(const QPointer<ZahlenbildDialog>& dialog)
    {
        return QTest::qWaitFor([&dialog] { return dialog.isNull(); });
    }
    // Types each text into the focused cell and goes on with Tab, checking that Tab reaches the
    // next cell in reading order.
    static void typeCells(const TStringGrid& grid, const QStringList& texts)
    {
        for (int i = 0; i < texts.size(); ++i) {
            const int x = i % grid.colCount();
            const int y = i / grid.colCount();
            ASSERT_EQ(QApplication::focusWidget(), grid.editor(x, y)) << x << "," << y;
            QTest::keyClicks(nullptr, texts[i]);
            if (i + 1 < texts.size())
                press(Qt::Key_Tab);
        }
    }
};

TEST_F(ZahlenbildDialogTest, CellsTypedInReadingOrderBecomeTheViewAsOneStepThatUndoTakesBack)
{
    load(writePicture(QStringLiteral("vorher.bmp"), 7, 5, codedColour));
    window->CB1->setChecked(false);
    click(window->D5); // a 32-bit view beside its sicherung
    const QImage viewBefore = imageOf(view());
    const QImage sicherungBefore = imageOf(window->savedPicture());
    const QRect placeBefore = window->I1->geometry();
    const QString undoBefore = window->undoItem->text();

    QPointer<ZahlenbildDialog> dialog = &openDialog();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(part<QSpinBox>(*dialog, "Breite").value(), 4);
    EXPECT_EQ(part<QSpinBox>(*dialog, "Hoehe").value(), 3);
    part<QComboBox>(*dialog, "Fuellung").setCurrentIndex(3); // Kante
    TStringGrid& grid = dialog->grid();
    ASSERT_EQ(grid.colCount(), 4);
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.editor(1, 0)->placeholderText(), QStringLiteral("0"));
    EXPECT_EQ(grid.editor(2, 0)->placeholderText(), QStringLiteral("255"));

    // Empty cells keep the edge's values.
    typeCells(grid,
        { "10 20 30", "", "200", "0 0 255", //
            "", "$80", "", "1 2 3", //
            "255 255 0", "9", "", "" });
    press(Qt::Key_Return);
    ASSERT_TRUE(closes(dialog));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();

    const QRgb expected[3][4] = {
        { qRgb(10, 20, 30), qRgb(0, 0, 0), qRgb(200, 200, 200), qRgb(0, 0, 255) },
        { qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(255, 255, 255), qRgb(1, 2, 3) },
        { qRgb(255, 255, 0), qRgb(9, 9, 9), qRgb(255, 255, 255), qRgb(255, 255, 255) },
    };
    ASSERT_EQ(view().width(), 4);
    ASSERT_EQ(view().height(), 3);
    EXPECT_EQ(view().pixelFormat(), PixelFormat::Bit24);
    const QImage panel = shownPanel();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(pixelOf(view(), x, y), expected[y][x]) << x << "," << y;
            EXPECT_EQ(shownPixel(panel, x, y), expected[y][x]) << x << "," << y;
            EXPECT_EQ(pixelOf(window->savedPicture(), x, y), expected[y][x]) << x << "," << y;
        }
    }
    EXPECT_EQ(window->undoItem->text(), QStringLiteral("&Rückgängig: Neues Bild"));
    // A press reads it as it reads a loaded picture.
    click(window->D5);
    EXPECT_EQ(pixelOf(view(), 0, 0), qRgb(245, 235, 225));
    window->undoItem->trigger();

    window->undoItem->trigger();
    EXPECT_EQ(imageOf(view()), viewBefore);
    EXPECT_EQ(view().pixelFormat(), PixelFormat::Bit32);
    EXPECT_EQ(imageOf(window->savedPicture()), sicherungBefore);
    EXPECT_EQ(window->I1->geometry(), placeBefore);
    EXPECT_EQ(window->undoItem->text(), undoBefore);
    EXPECT_EQ(window->redoItem->text(), QStringLiteral("&Wiederholen: Neues Bild"));
}

TEST_F(ZahlenbildDialogTest, AFaultyCellIsRefusedWithItsMessageAndEscCancelsWithoutAStep)
{
    const QImage viewBefore = imageOf(view());
    QPointer<ZahlenbildDialog> dialog = &openDialog();
    typeCells(dialog->grid(), { "12", "7 8", "300" });
    press(Qt::Key_Return);

    // The first faulty cell in reading order, focused with its text selected as in the main
    // window's grid; the dialog stays and nothing changed.
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("'7 8' ist kein gültiger Farbwert für Pixel (1, 0): ein "
                                     "Grauwert oder drei Werte R G B.") });
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    QLineEdit* faulty = dialog->grid().editor(1, 0);
    EXPECT_EQ(QApplication::focusWidget(), faulty);
    EXPECT_EQ(faulty->selectedText(), QStringLiteral("7 8"));
    EXPECT_FALSE(window->undoItem->isEnabled());

    // Typing over it, the next fault is named.
    QTest::keyClicks(nullptr, QStringLiteral("7 8 9"));
    messages.clear();
    press(Qt::Key_Return);
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("'300' ist kein gültiger Farbwert für Pixel (2, 0): jeder "
                                     "Wert liegt zwischen 0 und 255.") });

    // Esc is the dialog's "Abbrechen", not the main window's "Beenden".
    messages.clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(closes(dialog));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(imageOf(view()), viewBefore);
    EXPECT_FALSE(window->undoItem->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

TEST_F(ZahlenbildDialogTest, TheGridFollowsTheSizeAndTheFillKeepingTypedCells)
{
    ZahlenbildDialog& dialog = openDialog();
    QSpinBox& breite = part<QSpinBox>(dialog, "Breite");
    QSpinBox& hoehe = part<QSpinBox>(dialog, "Hoehe");
    QSpinBox& wert = part<QSpinBox>(dialog, "Wert");
    QComboBox& fuellung = part<QComboBox>(dialog, "Fuellung");
    EXPECT_EQ(breite.maximum(), 16);
    EXPECT_EQ(hoehe.minimum(), 1);
    dialog.grid().setCell(3, 2, QStringLiteral("7"));
    dialog.grid().setCell(0, 0, QStringLiteral("1 2 3"));

    breite.setValue(2);
    EXPECT_EQ(dialog.grid().colCount(), 2);
    EXPECT_EQ(dialog.grid().cell(0, 0), QStringLiteral("1 2 3"));
    // Grown at the screen's right edge.
    const QRect screen = dialog.screen()->availableGeometry();
    dialog.move(screen.right() + 1 - dialog.frameGeometry().width(), screen.top());
    breite.setValue(16);
    hoehe.setValue(16);
    TStringGrid& grid = dialog.grid();
    ASSERT_EQ(grid.colCount(), 16);
    ASSERT_EQ(grid.rowCount(), 16);
    EXPECT_EQ(grid.cell(3, 2), QStringLiteral("7"));
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("1 2 3"));
    EXPECT_EQ(grid.cell(15, 15), QString());
    // Larger than the screen, the dialog stays on it and the cell Tab reaches is scrolled into
    // sight whole.
    QCoreApplication::processEvents(); // the layout takes the new size
    EXPECT_GT(dialog.frameGeometry().width(), screen.width() / 2);
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
    grid.setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 31; ++i)
        press(Qt::Key_Tab);
    QLineEdit* right = grid.editor(15, 1);
    ASSERT_EQ(QApplication::focusWidget(), right);
    EXPECT_EQ(right->visibleRegion(), QRegion(right->rect()));

    // The empty cells show the fill for the new size, each fill keeping its own value.
    wert.setValue(50);
    EXPECT_EQ(grid.editor(15, 15)->placeholderText(), QStringLiteral("50"));
    fuellung.setCurrentIndex(1); // Verlauf
    EXPECT_FALSE(wert.isEnabled());
    EXPECT_EQ(grid.editor(1, 15)->placeholderText(), QStringLiteral("17"));
    fuellung.setCurrentIndex(4); // Rauschen
    EXPECT_TRUE(wert.isEnabled());
    EXPECT_EQ(wert.value(), 1);
    fuellung.setCurrentIndex(0);
    EXPECT_EQ(wert.value(), 50);

    click(&part<QPushButton>(dialog, "OK"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    ASSERT_EQ(view().width(), 16);
    ASSERT_EQ(view().height(), 16);
    EXPECT_EQ(pixelOf(view(), 0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(pixelOf(view(), 3, 2), qRgb(7, 7, 7));
    EXPECT_EQ(pixelOf(view(), 15, 15), qRgb(50, 50, 50));
}

TEST_F(ZahlenbildDialogTest, ItIsSavedUnderItsOwnNameOpenedAgainAndShownWithItsValues)
{
    // The save dialog proposes the folder of the picture loaded before.
    load(writePicture(QStringLiteral("foto.bmp"), 3, 2, codedColour));
    ZahlenbildDialog& dialog = openDialog();
    typeCells(dialog.grid(), { "10 20 30", "40", "50 60 70", "80" });
    press(Qt::Key_Return);
    ASSERT_EQ(view().width(), 4);
    const QImage made = imageOf(view());

    QString proposed;
    setSaveDialogFunction([&](QWidget*, const TSavePictureDialog& shown) {
        proposed = shown.fileName();
        return std::optional(SaveDialogAnswer { files.filePath(QStringLiteral("zahlen.png")), 1 });
    });
    window->saveAsItem->trigger();
    EXPECT_EQ(proposed, files.filePath(QStringLiteral("zahlenbild.png")));
    click(window->D4);
    load(files.filePath(QStringLiteral("zahlen.png")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(imageOf(view()), made);

    // Small as it is, the Betrachter fits it so large that each pixel carries its values.
    Betrachter& betrachter = openWith(Qt::Key_F3, &ToolWindows::betrachter);
    EXPECT_TRUE(betrachter.fitted());
    EXPECT_GE(betrachter.zoom(), 48.0);
}
