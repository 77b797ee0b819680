#pragma once

#include "app/toolwindow.h"
#include "lesson/schritt.h"
#include "model/listeners.h"
#include "ops/explain.h"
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
// the next "Filter anwenden" (or the operation chosen under "Verfahren") reads, one output pixel a
// step in reading order, with the ring the frame reads around the region, what the operation does
// with the nine under the frame, the step's arithmetic and the result filling in beside it. Reads
// only the region; never copies the picture.
class SchrittFuerSchritt : public ToolWindow {
    Q_OBJECT

public:
    using RegionSize = WalkController::RegionSize;
    // The region sizes offered, and the one at the start.
    static constexpr auto kRegionSizes = WalkController::kRegionSizes;
    static constexpr int kDefaultRegionSize = WalkController::kDefaultRegionSize;
    static constexpr int kMinSpeed = 1; // steps a second
    static constexpr int kMaxSpeed = 20;

    // `first` is the region's first top-left (the Lupe's pinned pixel), else the view's centre.
    // Clicks on `viewControl` place the region while the window is shown.
    SchrittFuerSchritt(Model& model, TImage& viewControl, std::optional<QPoint> first);

    static const ToolWindowKeys keys;

    // The walk shown; none while there is no picture or an entry does not convert.
    const FilterWalk* walk() const { return m_controller.walk(); }
    // The region in the picture's pixels; empty without a walk.
    QRect region() const;
    // How many result cells are filled, in reading order.
    int done() const { return m_controller.done(); }
    bool running() const;
    int speed() const;
    // The channel whose values the cells show; none writes all three as three small lines.
    std::optional<Channel> channel() const { return m_channel; }
    // What the window says in place of a walk (an entry that does not convert, no picture).
    QString message() const { return QString::fromStdString(m_controller.message()); }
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

    // The operation walked; choosing one walks it from its start.
    WalkOperation operation() const { return m_controller.operation(); }
    void chooseOperation(WalkOperation operation);

    // Puts the region's top-left at a pixel of the picture read, kept inside the picture.
    void moveRegionTo(QPoint topLeft);
    void setRegionSize(int index); // into kRegionSizes
    void setChannel(std::optional<Channel> channel);
    void setSpeed(int stepsPerSecond);

    // The buttons and keys: start and pause the running frame; one step on or back, no cell
    // computed, every cell computed, each pausing it; copy the board's text.
    void start();
    void pause();
    void step();
    void stepBack();
    void toStart();
    void toEnd();
    void copy();
    // A picture pixel clicked in the Betrachter: the region goes there while the window is shown.
    void pixelClicked(QPoint pixel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Reads the picture and the entries again (the walk starts again when what it reads
    // changed); hidden, only later.
    void rebuild();
    void advance();
    void showState(bool everything);

    Model& m_model;
    TImage& m_viewControl;
    Listeners::Subscription m_modelListener;
    WalkController m_controller;
    std::optional<Channel> m_channel = Channel::Rot;
    bool m_stale = true; // changes came while hidden

    QLabel* m_kopf = nullptr;
    QComboBox* m_verfahren = nullptr;
    QComboBox* m_groesse = nullptr;
    QComboBox* m_channelList = nullptr;
    QSpinBox* m_tempo = nullptr;
    QLabel* m_stand = nullptr;
    SchrittCanvas* m_canvas = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_startPause = nullptr;
    QPushButton* m_stepButton = nullptr;
    QPushButton* m_stepBackButton = nullptr;
    QPushButton* m_toStartButton = nullptr;
    QPushButton* m_toEndButton = nullptr;
    QPushButton* m_kopieren = nullptr;
    QTimer* m_timer = nullptr;
};
