// The window at start and its keyboard: Esc and Enter from every kind of control.

#include "platform/stringgrid.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Reads the nine cells row by row; cell() takes the column first, so cell (col, row) lands at
// index row * 3 + col and the centre cell (1, 1) at index 4.
QStringList gridTexts(const TStringGrid& grid)
{
    QStringList texts;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            texts << grid.cell(col, row);
    }
    return texts;
}

} // namespace

TEST_F(WindowTest, StartsReadyWithTheBuiltInPictureCentred)
{
    Tgfilter& w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Farblabor - Demonstration"));
    EXPECT_TRUE(w.windowIcon().availableSizes().contains(QSize(64, 64)));
    // The size is that of the area below the menu bar, so the bar's height adds to it; the check
    // of the top edge further down ties the two together.
    EXPECT_EQ(w.centralWidget()->size(), QSize(1008, 723));
    const QPoint screenCentre = w.screen()->geometry().center();
    // Within the few pixels of frame that the platform adds once the window is shown.
    EXPECT_LE((w.frameGeometry().center() - screenCentre).manhattanLength(), 8);
    EXPECT_EQ(w.centralWidget()->geometry().top(), w.menuBar()->height());

    // The take-over has enabled every operation control before the window was displayed.
    for (QWidget* control : w.findChildren<QPushButton*>())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    // The loop above reaches push buttons alone, so these two controls are asked for by name.
    EXPECT_TRUE(w.C1->isEnabled());
    EXPECT_TRUE(w.CB1->isEnabled());

    EXPECT_EQ(
        gridTexts(*w.SG1), QStringList({ "-1", "-1", "-1", "-1", "9", "-1", "-1", "-1", "-1" }));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("1"));
    EXPECT_EQ(w.filterPanel().borderOption(), 2);
    EXPECT_TRUE(w.CB1->isChecked());
    EXPECT_EQ(w.C1->currentText(), QStringLiteral("Hipass-Verfahren"));
    // Index -1 is Qt's value for no current item: the text above is shown although none of the
    // twelve entries has been chosen.
    EXPECT_EQ(w.C1->currentIndex(), -1);
    EXPECT_EQ(w.C1->count(), 12);

    // The focus is in the grid, in the top-left cell.
    EXPECT_TRUE(w.SG1->hasFocus());
    // The widget that really holds the focus is the editor of the cell, while the grid itself
    // reports having it too; both answers are relied on by other tests.
    EXPECT_EQ(QApplication::focusWidget(), w.SG1->editor(0, 0));

    // The photograph is shown unscaled at (83, 82) of the view panel, at 24 bits.
    EXPECT_EQ(w.I1->geometry(), QRect(83, 82, 640, 559));
    // Fatal, because the pixel reads below go up to column 639.
    ASSERT_EQ(view().width(), 640);
    EXPECT_EQ(view().pixelFormat(), PixelFormat::Bit24);
    const QImage panel = shownPanel();
    for (const QPoint p :
        { QPoint(0, 0), QPoint(639, 0), QPoint(320, 280), QPoint(0, 558), QPoint(639, 558) })
        EXPECT_EQ(shownPixel(panel, p.x(), p.y()), pixelOf(view(), p.x(), p.y()));
    // One pixel outside the picture's top-left corner, and on the next line (723, 641), one beyond
    // its bottom-right corner. Both must still be the white panel, so a picture drawn too large or
    // shifted would show here.
    EXPECT_EQ(panel.pixel(82, 82), qRgb(255, 255, 255));
    EXPECT_EQ(panel.pixel(83 + 640, 82 + 559), qRgb(255, 255, 255));
    EXPECT_TRUE(messages.isEmpty());
}

// Text and shortcut are joined by a bar, so an item without a shortcut ends in the bar. One list
// comparison then covers the wording, the order, the access keys and the shortcuts; hidden items
// are left out first.
TEST_F(WindowTest, MenuShowsItsItemsWithTheirAccessKeysAndEscBesideBeenden)
{
    QStringList shown;
    for (const QAction* item : window->M5->actions()) {
        if (item->isVisible())
            shown << item->text() + QLatin1Char('|') + item->shortcut().toString();
    }
    EXPECT_EQ(shown,
        QStringList({ "&Abbildung laden|", "&Neues Bild aus Zahlen …|",
            "Abbildung &speichern|Ctrl+S", "Abbildung speichern &unter …|Ctrl+Shift+S",
            "Arbeitsblatt &erstellen …|", "&Zuletzt geöffnet|", "&Mitgeliefertes Foto|",
            "Letzte Sitzung &wiederherstellen|Ctrl+Shift+T", "&Beenden|Esc" }));
    EXPECT_EQ(window->M5->title(), QStringLiteral("&Datei"));
}

