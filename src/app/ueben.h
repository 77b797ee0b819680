#pragma once

#include "app/toolwindow.h"
#include "lesson/uebung.h"
#include "model/listeners.h"

#include <QPoint>
#include <QWidget>
#include <optional>
#include <vector>

class Model;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TImage;

// The tool window "Üben": a task at one pixel of the picture the next operation reads (the
// pixel clicked in the view, the Lupe's pinned one, or the next of the Aufgabensatz), a field for
// each number the student computes, "Prüfen" marking each right or wrong with the hint for the
// first wrong one, "Lösung zeigen", "Neue Aufgabe" and the tally. While a task is open and its
// solution not shown, the other tool windows keep its result back (Model::hiddenTask).
class Ueben : public ToolWindow {
    Q_OBJECT

public:
    // The view whose clicks pose a task there; `pinned` the Lupe's pinned pixel, if any, which
    // the first task takes.
    Ueben(Model& model, TImage& viewControl, std::optional<QPoint> pinned);

    static const ToolWindowKeys keys;

    // Poses the task at a pixel of the picture read, in the channel chosen.
    void poseAt(QPoint pixel);
    // "Neue Aufgabe": the set's next place.
    void nextTask();
    // "Prüfen", "Lösung zeigen".
    void check();
    void showSolution();

    const Uebungslauf& lauf() const { return m_lauf; }
    // The task's fields in reading order.
    std::vector<QLineEdit*> fields() const
    {
        return { m_fields.begin(), m_fields.begin() + static_cast<std::ptrdiff_t>(m_shownFields) };
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The operation chosen and its values as typed; nullptr with a message where the entries do
    // not convert.
    const Operation* chosen(ParameterValues& values, std::string& message) const;
    // Makes the task at the pixel and channel afresh; nullopt with the message shown where it
    // cannot be made.
    std::optional<Uebung> make(TPoint pixel, Channel channel);
    void pose(TPoint pixel, Channel channel);
    // Shows the task posed: its texts, its cells and a field for each answer, empty unless
    // `keepTyped` and the task has as many fields as the one before.
    void showTask(bool keepTyped = false);
    void clearMarks();
    void mark(std::size_t field, bool right);
    void updateHidden();
    void updateTally();

    Model& m_model;
    TImage& m_viewControl;
    Listeners::Subscription m_modelListener;
    Uebungslauf m_lauf;
    bool m_posing = false;

    QComboBox* m_verfahren = nullptr;
    QComboBox* m_kanal = nullptr;
    QSpinBox* m_satz = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_settings = nullptr;
    QWidget* m_cellsArea = nullptr;
    std::vector<QLabel*> m_cells;
    QLabel* m_given = nullptr;
    QWidget* m_fieldsArea = nullptr;
    QGridLayout* m_fieldsLayout = nullptr;
    // Every field there can be, each in a box with its label above and its mark below; a task
    // shows the first m_shownFields.
    std::vector<QWidget*> m_fieldWidgets;
    std::vector<QLabel*> m_labels;
    std::vector<QLineEdit*> m_fields;
    std::vector<QLabel*> m_marks;
    std::size_t m_shownFields = 0;
    QLabel* m_hint = nullptr;
    QPlainTextEdit* m_solution = nullptr;
    QLabel* m_tally = nullptr;
    QPushButton* m_pruefen = nullptr;
    QPushButton* m_loesung = nullptr;
    QPushButton* m_neu = nullptr;
};
