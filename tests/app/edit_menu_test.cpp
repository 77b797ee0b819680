// The menu "Bearbeiten": undo and redo of picture steps by menu and keys, the text fields' own
// undo, keys while the preset list is open, and the operation buttons' tooltips.

#include "model/operations.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolButton>

// Drives the main window with clicks and keys and checks which state undo and redo bring back. The
// tests take pictures of the view after each step and compare them with what later key presses
// restore, while the two menu items' texts tell which step is next. Where the focus sits and what
// was done last decide whether Ctrl+Z means the picture or a text field, so the tests set the
// focus before pressing keys. The last two tests cover Esc with the preset list open and the
// tooltips, which are compared with the table of operations.
class EditMenuTest : public WindowTest {
protected:
    // The texts keep the "&" that marks the menu's access key, so expected strings must contain it
    // too.
    QString undoText() const { return window->undoItem->text(); }
    QString redoText() const { return window->redoItem->text(); }
    QImage shownView() { return imageOf(view()); }
    // The focus on a control that has no text of its own, where Ctrl+Z means the picture.
    void focusButton()
    {
        window->D4->setFocus(Qt::OtherFocusReason);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(window->D4->hasFocus());
    }
};

TEST_F(EditMenuTest, BearbeitenStandsRightOfDateiAndNamesItsSteps)
{
    const QList<QAction*> menus = window->MM1->actions();
    // Must be fatal, as the lines below index the list up to 4.
    ASSERT_EQ(menus.size(), 5);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Bearbeiten"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("&Ansicht"));
    EXPECT_EQ(menus[3]->text(), QStringLiteral("&Verfahren"));
    EXPECT_EQ(menus[4]->text(), QStringLiteral("&Hilfe"));
    EXPECT_EQ(
        window->editMenu->actions(), (QList<QAction*> { window->undoItem, window->redoItem }));
    EXPECT_EQ(window->undoItem->shortcuts(), QList<QKeySequence> { QKeySequence("Ctrl+Z") });
    EXPECT_EQ(window->redoItem->shortcuts(),
        (QList<QKeySequence> { QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z") }));

    // Nothing to undo at start, not even the take-over of the built-in picture.
    EXPECT_FALSE(window->undoItem->isEnabled());
    EXPECT_FALSE(window->redoItem->isEnabled());
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig"));
    EXPECT_EQ(redoText(), QStringLiteral("&Wiederholen"));

    click(window->D9);
    EXPECT_TRUE(window->undoItem->isEnabled());
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Sepia-Tönung"));
    // Resetting is a step of its own and can be undone like any other, so it now stands on top of
    // the sepia step.
    click(window->D3);
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Zurücksetzen"));
    // Undoing moves the name from one item to the other: the reset can now be redone, and the
    // sepia step is the next to undo.
    window->undoItem->trigger();
    EXPECT_EQ(redoText(), QStringLiteral("&Wiederholen: Zurücksetzen"));
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Sepia-Tönung"));
    // A new step after an undo drops what could be redone. The reset is gone for good, and the
    // quarter turn follows directly on the sepia step.
    QTest::mouseClick(window->S3, Qt::LeftButton);
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Vierteldrehung"));
    EXPECT_FALSE(window->redoItem->isEnabled());

    // A step that fails makes none.
    setKernel({ "x", "0", "0", "0", "1", "0", "0", "0", "0" }, "1");
    click(window->D2);
    EXPECT_EQ(messages, QStringList { QStringLiteral("'x' is not a valid integer value.") });
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Vierteldrehung"));
}

TEST_F(EditMenuTest, KeysUndoAndRedoEachStateOfTheView)
{
    QTest::mouseClick(window->CB1, Qt::LeftButton);
    // The click clears the box only if it was checked at start; the assertion stops the test if
    // that no longer holds.
    ASSERT_FALSE(window->CB1->isChecked());
    // Index 0 is the view before any step and index n the view after the nth click; `places` runs
    // parallel to it with the geometry of I1.
    std::vector<QImage> states { shownView() };
    std::vector<QRect> places { window->I1->geometry() };
    // The casts give the buttons one common pointer type, without which the list in braces could
    // not be deduced.
    for (QAbstractButton* button :
        { static_cast<QAbstractButton*>(window->D4), static_cast<QAbstractButton*>(window->S3),
            static_cast<QAbstractButton*>(window->D5) }) {
        click(button);
        states.push_back(shownView());
        places.push_back(window->I1->geometry());
    }
    focusButton();
    // From states[3], two undos lead to 2 and 1; then Ctrl+Y leads to 2 and Ctrl+Shift+Z back to
    // 3, so both redo keys are used.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(shownView() == states[2]);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(shownView() == states[1]);
    // The second click was the quarter turn, so undoing it has to restore the place of the picture
    // as well as its pixels.
    EXPECT_EQ(window->I1->geometry(), places[1]);
    // What the panel shows follows too.
    const QImage panel = shownPanel();
    EXPECT_EQ(shownPixel(panel, 10, 20), pixelOf(view(), 10, 20));
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(shownView() == states[2]);
    EXPECT_EQ(window->I1->geometry(), places[2]);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(shownView() == states[3]);
    // Redo must bring back the pixel format together with the colours; comparing the shown images
    // alone need not reveal a difference.
    EXPECT_EQ(view().pixelFormat(), PixelFormat::Bit32);
    EXPECT_FALSE(window->redoItem->isEnabled());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(EditMenuTest, InATextFieldCtrlZIsTheFieldsOwnUndo)
{
    // Makes a picture step first, so that there is something a Ctrl+Z sent to the wrong place
    // would visibly undo.
    click(window->D4);
    const QImage gray = shownView();
    struct Case {
        const char* name;
        QLineEdit* field;
    };
    const Case cases[] = {
        { "grid cell", window->SG1->editor(2, 1) },
        { "Edit1", window->Edit1 },
        { "C1", window->C1->lineEdit() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(c.field->hasFocus());
        const QString before = c.field->text();
        // Puts the cursor at the end and drops any selection; otherwise the typed 7 could replace
        // the text instead of being appended.
        c.field->end(false);
        // With no widget given, the keys go to whichever has the focus, as a user's would.
        QTest::keyClicks(nullptr, QStringLiteral("7"));
        ASSERT_EQ(c.field->text(), before + "7");
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(c.field->text(), before);
        press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(c.field->text(), before + "7");
        // Goes round once more with the other redo key. The last undo leaves the field with its
        // old text, so the cases do not affect each other.
        press(Qt::Key_Z, Qt::ControlModifier);
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(c.field->text(), before + "7");
        press(Qt::Key_Z, Qt::ControlModifier);
        // The picture step is still there to undo.
        EXPECT_TRUE(shownView() == gray);
        EXPECT_TRUE(window->undoItem->isEnabled());
    }
    focusButton();
    // A single Ctrl+Z gets back to the saved picture, which shows that the typing in the three
    // fields added no picture steps.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(imageOf(view()) == imageOf(window->savedPicture()));
}

TEST_F(EditMenuTest, CtrlZFollowsTheLastActionTypingOrPictureAndTheItemSaysWhich)
{
    const QImage start = shownView();
    QLineEdit& cell = *window->SG1->editor(1, 1);
    cell.setFocus(Qt::OtherFocusReason);
    // With the whole text selected, "20" replaces the weight instead of being added to it.
    cell.selectAll();
    QTest::keyClicks(nullptr, QStringLiteral("20"));
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Eingabe im Feld"));

    // Enter applies the typing: from then on Ctrl+Z in the cell takes back the picture's step,
    // and grid and picture stay together.
    press(Qt::Key_Return);
    const QImage bright = shownView();
    // If the filter changed nothing, the comparisons with `start` and `bright` below could not
    // tell the two states apart.
    ASSERT_FALSE(bright == start);
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Filter anwenden"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(shownView() == start);
    // Only the picture goes back; the applied weight stays in the cell.
    EXPECT_EQ(cell.text(), QStringLiteral("20"));
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(shownView() == bright);

    // New typing is the field's again, until it is undone.
    QTest::keyClicks(nullptr, QStringLiteral("5"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell.text(), QStringLiteral("20"));
    EXPECT_TRUE(shownView() == bright);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(shownView() == start);

    // A preset chosen with the keys in the list: Ctrl+Z takes the preset's picture back.
    window->C1->setFocus(Qt::OtherFocusReason);
    choosePreset(11);
    EXPECT_EQ(undoText(), QStringLiteral("&Rückgängig: Anti-Aliasing-Filter"));
    // Focus is set again so that Ctrl+Z is pressed in the preset field itself, wherever choosing
    // the preset left the focus. The filter step was already undone, so taking back the preset
    // leads to `start`.
    window->C1->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(shownView() == start);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(EditMenuTest, EscWithThePresetListOpenClosesOnlyTheList)
{
    QComboBox& combo = *window->C1;
    combo.setFocus(Qt::OtherFocusReason);
    combo.showPopup();
    // Showing and hiding the list may need turns of the event loop, so the test waits for the
    // state instead of reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo.view()->isVisible(); }));
    // The key below must go to the open list; without an active popup the window would get it.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);

    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo.view()->isVisible(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.isEmpty());

    // With the list closed, Esc from the combo box ends the program as before.
    combo.setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(EditMenuTest, EveryOperationButtonAndPresetExplainsItselfInItsTooltip)
{
    // Counted because the loop only checks the operations it finds: an entry that lost its control
    // would otherwise drop out unnoticed.
    int buttons = 0;
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.id);
        const QString description = QString::fromUtf8(operation.description);
        // `control` is the object name of the button in the window. Presets have no button, so
        // their text and tooltip are read from the list entry whose index is `preset`.
        if (operation.control) {
            const auto* button = window->findChild<QAbstractButton*>(operation.control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolTip(), description);
            ++buttons;
        } else if (operation.kind == OperationKind::Preset) {
            EXPECT_EQ(
                window->C1->itemData(operation.preset, Qt::ToolTipRole).toString(), description);
            EXPECT_EQ(window->C1->itemText(operation.preset), QString::fromUtf8(operation.caption));
        }
    }
    // 1 for D2, 15 for D4 to D18 and 3 for S1 to S3.
    EXPECT_EQ(buttons, 19); // D2, D4 to D18, S1 to S3
    EXPECT_TRUE(window->S1->toolTip().contains(QStringLiteral("links")));
    EXPECT_TRUE(window->D14->toolTip().contains(QStringLiteral("Tauscht")));
    // The filter's other controls explain themselves too, each in one German line.
    QList<QWidget*> others { window->SG1, window->Edit1, window->C1, window->CB1, window->D1,
        window->D3 };
    // The radio buttons are collected from their group, so one added there later is checked
    // without a change here.
    for (QWidget* item : window->rg1->findChildren<QRadioButton*>())
        others << item;
    for (const QWidget* control : others) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->toolTip().isEmpty());
        EXPECT_FALSE(control->toolTip().contains(QLatin1Char('\n')));
    }
    EXPECT_TRUE(
        window->SG1->toolTip().startsWith(QStringLiteral("Gewichte der 3×3-Nachbarschaft")));
}
