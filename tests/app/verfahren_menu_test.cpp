// The menu "Verfahren" in the real window: an item for each operation the table offers there,
// each opening a dialog with its declared fields; the preview shown in the view and taken back to
// the byte; OK as one step with its values kept for the next dialog and the next run; the kernels
// typed into the grid as the keyboard would.

#include "app/menuitems.h"
#include "app/verfahrendialog.h"
#include "model/preview.h"
#include "ops/filter.h"
#include "ops/vorzeichen.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <span>

namespace {

// A row registered from this test: the filter, with a caption and no button of its own, which
// the menu offers by itself, after the families.
void runFilter(TBitmap& picture, const ParameterValues& values)
{
    // The row declares one parameter of the filter settings kind, so position 0 holds the grid,
    // the factor and the border option together. std::get throws if the value there is of another
    // kind.
    const FilterSettings& settings = std::get<FilterSettings>(values.at(0));
    filtern(settings.border, settings.kernel, settings.factor, picture);
}

// Builds the row and puts it into the operation table on the first call. Later calls only return
// the same object, so every test in the process can ask for it.
const Operation& gridOperation()
{
    // Static, so the row outlives each window whose menu offers it. The span covers exactly the
    // one Parameter that filterSettingsParameter() returns by reference; a length above 1 would
    // read past it.
    static const Operation row { "test-matrix", "Mit der Matrix", "Filtert mit der Matrix", nullptr,
        OperationKind::Pixels, PixelFormat::Bit24,
        std::span<const Parameter>(&filterSettingsParameter(), 1), runFilter, nullptr };
    // SetUp runs before each test, but the initialiser of a static runs once, so the row enters
    // the table a single time. A second entry would upset the comparison of menu and table.
    static const bool registered = [] {
        registerOperation(row);
        return true;
    }();
    (void)registered;
    return row;
}

// Drives the menu and its dialogs by object name and judges the outcome by the window's model and
// view. Dialogs are looked up among the children of the window anew each time, so the helpers keep
// no state of their own.
class VerfahrenMenuTest : public WindowTest {
protected:
    void SetUp() override
    {
        // Must come before the base class sets up, so that the row is already in the table when a
        // menu is filled from it there.
        gridOperation();
        WindowTest::SetUp();
    }

