#pragma once

#include "toolwindow.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>
#include <vector>

class Betrachter;
class FilterPanel;
class Histogramm;
class Kurzanleitung;
class Lupe;
class Model;
class SchrittFuerSchritt;
class QMenuBar;
class QWidget;
class TImage;
class UeberFarblabor;

// The owner of the windows beside the main window: it makes each at its first opening, places
// it beside the main window, brings it up, and deletes them all with itself.
class ToolWindows : public QObject {
    Q_OBJECT

public:
    // `window` is the main window they are placed beside, `viewPanel` the part of it that shows
    // the view, which they cover as little as they can; `viewControl` the view, which the
    // Pixel-Lupe explains; the help lists the keys of `menuBar`.
    ToolWindows(Model& model, FilterPanel& panel, QWidget& window, QWidget& viewPanel,
        TImage& viewControl, const QMenuBar& menuBar);
    ~ToolWindows() override;

    void showLupe();
    void showBetrachter();
    void showHistogramm();
    void showSchritt();
    void showKurzanleitung();
    void showUeber();

    // Each window once it has been opened, else nullptr.
    Lupe* lupe() const { return m_lupe; }
    Betrachter* betrachter() const { return m_betrachter; }
    Histogramm* histogramm() const { return m_histogramm; }
    SchrittFuerSchritt* schritt() const { return m_schritt; }
    Kurzanleitung* kurzanleitung() const { return m_kurzanleitung; }
    UeberFarblabor* ueber() const { return m_ueber; }

    // The keys of every tool window, each under its heading, for the Kurzanleitung.
    static std::vector<ToolWindowKeys> keys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows a new tool window where the user left one of its kind before (also in an earlier
    // run), else beside the main window (see placeToolWindow), and from then on remembers where
    // the user moves it.
    void place(QWidget& tool);
    // Writes the places in m_moved into the user's settings.
    void keepPlaces();

    Model& m_model;
    FilterPanel& m_panel;
    QWidget& m_window;
    QWidget& m_viewPanel;
    TImage& m_viewControl;
    bool m_placing = false;
    QHash<QString, QPoint> m_moved; // places the user moved tool windows to, not yet kept
    const QMenuBar& m_menuBar;
    Lupe* m_lupe = nullptr;
    Betrachter* m_betrachter = nullptr;
    Histogramm* m_histogramm = nullptr;
    SchrittFuerSchritt* m_schritt = nullptr;
    Kurzanleitung* m_kurzanleitung = nullptr;
    UeberFarblabor* m_ueber = nullptr;
};
