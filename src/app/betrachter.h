#pragma once

#include "app/toolwindow.h"
#include "image/bitmap.h"
#include "model/listeners.h"

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

class LatestJob;
class Model;
class QAction;
class QLabel;
class QToolBar;
class BetrachterCanvas;

// The picture reduced by area averaging to a size for a zoom below 1:1, of which the part
// `region` has been computed.
struct ReducedPart {
    int width = 0;
    int height = 0;
    TRect region;
    TBitmap pixels;

    bool covers(int fullWidth, int fullHeight, const TRect& part) const;
};

// What the Betrachter shows: the view ("nachher") and sicherung ("vorher") as they were at one
// change of the model, with the reduced parts made for them so far.
struct BetrachterPictures {
    TBitmap vorher;
    TBitmap nachher;
    ReducedPart vorherReduced;
    ReducedPart nachherReduced;
};

// The tool window "Betrachter": the whole view at any zoom from 1/32 to 64, panned by dragging
// or the arrow keys, and split by a divider into vorher (left) and nachher (right).
class Betrachter : public ToolWindow {
    Q_OBJECT

public:
    static constexpr double kMinZoom = 1.0 / 32;
    static constexpr double kMaxZoom = 64;

    explicit Betrachter(Model& model);
    ~Betrachter() override;

    static const ToolWindowKeys keys;

    double zoom() const { return m_zoom; }
    bool fitted() const { return m_fitted; }
    bool split() const { return m_split; }
    // The divider's place in the picture area, in its pixels from the left.
    int divider() const { return m_divider; }
    // The screen place of picture point (0, 0) in the picture area.
    QPointF origin() const { return m_origin; }
    QWidget* canvas() const;
    // The picture pixel shown at a point of the picture area, if any.
    std::optional<QPoint> pixelAt(QPoint canvasPoint) const;
    // False while the newest change of the model is still being prepared for showing.
    bool upToDate() const;
    QString statusText() const;

    void fit();
    void showActualSize();
    void zoomIn();
    void zoomOut();
    // Zooms to `zoom` (clamped) keeping the picture point under `anchor` where it is.
    void zoomAbout(double zoom, QPointF anchor);
    void panBy(QPointF delta);
    void setSplit(bool on);
    void setDivider(int x);

    // For the canvas.
    const BetrachterPictures& pictures() const { return m_pictures; }
    BetrachterPictures& pictures() { return m_pictures; }
    void pointerAt(std::optional<QPoint> canvasPoint);

signals:
    // A click (a press and release without dragging) on a picture pixel, in its coordinates.
    void pixelClicked(QPoint pixel);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void modelChanged();
    void install(BetrachterPictures pictures);
    void constrain();
    void updateStatus();
    void updateActions();

    Model& m_model;
    Listeners::Subscription m_modelListener;
    LatestJob* m_job = nullptr;
    BetrachterPictures m_pictures;
    double m_zoom = 1;
    QPointF m_origin;
    bool m_fitted = true;
    bool m_split = false;
    int m_divider = 0;
    std::optional<QPoint> m_pointer;

    QToolBar* m_tools = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_actual = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_vorherNachher = nullptr;
    BetrachterCanvas* m_canvas = nullptr;
    QLabel* m_status = nullptr;
};
