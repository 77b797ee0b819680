#pragma once

#include "model/model.h"

#include <QObject>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class TStringGrid;

// The filter's controls of the window as one part: the grid, the factor field, the border group
// and the preset list. It turns what they hold into FilterSettings, writes settings into them,
// runs the filter and the presets on the model with what is typed, and tells its listeners while
// the user types.
class FilterPanel : public QObject {
    Q_OBJECT

public:
    FilterPanel(Model& model, TStringGrid& grid, QLineEdit& factor, QGroupBox& border,
        QComboBox& presets, QObject* parent = nullptr);

    // The grid row by row, then the factor, converted with the platform's rules; throws the
    // conversion's message for the first entry that is no integer. Without a border option
    // chosen, the model's stands.
    FilterSettings read() const;
    // Writes settings into the controls.
    void show(const FilterSettings& settings);

    // The item index of the border group: 0 "Spiegeln", 1 "Erweitern", 2 "Ignorieren"; -1 when
    // none is set.
    int borderOption() const;
    void setBorderOption(int index);

    // Runs the filter or a preset as its press does. A preset first writes its kernel and factor
    // into the controls. An entry that does not convert is reported after the automatic reset
    // and then has the focus with its text selected, so that the user can type over it.
    void press(const Operation& operation);

    // Undo and redo of the typing in the focused field, where there is typing in it that no
    // change of the picture has applied since and that is not yet undone (or redone). True when
    // the field took it; otherwise the picture's step is meant.
    bool undoTyping();
    bool redoTyping();
    bool canUndoTyping() const;
    bool canRedoTyping() const;

protected:
    // Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z in a text field are the field's own undo and redo.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The grid, the factor or the border option changed (typed, chosen or written).
    void edited();
    // What undoTyping() or redoTyping() would do has changed (typing, the focus, a step).
    void typingChanged();
    // Ctrl+Z, or Ctrl+Y and Ctrl+Shift+Z, in one of the panel's fields.
    void undoKey();
    void redoKey();

private:
    // As read(), naming in `failed` the entry that did not convert.
    FilterSettings read(QLineEdit*& failed) const;
    // The settings with the border option chosen in the group; without one, as they are.
    FilterSettings withChosenBorder(FilterSettings settings) const;
    // The text fields of the panel: the grid's cells, the factor, the preset list's text.
    std::vector<QLineEdit*> fields() const;
    QLineEdit* focusedField() const;
    // The typing so far counts as applied: the fields forget their undo and redo.
    void acceptTyping();
    void modelChanged(const Changes& changes);

    Model& m_model;
    TStringGrid& m_grid;
    QLineEdit& m_factor;
    QGroupBox& m_border;
    QComboBox& m_presets;
    std::uint64_t m_revision = 0;
    Listeners::Subscription m_modelListener;
};
