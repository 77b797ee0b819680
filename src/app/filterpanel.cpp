#include "app/filterpanel.h"

#include "ops/explain.h"
#include "platform/convert.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

namespace {

enum class TextEditKey { None, Undo, Redo };

TextEditKey textEditKey(const QKeyEvent& key)
{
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
        if (field != m_presets.lineEdit())
            connect(field, &QLineEdit::textChanged, this, &FilterPanel::edited);
        connect(field, &QLineEdit::textChanged, this, &FilterPanel::typingChanged);
        field->installEventFilter(this);
    }
    m_presets.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FilterPanel::typingChanged);
    m_revision = m_model.revision();
    m_modelListener = m_model.subscribe([this](const Changes& changes) { modelChanged(changes); });
    for (QRadioButton* item : m_border.findChildren<QRadioButton*>())
        connect(item, &QRadioButton::toggled, this, &FilterPanel::edited);
}

FilterSettings FilterPanel::read() const
{
    QLineEdit* failed = nullptr;
    return read(failed);
}

FilterSettings FilterPanel::read(QLineEdit*& failed) const
{
    FilterSettings settings = m_model.filterSettings();
    auto convert = [&](QLineEdit* field) {
        failed = field;
        return strToInt(field->text());
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            settings.kernel[static_cast<std::size_t>(3 * row + col)]
                = convert(m_grid.editor(col, row));
    }
    settings.factor = factorFromValue(convert(&m_factor));
    failed = nullptr;
    return withChosenBorder(settings);
}

FilterSettings FilterPanel::withChosenBorder(FilterSettings settings) const
{
    if (const int option = borderOption(); option >= 0)
        settings.border = kBorderOptions[static_cast<std::size_t>(option)];
    return settings;
}

void FilterPanel::show(const FilterSettings& settings)
{
    auto write = [](QLineEdit* field, std::int32_t value) {
        // Rewriting the same text would throw away the field's own undo.
        if (const QString text = intToStr(value); field->text() != text)
            field->setText(text);
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            write(
                m_grid.editor(col, row), settings.kernel[static_cast<std::size_t>(3 * row + col)]);
    }
    write(&m_factor, settings.factor);
    setBorderOption(static_cast<int>(settings.border));
}

int FilterPanel::borderOption() const
{
    const QList<QRadioButton*> items = m_border.findChildren<QRadioButton*>();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i]->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

void FilterPanel::setBorderOption(int index)
{
    m_border.findChildren<QRadioButton*>().at(index)->setChecked(true);
}

void FilterPanel::press(const Operation& operation)
{
    TypedSettings typed;
    QLineEdit* failed = nullptr;
    if (operation.kind == OperationKind::Preset) {
        typed.settings = withPreset(withChosenBorder(m_model.filterSettings()), operation.preset);
        show(typed.settings);
    } else if (operation.kind == OperationKind::Filter) {
        try {
            typed.settings = read(failed);
        } catch (const AppError& error) {
            typed.error = error;
        }
    }
    try {
        m_model.apply(operation, typed);
    } catch (const AppError&) {
        if (failed && typed.error) {
            failed->setFocus(Qt::OtherFocusReason);
            failed->selectAll();
        }
        throw;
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
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (edit == TextEditKey::Undo)
        emit undoKey();
    else
        emit redoKey();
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
        const int start = field->selectionStart();
        const auto length = static_cast<int>(field->selectedText().size());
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
    if (m_model.revision() == m_revision)
        return;
    m_revision = m_model.revision();
    acceptTyping();
    // Settings that a step brought and the controls did not give (a kept session brought back)
    // are shown in them.
    if (changes.settings) {
        bool differ = true;
        try {
            differ = read() != m_model.filterSettings();
        } catch (const AppError&) {
        }
        if (differ)
            show(m_model.filterSettings());
    }
}
