/*
 * Ties the filter's text fields and border buttons to the model's entries in both directions and
 * settles whether an undo belongs to a field. What is typed or chosen goes through edited into the
 * model; entries changed there come back through modelChanged and showEntries, with m_showing
 * breaking the loop between the two. A change of the model's revision makes acceptTyping clear the
 * fields' own undo. Undo keys are caught in eventFilter and leave as signals, and typingChanged
 * tells listeners to ask again what can be undone.
 */
#include "app/filterpanel.h"

#include "ops/explain.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <algorithm>

namespace {

enum class TextEditKey { None, Undo, Redo };

TextEditKey textEditKey(const QKeyEvent& key)
{
    // The keypad flag is dropped and the rest compared exactly: Ctrl+Shift+Z is not an undo but
    // falls through to the redo test, and Ctrl+Alt+Z matches neither.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_Z)
        return TextEditKey::Undo;
    if ((modifiers == Qt::ControlModifier && key.key() == Qt::Key_Y)
        || (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_Z))
        return TextEditKey::Redo;
    return TextEditKey::None;
}

} // namespace

FilterPanel::FilterPanel(Model& model, TStringGrid& grid, QLineEdit& factor, QGroupBox& border,
    QComboBox& presets, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_grid(grid)
    , m_factor(factor)
    , m_border(border)
    , m_presets(presets)
{
    for (QLineEdit* field : fields()) {
        // The preset list's text is not one of the entries, so typing there affects only the undo
        // state.
        if (field != m_presets.lineEdit())
            connect(field, &QLineEdit::textChanged, this, &FilterPanel::edited);
        connect(field, &QLineEdit::textChanged, this, &FilterPanel::typingChanged);
        field->installEventFilter(this);
    }
    m_presets.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FilterPanel::typingChanged);
    m_revision = m_model.revision();
    // The model starts from what the controls hold. This comes before the subscription, so it does
    // not return as modelChanged.
    m_model.setEntries(entriesShown());
    m_modelListener = m_model.subscribe([this](const Changes& changes) { modelChanged(changes); });
    for (QRadioButton* item : m_border.findChildren<QRadioButton*>())
        connect(item, &QRadioButton::toggled, this, &FilterPanel::edited);
}

QLineEdit* FilterPanel::entryField(int entry) const
{
    // Entry 5, for example, is column 2, row 1.
    return entry == kFactorEntry ? &m_factor : m_grid.editor(entry % 3, entry / 3);
}

TypedEntries FilterPanel::entriesShown() const
{
    TypedEntries entries;
    for (int i = 0; i < static_cast<int>(entries.cells.size()); ++i)
        entries.cells[static_cast<std::size_t>(i)] = entryField(i)->text().toStdString();
    entries.factor = m_factor.text().toStdString();
    const int option = borderOption();
    entries.border
        = option >= 0 ? kBorderOptions[static_cast<std::size_t>(option)] : m_model.entries().border;
    return entries;
}

void FilterPanel::edited()
{
    // While the model's entries are written in, the controls hold a mixture of old and new.
    if (!m_showing)
        m_model.setEntries(entriesShown());
}

void FilterPanel::showEntries()
{
    const TypedEntries& entries = m_model.entries();
    // setText emits textChanged at once. Without the flag, the first cell written would send the
    // other cells' old texts back to the model through edited.
    const QScopedValueRollback showing(m_showing, true);
    auto write = [](QLineEdit* field, const std::string& entry) {
        // Rewriting the same text would throw away the field's own undo.
        if (const QString text = QString::fromStdString(entry); field->text() != text)
            field->setText(text);
    };
    for (int i = 0; i < static_cast<int>(entries.cells.size()); ++i)
        write(entryField(i), entries.cells[static_cast<std::size_t>(i)]);
    write(&m_factor, entries.factor);
    // The position found serves as the button's index, so the border must be one of
    // kBorderOptions.
    const auto option = std::find(kBorderOptions.begin(), kBorderOptions.end(), entries.border);
    setBorderOption(static_cast<int>(option - kBorderOptions.begin()));
}

int FilterPanel::borderOption() const
{
    // The index is a button's place among the group's children, so the buttons must be created in
    // the order of kBorderOptions.
    const QList<QRadioButton*> items = m_border.findChildren<QRadioButton*>();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i]->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

void FilterPanel::setBorderOption(int index)
{
    // Outside showEntries, a button newly checked here also reaches the model, through toggled and
    // edited.
    m_border.findChildren<QRadioButton*>().at(index)->setChecked(true);
}

