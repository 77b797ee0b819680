#include "filterpanel.h"

#include "convert.h"
#include "stringgrid.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QGroupBox>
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
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            connect(m_grid.editor(col, row), &QLineEdit::textChanged, this, &FilterPanel::edited);
            m_grid.editor(col, row)->installEventFilter(this);
        }
    }
    connect(&m_factor, &QLineEdit::textChanged, this, &FilterPanel::edited);
    m_factor.installEventFilter(this);
    m_presets.lineEdit()->installEventFilter(this);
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
            write(m_grid.editor(col, row), settings.kernel[static_cast<std::size_t>(3 * row + col)]);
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
        typed.settings = m_model.filterSettings();
        if (const int option = borderOption(); option >= 0)
            typed.settings.border = kBorderOptions[static_cast<std::size_t>(option)];
        typed.settings = withPreset(typed.settings, operation.preset);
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
    const QEvent::Type type = event->type();
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const TextEditKey edit = textEditKey(*key);
    if (edit == TextEditKey::None)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed so that the menu's Ctrl+Z does not take it; the key press follows.
        key->accept();
        return true;
    }
    if (edit == TextEditKey::Undo)
        field->undo();
    else
        field->redo();
    return true;
}
