#pragma once

#include "lesson/zahlenbild.h"

#include <QDialog>

class Model;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TStringGrid;

// "Datei → Neues Bild aus Zahlen …": the width and the height, the fill to start from and a grid
// with one cell a pixel, each left empty showing the fill's value; OK makes the picture the
// source as the step "Neues Bild", a cell that reads as no colour is refused with its message.
// Enter is OK and Esc "Abbrechen"; Tab goes through the cells in reading order, as in the main
// window's grid. Modal to the window it opens over; closed, it is gone.
class ZahlenbildDialog : public QDialog {
    Q_OBJECT

public:
    // Opens the dialog over `window`, or brings up the one already open.
    static ZahlenbildDialog& open(Model& model, QWidget& window);

    ZahlenbildDialog(Model& model, QWidget& window);

    // What the dialog holds as typed.
    const Zahlenbild& bild() const { return m_bild; }
    // The grid of the current size; a change of size makes a new one.
    TStringGrid& grid() const { return *m_grid; }
    // OK: the picture becomes the source and the dialog closes; for a cell that reads as no
    // colour the focus goes to it and its message is thrown (AppError), the dialog staying open.
    void take();

private:
    // A grid of the size the spin boxes hold, with the cells typed so far.
    void makeGrid();
    // Moves the dialog, grown with its grid, back inside the screen's area.
    void keepOnScreen(const QRect& screen);
    // The fill chosen and its value, into the picture and the empty cells.
    void takeFill();
    void showFill();

    Model& m_model;
    Zahlenbild m_bild;
    // What each fill's value was set to last, so that switching fills keeps both.
    std::uint32_t m_grauwert;
    std::uint32_t m_saat = 1;

    QSpinBox* m_breite = nullptr;
    QSpinBox* m_hoehe = nullptr;
    QComboBox* m_fuellung = nullptr;
    QLabel* m_wertLabel = nullptr;
    QSpinBox* m_wert = nullptr;
    QScrollArea* m_scroll = nullptr;
    TStringGrid* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
};