    // The entries in menu order without the separators, so first() and last() are real operations.
    QList<QAction*> items() const
    {
        QList<QAction*> found;
        for (QAction* item : window->verfahrenMenu->actions()) {
            if (!item->isSeparator())
                found << item;
        }
        return found;
    }
    // Opens the dialog of an operation by its item and returns it once shown.
    VerfahrenDialog& open(const char* id)
    {
        // An item is named "Verfahren-" plus the operation's id, for example "Verfahren-median".
        // The menu's own children are asked first, then the whole window, as an item need not be a
        // child of the menu that lists it.
        QAction* item = window->verfahrenMenu->findChild<QAction*>(
            QStringLiteral("Verfahren-") + QLatin1String(id));
        if (!item)
            item = window->findChild<QAction*>(QStringLiteral("Verfahren-") + QLatin1String(id));
        EXPECT_NE(item, nullptr) << id;
        item->trigger();
        return shownDialog();
    }
    // Children of the window can include dialogs that are hidden, so visibility decides. With
    // several visible the last one found would be returned; the tests therefore close one dialog
    // before they open the next.
    VerfahrenDialog& shownDialog() const
    {
        VerfahrenDialog* shown = nullptr;
        for (VerfahrenDialog* dialog : window->findChildren<VerfahrenDialog*>()) {
            if (dialog->isVisible())
                shown = dialog;
        }
        EXPECT_NE(shown, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        return *shown;
    }
    bool dialogOpen() const
    {
        for (VerfahrenDialog* dialog : window->findChildren<VerfahrenDialog*>()) {
            if (dialog->isVisible())
                return true;
        }
        return false;
    }
    // Finds a widget by type and object name together. The template argument has to match the
    // widget's class or a base of it, otherwise nothing is found.
    template <typename Widget> static Widget& field(VerfahrenDialog& dialog, const QString& name)
    {
        auto* found = dialog.findChild<Widget*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return *found;
    }
    static QDoubleSpinBox& number(VerfahrenDialog& dialog, const char* parameter)
    {
        // The number field of a parameter is named after its id with "-zahl" behind it, so
        // "anteil" is found as "anteil-zahl".
        return field<QDoubleSpinBox>(dialog, QLatin1String(parameter) + QStringLiteral("-zahl"));
    }
    // Ticks "Vorschau" and waits for the preview of the values as they stand.
    void preview(VerfahrenDialog& dialog)
    {
        field<QCheckBox>(dialog, QStringLiteral("Vorschau")).setChecked(true);
        waitForPreview(dialog);
    }
    void waitForPreview(VerfahrenDialog& dialog)
    {
        // Both conditions count: a preview already shown may belong to the values before the last
        // change, and nothing pending does not yet mean that a preview exists. The ASSERT leaves
        // only this helper, so the calling test goes on after a timeout.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !dialog.previewPending() && window->model().preview() != nullptr; }));
    }
    void loadCoded()
    {
        // Width and height differ, so a result with its sides exchanged would show.
        load(writePicture(QStringLiteral("bunt.bmp"), 37, 23, codedColour));
        ASSERT_EQ(view().width(), 37);
    }
};

} // namespace

TEST_F(VerfahrenMenuTest, EveryItemOpensADialogWithItsDeclaredFieldsAndEscClosesOnlyIt)
{
    // The items are the table's: its operations without a button (no preset), and the row
    // registered here, which stands alone after the others.
    QStringList offered;
    // An operation belongs in the menu if it has a menu text of its own, or if it has no button
    // and changes pixels or turns the picture. The menu is compared with this rule and not with a
    // fixed list, so a new table row needs no change here.
    for (const Operation& operation : operations()) {
        if (operation.menuItem
            || (!operation.control
                && (operation.kind == OperationKind::Pixels
                    || operation.kind == OperationKind::Turn)))
            offered << QLatin1String(operation.id);
    }
    QStringList listed;
    for (const QAction* item : items())
        listed << item->data().toString();
    // Menu and table may be ordered differently, so only the sets of ids are compared. What
    // matters about the order, the extra row last and behind a separator, is checked separately
    // below.
    listed.sort();
    offered.sort();
    EXPECT_EQ(listed, offered);
    EXPECT_EQ(items().last()->data().toString(), QStringLiteral("test-matrix"));
    EXPECT_TRUE(window->verfahrenMenu->actions()
                    .at(window->verfahrenMenu->actions().size() - 2)
                    ->isSeparator());

    for (QAction* item : items()) {
        const Operation& operation = *verfahrenOperation(*item);
        SCOPED_TRACE(operation.id);
        const QString text = operation.menuItem
            ? QString::fromUtf8(operation.menuItem)
            : QString::fromUtf8(operation.caption) + QStringLiteral(" …");
        EXPECT_EQ(plainCaption(item->text().toUtf8().constData()), text);
        item->trigger();
        VerfahrenDialog& dialog = shownDialog();
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(operation.caption));
        EXPECT_EQ(field<QLabel>(dialog, QStringLiteral("Beschreibung")).text(),
            QString::fromUtf8(operation.description));
        bool readsPanel = false;
        for (const Parameter& parameter : operation.parameters) {
            SCOPED_TRACE(parameter.id);
            const QString id = QLatin1String(parameter.id);
            const QString tip = QString::fromUtf8(parameter.tooltip);
            // The radio buttons of a parameter are named id, hyphen, choice, as in
            // "schwelle-otsu". The hyphen in the pattern keeps out a parameter whose id merely
            // begins with the same letters.
            const auto radios = dialog.findChildren<QRadioButton*>(
                QRegularExpression(QStringLiteral("^") + id + QStringLiteral("-")));
            switch (parameter.kind) {
            case ParameterKind::Integer:
            case ParameterKind::IntegerOrName: {
                QDoubleSpinBox& box = number(dialog, parameter.id);
                // The field is a QDoubleSpinBox even for whole numbers, since a range up to
                // 4294967295 does not fit the int of a QSpinBox. A double holds such numbers
                // exactly, so comparing with == is sound.
                EXPECT_EQ(box.minimum(), static_cast<double>(parameter.minimum));
                EXPECT_EQ(box.maximum(), static_cast<double>(parameter.maximum));
                EXPECT_EQ(box.value(), static_cast<double>(parameter.defaultNumber));
                EXPECT_EQ(box.toolTip(), tip);
                if (parameter.kind == ParameterKind::IntegerOrName) {
                    // The number's own button and one for each name.
                    EXPECT_EQ(radios.size(), static_cast<qsizetype>(parameter.names.size()) + 1);
                }
                break;
            }
            case ParameterKind::Choice:
                EXPECT_EQ(radios.size(), static_cast<qsizetype>(parameter.names.size()));
                break;
            case ParameterKind::FilterSettings:
                readsPanel = true;
                break;
            }
        }
        // The grid, the factor and the border option stay in the main window: it names them.
        const QLabel& uses = field<QLabel>(dialog, QStringLiteral("Verwendet"));
        // The label appears only for operations that take the filter settings. It is read while
        // the dialog is open, because isVisible() is false for each child of a hidden dialog.
        EXPECT_EQ(uses.isVisible(), readsPanel);
        if (readsPanel) {
            EXPECT_TRUE(uses.text().endsWith(QStringLiteral(": Ignorieren")))
                << uses.text().toStdString();
        }
        EXPECT_EQ(dialog.findChild<QGroupBox*>(QStringLiteral("Kerne")) != nullptr,
            readsKernel(operation));

        activate(dialog);
        // Each dialog is closed before the next item is triggered, otherwise shownDialog() could
        // pick the wrong one.
        press(Qt::Key_Escape);
        EXPECT_FALSE(dialogOpen());
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(VerfahrenMenuTest, TheNumbersWriteTheirMinusAsTheLessonsDoAndKeepToTheirRange)
{
    VerfahrenDialog& salz = open("rauschen-salz");
    QDoubleSpinBox& anteil = number(salz, "anteil");
    anteil.setFocus(Qt::OtherFocusReason);
    anteil.selectAll();
    QTest::keyClicks(&anteil, QStringLiteral("250"));
    EXPECT_EQ(anteil.value(), 25.0); // the 0 that would leave the range is refused
    QDoubleSpinBox& saat = number(salz, "saat");
    // 4294967295 is 2^32 − 1. The text must show it in full, with no grouping marks and no
    // exponent.
    saat.setValue(4294967295.0);
    EXPECT_EQ(saat.text(), QStringLiteral("4294967295"));
    salz.reject();

    // A minus typed either way is the lessons' "−", and the amount runs as typed.
    VerfahrenDialog& helligkeit = open("helligkeit");
    QDoubleSpinBox& betrag = number(helligkeit, "betrag");
    EXPECT_EQ(betrag.minimum(), -255.0);
    betrag.setFocus(Qt::OtherFocusReason);
    betrag.selectAll();
    QTest::keyClicks(&betrag, QStringLiteral("-30"));
    EXPECT_EQ(betrag.value(), -30.0);
    betrag.selectAll();
    // keyClicks sends Latin-1 characters, and the minus sign U+2212 is not one of them, so its key
    // event is built by hand with the sign as its text.
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("−"));
    QApplication::sendEvent(&betrag, &minus);
    QTest::keyClicks(&betrag, QStringLiteral("40"));
    EXPECT_EQ(betrag.value(), -40.0);
    EXPECT_EQ(betrag.text(), QStringLiteral("−40"));
    QTest::keyClicks(&betrag, QStringLiteral("0"));
    EXPECT_EQ(betrag.value(), -40.0); // −400 lies outside
    click(&field<QPushButton>(helligkeit, QStringLiteral("OK")));
    EXPECT_EQ(window->model().undoName(), "Helligkeit erhöhen");
    // The field works in doubles, but the operation receives a whole number: the step records −40
    // as std::int64_t, and std::get would throw for another kind.
    EXPECT_EQ(std::get<std::int64_t>(window->model().making().values.at(0)), -40);
}

TEST_F(VerfahrenMenuTest, ThePreviewShowsInTheViewAndEveryWayOfCancellingTakesItBackExactly)
{
    loadCoded();
    enum class Way { Abbrechen, Esc, Close, Untick };
    // Each way starts from what the one before left behind, so a preview not fully taken back
    // would also disturb the following rounds.
    for (const Way way : { Way::Abbrechen, Way::Esc, Way::Close, Way::Untick }) {
        SCOPED_TRACE(static_cast<int>(way));
        // All of this is taken before the dialog opens, as the state that cancelling has to bring
        // back: picture, revision, undo name, number of steps and session.
        const TBitmap before = view();
        const QImage beforeImage = imageOf(view());
        const Model& model = window->model();
        const std::uint64_t revision = model.revision();
        const std::string undoName = model.undoName();
        const std::size_t steps = model.history().steps();
        const Session session = model.session();

        VerfahrenDialog& dialog = open("schwelle");
        number(dialog, "schwelle").setValue(5);
        preview(dialog);
        const QImage previewed = imageOf(view());
        EXPECT_FALSE(previewed == beforeImage);
        // A value changed while previewing is previewed anew.
        number(dialog, "schwelle").setValue(15);
        waitForPreview(dialog);
        EXPECT_FALSE(imageOf(view()) == previewed);
        // What the view shows on the screen, too.
        const QImage panel = shownPanel();
        // view() is the model's picture; this compares a pixel of what the panel really paints, so
        // a preview that never reached the screen would fail.
        EXPECT_EQ(shownPixel(panel, 3, 4), pixelOf(view(), 3, 4));

        switch (way) {
        case Way::Abbrechen:
            click(&field<QPushButton>(dialog, QStringLiteral("Abbrechen")));
            break;
        case Way::Esc:
            activate(dialog);
            press(Qt::Key_Escape);
            break;
        case Way::Close:
            dialog.close();
            break;
        case Way::Untick:
            field<QCheckBox>(dialog, QStringLiteral("Vorschau")).setChecked(false);
            EXPECT_TRUE(dialogOpen());
            break;
        }
        EXPECT_EQ(model.preview(), nullptr);
        // The key is compared as well as the pixels: a picture that looks the same but has another
        // key does not pass.
        EXPECT_EQ(view().storeKey(), before.storeKey());
        EXPECT_TRUE(imageOf(view()) == beforeImage);
        EXPECT_EQ(window->I1->width(), 37);
        EXPECT_EQ(model.revision(), revision);
        EXPECT_EQ(model.undoName(), undoName);
        EXPECT_EQ(model.history().steps(), steps);
        // Cancelled values must not be kept, or the next dialog would open with the 15 typed here.
        EXPECT_TRUE(model.parameterValuesGiven().empty());
        EXPECT_TRUE(model.session().view.storeKey() == session.view.storeKey());
        EXPECT_EQ(model.session().parameters, session.parameters);
        // Unticking takes back the preview but leaves the dialog open, so this way still has to
        // close it before the next round.
        if (way == Way::Untick)
            shownDialog().reject();
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(VerfahrenMenuTest, OkIsOneStepAsAPressAndTheValuesComeBackInTheNextDialogAndRun)
{
    loadCoded();
    click(window->CB1); // the automatic reset off: OK works on the view as it stands
    click(window->D5);
    const QImage inverted = imageOf(view());

    VerfahrenDialog& salz = open("rauschen-salz");
    number(salz, "anteil").setValue(40);
    // The seed is fixed, so preview and OK draw the same noise. Only then can the two pictures be
    // compared for equality further down.
    number(salz, "saat").setValue(4294967295.0);
    preview(salz);
    const QImage previewed = imageOf(view());
    activate(salz);
    number(salz, "saat").setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Return); // Enter is OK, also in a number's field
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(window->model().undoName(), "Salz-und-Pfeffer-Rauschen");
    EXPECT_TRUE(imageOf(view()) == previewed);
    EXPECT_FALSE(previewed == inverted);
    // One undo must lead to the inverted picture. If the preview had been recorded as a step too,
    // the noise would still be there.
    window->undoItem->trigger();
    EXPECT_TRUE(imageOf(view()) == inverted);
    EXPECT_EQ(window->model().undoName(), "Bild invertieren");

    VerfahrenDialog& schwelle = open("schwelle");
    field<QRadioButton>(schwelle, QStringLiteral("schwelle-otsu")).setChecked(true);
    click(&field<QPushButton>(schwelle, QStringLiteral("OK")));
    EXPECT_EQ(window->model().undoName(), "Schwellenwert");
    // The value kept is the chosen name and not a number worked out from it, which is why the
    // radio button can be restored in the next dialog.
    EXPECT_TRUE(std::holds_alternative<Named>(window->model().making().values.at(0)));

    // Opens both dialogs, reads their fields and rejects them, so that looking changes nothing and
    // the same check can run again after the restart.
    auto expectKept = [this] {
        VerfahrenDialog& again = open("rauschen-salz");
        EXPECT_EQ(number(again, "anteil").value(), 40.0);
        EXPECT_EQ(number(again, "saat").value(), 4294967295.0);
        again.reject();
        VerfahrenDialog& otsu = open("schwelle");
        EXPECT_TRUE(field<QRadioButton>(otsu, QStringLiteral("schwelle-otsu")).isChecked());
        EXPECT_FALSE(field<QRadioButton>(otsu, QStringLiteral("schwelle-wert")).isChecked());
        otsu.reject();
    };
    expectKept();
    // The session kept when the window closes brings them back in the next run.
    window->close();
    // The order matters: closing keeps the session, the new window starts, and only the menu item
    // for restoring brings the values in.
    startWindow();
    window->restoreSessionItem->trigger();
    expectKept();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(VerfahrenMenuTest, TheKernelButtonsTypeIntoTheGridAsTheKeyboardDoes)
{
    loadCoded();
    VerfahrenDialog& dialog = open("vorzeichen");
    field<QRadioButton>(dialog, QStringLiteral("negativ-versatz")).setChecked(true);
    struct Case {
        const char* button;
        QStringList cells;
    };
    // The nine cells are listed row by row: index i stands in column i % 3 and row i / 3, so index
    // 5 is cell (2, 1), the right end of the middle row. Sobel x has "2" there.
    const Case cases[] = {
        { "Sobel x", { "-1", "0", "1", "-2", "0", "2", "-1", "0", "1" } },
        { "Sobel y", { "-1", "-2", "-1", "0", "0", "0", "1", "2", "1" } },
        { "Prewitt x", { "-1", "0", "1", "-1", "0", "1", "-1", "0", "1" } },
        { "Prewitt y", { "-1", "-1", "-1", "0", "0", "0", "1", "1", "1" } },
        { "Laplace", { "0", "1", "0", "1", "-4", "1", "0", "1", "0" } },
    };
    // A factor other than 1 to begin with, so that the first button shows that it sets the factor
    // along with the cells.
    window->Edit1->setText(QStringLiteral("3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        click(&field<QPushButton>(dialog, QLatin1String(c.button)));
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(window->SG1->cell(i % 3, i / 3), c.cells[i]);
        EXPECT_EQ(window->Edit1->text(), QStringLiteral("1"));
        EXPECT_EQ(window->model().entries().cells[4], c.cells[4].toStdString());
        EXPECT_EQ(window->model().entries().factor, "1");
    }
    // The preview and OK filter with what the grid now holds.
    preview(dialog);
    const QImage previewed = imageOf(view());
    click(&field<QPushButton>(dialog, QStringLiteral("OK")));
    EXPECT_TRUE(imageOf(view()) == previewed);
    EXPECT_EQ(window->model().undoName(), "Filter mit Vorzeichen");
    TBitmap expected;
    // Worked out directly from savedPicture(), as view() already holds the filtered result. The
    // kernel is Laplace, the last button clicked in the loop, and the rule is the one chosen by
    // "negativ-versatz".
    expected.assign(window->savedPicture());
    filternMitVorzeichen(BorderOption::Ignorieren, { 0, 1, 0, 1, -4, 1, 0, 1, 0 }, 1,
        NegativeRule::Versatz, expected);
    EXPECT_TRUE(imageOf(view()) == imageOf(expected));

    // Typed like keys: until a step applies it, the field's own undo takes it back.
    window->model().undo();
    VerfahrenDialog& again = open("vorzeichen");
    click(&field<QPushButton>(again, QStringLiteral("Sobel y")));
    again.reject();
    activate(*window);
    // Column 1, row 1 is the centre, index 4. Laplace left −4 there and Sobel y has just put 0 in
    // its place, so the undo below must bring back "-4". The editor needs the focus, as the undo
    // item then names the entry in the field and not the last step on the picture.
    QLineEdit* centre = window->SG1->editor(1, 1);
    centre->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(window->undoItem->text(), QStringLiteral("&Rückgängig: Eingabe im Feld"));
    window->undoItem->trigger();
    EXPECT_EQ(window->SG1->cell(1, 1), QStringLiteral("-4"));
    EXPECT_EQ(window->model().entries().cells[4], "-4");
}

TEST_F(VerfahrenMenuTest, AltVOpensTheMenuAndTheKeyboardReachesEveryDialog)
{
    activate(*window);
    window->SG1->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget(), window->verfahrenMenu);
    // Return takes the entry that Alt+V highlighted on opening, which has to be the first; the
    // addresses of the two table rows are compared to prove it.
    press(Qt::Key_Return);
    VerfahrenDialog& dialog = shownDialog();
    const Operation& first = dialog.operation();
    EXPECT_EQ(&first, verfahrenOperation(*items().first()));
    activate(dialog);
    // With no field touched, Return confirms the dialog with the values it opened with.
    press(Qt::Key_Return);
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(window->model().undoName(), first.caption);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(VerfahrenMenuTest, TheWindowGoingWithADialogOpenTakesItAlongUntouched)
{
    VerfahrenDialog& dialog = open("median");
    preview(dialog);
    // The dialog goes with the window, after the model it previewed on.
    startWindow();
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(window->model().preview(), nullptr);
}

TEST_F(VerfahrenMenuTest, AnEntryThatIsNoIntegerShowsNoPreviewAndOkSaysSoAsTheFilterDoes)
{
    loadCoded();
    // "zwei" has index 1, so it stands in column 1, row 0; the same cell is expected to have the
    // focus at the end.
    setKernel({ "-1", "zwei", "1", "-2", "0", "2", "-1", "0", "1" }, "1");
    const std::string undoName = window->model().undoName();
    VerfahrenDialog& dialog = open("vorzeichen");
    // Ticked directly and not through preview(), which would wait in vain for a preview that
    // cannot come.
    field<QCheckBox>(dialog, QStringLiteral("Vorschau")).setChecked(true);
    EXPECT_TRUE(field<QLabel>(dialog, QStringLiteral("VorschauStand"))
                    .text()
                    .startsWith(QStringLiteral("Keine Vorschau: ")));
    EXPECT_EQ(window->model().preview(), nullptr);
    click(&field<QPushButton>(dialog, QStringLiteral("OK")));
    EXPECT_FALSE(dialogOpen());
    // Exactly one message, the one from OK. The failed preview reports in the dialog's label
    // alone, and the undo name stays as it was because no step was made.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(window->model().undoName(), undoName);
    // The failed entry has the focus, to be typed over, as after "Filter anwenden".
    EXPECT_EQ(window->focusWidget(), window->SG1->editor(1, 0));
    // The main window's own filter button meets the same entry, and its message must match the
    // dialog's word for word.
    click(window->D2);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], messages[1]);
}
