#pragma once

#include "model/model.h"

#include <QObject>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class TStringGrid;

// The filter's controls of the window as one part: the grid, the factor field, the border group
// and the preset list. They are bound to the model's entries: what the user types or chooses is
// written into them at once, and entries the model changes (a preset, a kept session) are shown.
// It runs the filter and the presets on the model with the entries, and keeps the fields' own
// undo of the typing.
class FilterPanel : public QObject {
    Q_OBJECT

public:
    FilterPanel(Model& model, TStringGrid& grid, QLineEdit& factor, QGroupBox& border,
        QComboBox& presets, QObject* parent = nullptr);

    // The item index of the border group: 0 "Spiegeln", 1 "Erweitern", 2 "Ignorieren"; -1 when
    // none is set.
    int borderOption() const;
    void setBorderOption(int index);

    // Runs the filter or a preset as its press does (the model converts the entries; a preset
    // writes its kernel and factor into them). An entry that does not convert is reported after
    // the automatic reset and then has the focus with its text selected, so that the user can
    // type over it.
    void press(const Operation& operation);

    // Types a kernel into the grid and a factor into its field as the keyboard would: each field
    // that shows another number gets it as a typed edit, which the field's own undo takes back.
    void typeKernel(const Kernel& kernel, std::uint16_t factor);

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
    // What undoTyping() or redoTyping() would do has changed (typing, the focus, a step).
    void typingChanged();
    // Ctrl+Z, or Ctrl+Y and Ctrl+Shift+Z, in one of the panel's fields.
    void undoKey();
    void redoKey();

private:
    // What the controls hold, as entries; without a border option chosen, the model's stands.
    TypedEntries entriesShown() const;
    // The user typed or chose: the model takes the entries.
    void edited();
    // Writes the model's entries into the controls where they differ.
    void showEntries();
    // The grid's cells row by row, then the factor.
    QLineEdit* entryField(int entry) const;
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
    bool m_showing = false; // writing the model's entries into the controls
    Listeners::Subscription m_modelListener;
};
