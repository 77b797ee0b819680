#pragma once

#include "model/listeners.h"
#include "ops/operation.h"

#include <QDialog>
#include <vector>

class FilterPanel;
class LatestJob;
class Model;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The dialog of an item of the menu "Verfahren", made from its operation's declaration: a field
// for each of its own parameters with the value its next press runs with, what of the main
// window's filter panel it uses, for an operation that reads the grid kernels to type into it,
// and "Vorschau", which shows the result in the view while the dialog is open (made off the GUI
// thread, the latest values only). OK keeps the values for the next time and applies the
// operation as one step, as a press does; "Abbrechen", Esc and closing take the preview back.
// Modal to the main window, whose view shows the preview.
class VerfahrenDialog : public QDialog {
    Q_OBJECT

public:
    // Opens the dialog of the operation over `window`; it deletes itself when closed.
    static VerfahrenDialog& open(
        const Operation& operation, Model& model, FilterPanel& panel, QWidget& window);

    VerfahrenDialog(const Operation& operation, Model& model, FilterPanel& panel, QWidget& window);
    ~VerfahrenDialog() override;

    const Operation& operation() const { return m_operation; }
    // The values the fields hold, in the order of the declaration (the filter settings as the
    // model holds them: they are the panel's).
    ParameterValues values() const;
    // True while a preview asked for has not come back yet.
    bool previewPending() const;

    void accept() override;
    void reject() override;

private:
    // The fields of one parameter; those its kind has not stay nullptr.
    struct Field {
        QDoubleSpinBox* number = nullptr; // Integer, IntegerOrName
        QRadioButton* numberChoice = nullptr; // IntegerOrName: the number rather than a name
        std::vector<QRadioButton*> names; // IntegerOrName, and a Choice of few names
        QComboBox* choice = nullptr; // a Choice of many names
    };

    void build();
    QWidget* fieldFor(const Parameter& parameter, const ParameterValue& value, Field& field);
    // The filter panel's part changed: the sentence follows, and the preview.
    void modelChanged();
    // Shows the preview of the values as they stand, or takes it back without "Vorschau".
    void refreshPreview();
    // Stops listening and previewing; the view shows the view again.
    void finish();

    const Operation& m_operation;
    Model& m_model;
    FilterPanel& m_panel;
    std::vector<Field> m_fields; // one for each parameter, in the declaration's order
    QLabel* m_uses = nullptr;
    QCheckBox* m_vorschau = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    LatestJob* m_job = nullptr;
    Listeners::Subscription m_modelListener;
    bool m_finished = false;
};