TEST_F(WindowTest, TabMovesFromCellToCellInsideTheGrid)
{
    TStringGrid& grid = *window->SG1;
    for (int i = 1; i <= 9; ++i) {
        press(Qt::Key_Tab);
        // The column is i % 3 and the row i % 9 / 3: tab 4 reaches (1, 1), and tab 9 wraps round
        // to (0, 0) instead of leaving the grid.
        EXPECT_EQ(QApplication::focusWidget(), grid.editor(i % 3, i % 9 / 3)) << "after tab " << i;
    }
    // Qt reports Shift+Tab as Key_Backtab. From (0, 0) it wraps the other way, to the last cell.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid.editor(2, 2));
    // Tab alone goes round inside the grid, so Ctrl+Tab is the key that leaves it.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(window->Edit1->hasFocus());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid.editor(2, 2));
    // Typing replaces the text of a cell entered by keyboard.
    QTest::keyClicks(nullptr, QStringLiteral("7"));
    EXPECT_EQ(grid.cell(2, 2), QStringLiteral("7"));
}

TEST_F(WindowTest, TabRunsThroughTheLeftPanelInKeyboardOrder)
{
    // The name of the control that has the focus; a cell stands for its grid, a radio button
    // for its group.
    const auto focused = [] {
        QWidget* control = QApplication::focusWidget();
        const QString parentName = control->parentWidget()->objectName();
        return parentName == QLatin1String("SG1") || parentName == QLatin1String("rg1")
            ? parentName
            : control->objectName();
    };
    window->Edit1->setFocus(Qt::OtherFocusReason);
    QStringList order;
    // As many presses as the expected list has entries; the last one closes the circle by reaching
    // the grid. The expected order is not that of the numbers: D10 and D9 come after D15.
    for (int i = 0; i < 22; ++i) {
        press(Qt::Key_Tab);
        order << focused();
    }
    EXPECT_EQ(order,
        QStringList({ "C1", "CB1", "rg1", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D11",
            "D12", "D13", "D14", "D15", "D10", "D9", "D16", "D17", "D18", "SG1" }));

    // Back into the grid lands in its current cell.
    window->SG1->setCurrent(2, 1);
    // The focus starts outside the grid, so Backtab has to find the cell through the position the
    // grid remembers.
    window->Edit1->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->SG1->editor(2, 1));
}

// Which control has the focus when Esc or Enter arrives.
struct FocusCase {
    // Also serves as the suffix of the test's name, so it must be unique and consist of letters,
    // digits and underscores.
    const char* name;
    // A function and not a pointer, because the cases are built before a test has its window; each
    // test looks the control up in its own.
    std::function<QWidget*(Tgfilter&)> control;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const FocusCase& focusCase, std::ostream* out) { *out << focusCase.name; }

// Runs each key test once per focused control. prepare() sets the kernel before it moves the
// focus, so the control under test has the focus when the key arrives, and filtered() then tells
// from a single pixel whether the filter ran.
class WindowKeysTest : public WindowTest, public ::testing::WithParamInterface<FocusCase> {
protected:
    // A kernel that blackens the picture inside its outermost rows and columns.
    void prepare()
    {
        setKernel({ "0", "0", "0", "0", "0", "0", "0", "0", "0" }, "1");
        QWidget* control = GetParam().control(*window);
        control->setFocus(Qt::OtherFocusReason);
        // A disabled or hidden control does not take the focus, and the key would then be tested
        // on some other control.
        ASSERT_TRUE(control->hasFocus());
    }
    // A pixel far from the edges, so the border option has no say in it. Nine zero coefficients
    // sum to 0, hence black; the test with modifiers shows that the pixel is not black beforehand.
    bool filtered() { return pixelOf(view(), 300, 300) == qRgb(0, 0, 0); }
};

