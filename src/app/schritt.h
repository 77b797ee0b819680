#pragma once

#include "app/toolwindow.h"
#include "model/listeners.h"
#include "ops/walk.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <optional>
#include <vector>

class Model;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class SchrittCanvas;
class TImage;

// The tool window "Schritt für Schritt": the 3x3 frame sliding over a small region of the picture
// the next "Filter anwenden" reads, one output pixel a step in reading order, with the ring the
// kernel reads around the region, the nine products under the frame, the step's arithmetic and
// the result filling in beside it. Reads only the region; never copies the picture.
class SchrittFuerSchritt : public ToolWindow {
    Q_OBJECT

public:
    struct RegionSize {
        int width;
        int height;
    };
    // The region sizes offered, and the one at the start.
    static constexpr std::array<RegionSize, 5> kRegionSizes { { { 4, 3 }, { 6, 4 }, { 8, 6 },
        { 12, 8 }, { 16, 12 } } };
    static constexpr int kDefaultRegionSize = 2;
    // The channel whose values the cells show; Alle writes all three as three small lines.
    enum class Kanal { Rot, Gruen, Blau, Alle };
    static constexpr int kMinSpeed = 1; // steps a second
    static constexpr int kMaxSpeed = 20;

    // `first` is the region's first top-left (the Lupe's pinned pixel), else the view's centre.
    // Clicks on `viewControl` place the region while the window is shown.
    SchrittFuerSchritt(Model& model, TImage& viewControl, std::optional<QPoint> first);

    static const ToolWindowKeys keys;

    // The walk shown; none while there is no picture or an entry does not convert.
    const FilterWalk* walk() const { return m_walk ? &*m_walk : nullptr; }
    // The region in the picture's pixels; empty without a walk.
    QRect region() const;
    // How many result cells are filled, in reading order.
    int done() const { return m_done; }
    bool running() const;
    int speed() const;
    Kanal kanal() const { return m_kanal; }
    // What the window says in place of a walk (an entry that does not convert, no picture).
    QString message() const { return m_message; }
    // The step's arithmetic as shown below the grids.
    QString rechenweg() const;
    // What "Kopieren" puts on the clipboard: the region and the results, per channel.
    QString tafelText() const;
    // A row or column number beside the grids as drawn: its box, alignment, text and font.
    struct CoordinateLabel {
        QRect area;
        int flags = 0;
        QString text;
        QFont font;
    };
    std::vector<CoordinateLabel> coordinateLabels() const;

    // Puts the region's top-left at a pixel of the picture read, kept inside the picture.
    void moveRegionTo(QPoint topLeft);
    void setRegionSize(int index); // into kRegionSizes
    void setKanal(Kanal kanal);
    void setSpeed(int stepsPerSecond);

    void start();
    void pause();
    void schritt(); // one step on; pauses
    void zurueck(); // one step back; pauses
    void anfang(); // no cell computed; pauses
    void ende(); // every cell computed; pauses
    void copy();
    // A picture pixel clicked in the Betrachter: the region goes there while the window is shown.
    void pixelClicked(QPoint pixel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Reads the picture and the settings again; starts the walk again when what it reads changed.
    void rebuild();
    void advance();
    void goTo(int done);
    void showState(bool everything);

    Model& m_model;
    TImage& m_viewControl;
    Listeners::Subscription m_modelListener;
    std::optional<FilterWalk> m_walk;
    QPoint m_topLeft;
    int m_regionSize = kDefaultRegionSize;
    Kanal m_kanal = Kanal::Rot;
    int m_done = 0;
    QString m_message;
    bool m_stale = true; // changes came while hidden

    QLabel* m_kopf = nullptr;
    QComboBox* m_groesse = nullptr;
    QComboBox* m_kanalWahl = nullptr;
    QSpinBox* m_tempo = nullptr;
    QLabel* m_stand = nullptr;
    SchrittCanvas* m_canvas = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_startPause = nullptr;
    QPushButton* m_schritt = nullptr;
    QPushButton* m_zurueck = nullptr;
    QPushButton* m_anfang = nullptr;
    QPushButton* m_ende = nullptr;
    QPushButton* m_kopieren = nullptr;
    QTimer* m_timer = nullptr;
};
