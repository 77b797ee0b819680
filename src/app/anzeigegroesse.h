#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

class QAction;
class QMenu;
class QWidget;

// "Ansicht → Anzeigegröße": the whole program drawn larger for a projector. The size is kept in
// the user's settings and applied at the next start, as Qt's scale factor before the application
// is made; 100 % is the window as it has always been, with no scale factor set.

// The sizes offered, in percent.
inline constexpr std::array<int, 4> kAnzeigegroessen { 100, 125, 150, 200 };

// The key in the user's settings that keeps the chosen size.
QString anzeigegroesseKey();

// The sizes at which a window of `window` at 100 % fits into `screen` (the screen's available
// area in device pixels), smallest first; 100 is always among them.
std::vector<int> fittingSizes(QSize window, QSize screen);

// The size a kept setting names: one of kAnzeigegroessen, else 100 (missing or unknown).
int keptSize(const QString& setting);

// The size to use at start for the kept one: itself where the window fits the screen, else the
// largest that fits (a screen smaller than the one it was chosen on).
int startSize(int kept, QSize window, QSize screen);

// The value of QT_SCALE_FACTOR for a size: "1.25" for 125; empty for 100, where none is set.
QByteArray scaleFactorFor(int size);

// The size kept in the user's settings; readable before the application object exists.
int readKeptSize();

// The size the program runs at, in percent: Qt's scale factor, 100 where none is set.
int runningSize();

// The submenu in "Ansicht": the sizes that fit the window's screen, the kept one checked, and a
// note that the choice takes effect at the next start.
class AnzeigegroesseMenu : public QObject {
    Q_OBJECT

public:
    // Added at the end of `viewMenu`; `window` is the one whose screen decides what fits.
    AnzeigegroesseMenu(QMenu& viewMenu, QWidget& window);

    QMenu& menu() const { return *m_menu; }

private:
    // Shows only the sizes that fit the screen the window is on now.
    void offerFittingSizes();

    QWidget& m_window;
    int m_running;
    QMenu* m_menu = nullptr;
    std::vector<QAction*> m_items;
};