TEST_P(WindowKeysTest, EnterAppliesTheFilterAndPressesNoButton)
{
    prepare();
    // In the push button case this very button has the focus, so the count also proves that Enter
    // does not press the focused button.
    QSignalSpy pressed(window->D5, &QPushButton::clicked);
    press(Qt::Key_Return);
    EXPECT_TRUE(filtered());
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_TRUE(GetParam().control(*window)->hasFocus());

    // The keypad's Enter is Enter too.
    click(window->D3);
    GetParam().control(*window)->setFocus(Qt::OtherFocusReason);
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter with the keypad
    // modifier, so handling one does not cover the other.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(filtered());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(WindowKeysTest, EnterWithAModifierAppliesNothing)
{
    prepare();
    // One prepare() serves all three modifiers, since none of them may change the picture or move
    // on from the prepared state.
    for (const Qt::KeyboardModifier modifier :
        { Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier }) {
        press(Qt::Key_Return, modifier);
        EXPECT_FALSE(filtered()) << modifier;
    }
    EXPECT_TRUE(window->isVisible());
    press(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(window->isVisible());
}

TEST_P(WindowKeysTest, EscClosesTheWindow)
{
    prepare();
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Six controls times three tests give eighteen tests. The lambdas name QWidget* as their result
// because the members have different types.
INSTANTIATE_TEST_SUITE_P(FromEveryKindOfControl, WindowKeysTest,
    ::testing::Values(
        FocusCase { "GridCell", [](Tgfilter& w) -> QWidget* { return w.SG1->editor(1, 2); } },
        FocusCase { "Edit1", [](Tgfilter& w) -> QWidget* { return w.Edit1; } },
        FocusCase { "ComboBox", [](Tgfilter& w) -> QWidget* { return w.C1; } },
        FocusCase { "PushButton", [](Tgfilter& w) -> QWidget* { return w.D5; } },
        FocusCase { "CheckBox", [](Tgfilter& w) -> QWidget* { return w.CB1; } },
        FocusCase { "RadioButton",
            [](Tgfilter& w) -> QWidget* { return w.rg1->findChildren<QRadioButton*>().at(2); } }),
    [](const ::testing::TestParamInfo<FocusCase>& focusCase) {
        return std::string(focusCase.param.name);
    });

TEST_F(WindowTest, EnterInACellBeingEditedAppliesWhatIsTypedSoFarAndStaysThere)
{
    // The identity: only the centre counts, with 1, so applying it leaves the picture as it is and
    // the effect of the typed 2 cannot be missed.
    setKernel({ "0", "0", "0", "0", "1", "0", "0", "0", "0" }, "1");
    QLineEdit* centre = window->SG1->editor(1, 1);
    centre->setFocus(Qt::OtherFocusReason);
    centre->selectAll();
    QTest::keyClicks(nullptr, QStringLiteral("2"));

    // The focus has not left the cell since the typing, so the filter has to take the text from an
    // edit still in progress.
    press(Qt::Key_Return);

    // Doubled by the typed centre coefficient, not left alone by the old one.
    const QRgb before = pixelOf(window->savedPicture(), 300, 300);
    // Results above 255 are capped: 100 becomes 200, but 200 becomes 255.
    const auto doubled = [](int v) { return std::min(2 * v, 255); };
    EXPECT_EQ(pixelOf(view(), 300, 300),
        qRgb(doubled(qRed(before)), doubled(qGreen(before)), doubled(qBlue(before))));
    EXPECT_EQ(QApplication::focusWidget(), centre);
    EXPECT_EQ(centre->text(), QStringLiteral("2"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowTest, EscAndEnterInAnotherWindowBelongToIt)
{
    // With this kernel an Enter that reached the main window would blacken the picture, so the
    // comparison below would notice it.
    setKernel({ "0", "0", "0", "0", "0", "0", "0", "0", "0" }, "1");
    const QImage before = imageOf(view());
    QDialog dialog(window.get());
    // Owned by the dialog, which lives on the stack and so is gone before the window that is its
    // parent.
    auto* field = new QLineEdit(&dialog);
    dialog.setModal(true);
    dialog.show();
    dialog.activateWindow();
    // Activation is reported by the window system some time after the call; keys sent earlier
    // could still go to the main window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }));
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), field);

    press(Qt::Key_Return);
    EXPECT_TRUE(imageOf(view()) == before);
    press(Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(window->isVisible());

    // Back in the window, its keys act again.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    press(Qt::Key_Return);
    // Also shows that the kernel was ready to act all along, so the unchanged picture above was
    // not for want of a filter.
    EXPECT_EQ(pixelOf(view(), 300, 300), qRgb(0, 0, 0));
}