void FilterPanel::press(const Operation& operation)
{
    try {
        m_model.applyEntries(operation);
    } catch (const AppError&) {
        const std::optional<int> entry = m_model.failedEntry();
        // Other operations do not read the entries, so their errors leave the focus alone.
        if ((operation.kind == OperationKind::Filter || readsKernel(operation)) && entry) {
            QLineEdit* failed = entryField(*entry);
            failed->setFocus(Qt::OtherFocusReason);
            failed->selectAll();
        }
        // Passed on only after the field is selected, so the caller reports the error with the
        // field ready.
        throw;
    }
}

void FilterPanel::typeKernel(const Kernel& kernel, std::uint16_t factor)
{
    for (int i = 0; i <= kFactorEntry; ++i) {
        QLineEdit* field = entryField(i);
        const QString text = QString::number(
            i == kFactorEntry ? std::int32_t { factor } : kernel[static_cast<std::size_t>(i)]);
        // Texts are compared, not numbers: "01" is retyped as "1".
        if (field->text() == text)
            continue;
        // Inserting over the selection keeps the field's undo history, which setText would clear.
        field->selectAll();
        field->insert(text);
    }
}

bool FilterPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A text field would take Ctrl+Z and Ctrl+Y as its own undo at any time, and the preset list
    // passes them to its field without asking that field's filters: the keys are claimed here and
    // go to the window's undo and redo, which undo the typing or the picture's step, as they say.
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        || (!qobject_cast<QLineEdit*>(watched) && watched != &m_presets))
        return QObject::eventFilter(watched, event);
    const TextEditKey edit = textEditKey(*static_cast<QKeyEvent*>(event));
    if (edit == TextEditKey::None)
        return false;
    // Accepting the override keeps shortcuts from taking the key; it then returns as a KeyPress,
    // and only that one emits the signal.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (edit == TextEditKey::Undo)
        emit undoKey();
    else
        emit redoKey();
    // The field must not see the key, or it would undo a second time by itself.
    return true;
}

std::vector<QLineEdit*> FilterPanel::fields() const
{
    std::vector<QLineEdit*> all;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            all.push_back(m_grid.editor(col, row));
    }
    all.push_back(&m_factor);
    all.push_back(m_presets.lineEdit());
    return all;
}

QLineEdit* FilterPanel::focusedField() const
{
    const std::vector<QLineEdit*> all = fields();
    QWidget* focus = QApplication::focusWidget();
    // An editable combo box holds the focus itself on behalf of its text field.
    if (focus == &m_presets)
        return m_presets.lineEdit();
    for (QLineEdit* field : all) {
        if (field == focus)
            return field;
    }
    return nullptr;
}

bool FilterPanel::canUndoTyping() const
{
    const QLineEdit* field = focusedField();
    return field && field->isUndoAvailable();
}

bool FilterPanel::canRedoTyping() const
{
    const QLineEdit* field = focusedField();
    return field && field->isRedoAvailable();
}

bool FilterPanel::undoTyping()
{
    if (!canUndoTyping())
        return false;
    // The field exists, since canUndoTyping has just found it. The restored text reaches the model
    // through textChanged.
    focusedField()->undo();
    return true;
}

bool FilterPanel::redoTyping()
{
    if (!canRedoTyping())
        return false;
    focusedField()->redo();
    return true;
}

void FilterPanel::acceptTyping()
{
    for (QLineEdit* field : fields()) {
        if (!field->isUndoAvailable() && !field->isRedoAvailable())
            continue;
        // Setting the text anew clears the field's undo; the text, cursor and selection stay.
        const int cursor = field->cursorPosition();
        // This is -1 without a selection, and then only the cursor is put back.
        const int start = field->selectionStart();
        const auto length = static_cast<int>(field->selectedText().size());
        // The field's signals stay silent here; the one typingChanged after the loop covers all
        // the fields.
        const QSignalBlocker quiet(field);
        field->setText(field->text());
        if (start >= 0)
            field->setSelection(start, length);
        else
            field->setCursorPosition(cursor);
    }
    emit typingChanged();
}

void FilterPanel::modelChanged(const Changes& changes)
{
    // Typing alone may also notify; while the revision stands, the fields keep their undo, and
    // showEntries leaves texts that already match untouched.
    if (m_model.revision() != m_revision) {
        m_revision = m_model.revision();
        acceptTyping();
    }
    if (changes.entries)
        showEntries();
}
