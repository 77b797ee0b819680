#pragma once

#include "app/toolwindow.h"
#include "image/bitmap.h"
#include "lesson/viewport.h"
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

// The picture reduced by area averaging to a size for a zoom below 1:1, of which the part
// `region` has been computed.
struct ReducedPart {
    int width = 0;
    int height = 0;
    TRect region;
    TBitmap pixels;

    bool covers(int fullWidth, int fullHeight, const TRect& part) const;
};

// The tool window "Betrachter": the whole view at any zoom from 1/32 to 64, panned by dragging
// or the arrow keys, and split by a divider into vorher (left) and nachher (right).
class Betrachter : public ToolWindow {
    Q_OBJECT

public:
    static constexpr double kMinZoom = Viewport::kMinZoom;
    static constexpr double kMaxZoom = Viewport::kMaxZoom;

    // What the Betrachter shows: the view ("nachher") and sicherung ("vorher") as they were at
    // one change of the model, with the reduced parts made for them so far.
    struct Pictures {
        TBitmap vorher;
        TBitmap nachher;
        struct {
            ReducedPart vorher;
            ReducedPart nachher;
        } reduced;
    };

    explicit Betrachter(Model& model);
    ~Betrachter() override;

    static const ToolWindowKeys keys;

    double zoom() const { return m_viewport.zoom(); }
    bool fitted() const { return m_viewport.fitted(); }
    bool split() const { return m_viewport.split(); }
    // The divider's place in the picture area, in its pixels from the left.
    int divider() const { return m_viewport.divider(); }
    // The screen place of picture point (0, 0) in the picture area.
    QPointF origin() const { return { m_viewport.origin().x, m_viewport.origin().y }; }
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
    const Pictures& pictures() const { return m_pictures; }
    Pictures& pictures() { return m_pictures; }
    // The viewport with the picture area's size as it is now.
    const Viewport& viewport();
    void pointerAt(std::optional<QPoint> canvasPoint);
    // The wheel turned by `notches` with the pointer at a point of the picture area.
    void wheel(double notches, QPoint at);
    // The picture area was resized.
    void areaResized();

signals:
    // A click (a press and release without dragging) on a picture pixel, in its coordinates.
    void pixelClicked(QPoint pixel);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Canvas;

    void modelChanged();
    void install(Pictures pictures);
    // Hands the viewport the picture area's size and the pictures' sizes as they are now: a
    // hidden canvas is resized by its layout without a resize event.
    Viewport& synced();
    // Shows what the viewport did: the zoom's buttons, the status line, the picture.
    void viewportMoved();
    void updateStatus();
    void updateActions();

    Model& m_model;
    Listeners::Subscription m_modelListener;
    LatestJob* m_job = nullptr;
    Pictures m_pictures;
    Viewport m_viewport;
    std::optional<QPoint> m_pointer;

    QToolBar* m_tools = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_actual = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_vorherNachher = nullptr;
    Canvas* m_canvas = nullptr;
    QLabel* m_status = nullptr;
};
