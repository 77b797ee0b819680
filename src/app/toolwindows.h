#pragma once

#include "app/menuitems.h"
#include "app/placement.h"
#include "app/toolwindow.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <span>
#include <vector>

class Betrachter;
class Histogramm;
class Kurzanleitung;
class Lupe;
class Model;
class SchrittFuerSchritt;
class QMenuBar;
class QWidget;
class TImage;
class ToolWindows;
class Ueben;
class UeberFarblabor;

// One kind of tool window, declared once: the item of the main window's menu that opens it, its
// key, its keys for the Kurzanleitung, and how its owner makes it at its first opening.
struct ToolWindowKind {
    Menu menu;
    const char* item; // the menu item's object name
    const char* caption; // the menu item's caption, UTF-8, with its access key
    QKeySequence key; // empty for none
    const ToolWindowKeys* keys; // nullptr where it has none of its own
    QWidget* (*make)(ToolWindows& owner);
};

// The owner of the windows beside the main window: it makes each at its first opening as a window
// of the main window's own, places it beside the main window, brings it up, closes them all when
// the main window closes, and deletes them all with itself.
class ToolWindows : public QObject {
    Q_OBJECT

public:
    // `window` is the main window they are placed beside, `viewPanel` the part of it that shows
    // the view, which they cover as little as they can, and what lies left of it and the menus
    // of `menuBar` they never cover; `viewControl` the view, which the Pixel-Lupe explains; the
    // help lists the keys of `menuBar`.
    ToolWindows(Model& model, QWidget& window, QWidget& viewPanel, TImage& viewControl,
        const QMenuBar& menuBar);
    ~ToolWindows() override;

    // Every kind of tool window, in the order of the menus.
    static std::span<const ToolWindowKind> kinds();
    // The kind whose menu item has this object name; throws std::out_of_range when none has.
    static const ToolWindowKind& kind(const char* item);

    // Makes the window of this kind at its first opening and brings it up.
    void show(const ToolWindowKind& kind);
    void showLupe() { show(kind("PixelLupe")); }
    void showBetrachter() { show(kind("BetrachterZeigen")); }
    void showHistogramm() { show(kind("HistogrammZeigen")); }
    void showSchritt() { show(kind("SchrittFuerSchritt")); }
    void showUeben() { show(kind("UebenZeigen")); }
    void showKurzanleitung() { show(kind("KurzanleitungItem")); }
    void showUeber() { show(kind("UeberItem")); }
    // "Werkzeugfenster neu anordnen": places every open tool window afresh at its first size, and
    // forgets the kept places, so that the others open afresh too.
    void rearrange();

    // Each window once it has been opened, else nullptr.
    Lupe* lupe() const;
    Betrachter* betrachter() const;
    Histogramm* histogramm() const;
    SchrittFuerSchritt* schritt() const;
    Ueben* ueben() const;
    Kurzanleitung* kurzanleitung() const;
    UeberFarblabor* ueber() const;

    // What a tool window is placed around: the main window where it is, on its screen.
    ToolWindowSurroundings surroundings() const;
    // The size a tool window had when it was first shown, which rearrange() gives it back.
    QSize firstSize(const QWidget& tool) const { return m_firstSizes.value(&tool); }

    // The keys of every tool window, each under its heading, for the Kurzanleitung.
    static std::vector<ToolWindowKeys> keys();
    // The keys of the main window's menu items, in the menus' order, for the Kurzanleitung.
    static std::vector<MenuItemKeys> menuKeys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window of the kind with this menu item once it has been made, else nullptr.
    QWidget* made(const char* item) const;
    // Makes a new tool window the main window's own.
    void adopt(QWidget& tool);
    // Shows a tool window; at its first opening and after rearrange() also places it: where the
    // user left one of its kind before (also in an earlier run) if it lies wholly on a screen
    // there, else afresh. From then on remembers where the user moves it and to what size.
    void bringUp(QWidget& tool);
    // Places a shown tool window afresh beside the main window (see placeToolWindow), next to
    // the windows `beside` and on as few of them as it can.
    void placeAfresh(QWidget& tool, const QList<const QWidget*>& beside);
    // Moves a tool window up or left as far as its screen needs.
    void keepOnScreen(QWidget& tool);
    // Every tool window made so far, in the order of the menus.
    QList<QWidget*> tools() const;
    // Writes the places in m_moved into the user's settings.
    void keepPlaces();

    Model& m_model;
    QWidget& m_window;
    QWidget& m_viewPanel;
    TImage& m_viewControl;
    bool m_placing = false;
    QHash<QString, QRect> m_moved; // places and sizes the user gave tool windows, not yet kept
    QHash<const QWidget*, QSize> m_firstSizes;
    QSet<const QWidget*> m_unplaced; // to be placed when they are shown next
    const QMenuBar& m_menuBar;
    std::vector<QWidget*> m_made; // by the index of its kind; nullptr until made
};
