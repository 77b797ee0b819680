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
// or the arrow keys, and split by a divider into vorher (left) and nachher (right), or into a
// picture kept by "Merken" and the view, to compare two results side by side.
class Betrachter : public ToolWindow {
    Q_OBJECT

public:
    static constexpr double kMinZoom = Viewport::kMinZoom;
    static constexpr double kMaxZoom = Viewport::kMaxZoom;

    // What the Betrachter shows: the view ("nachher") and sicherung ("vorher") as they were at
    // one change of the model, the picture kept ("gemerkt", empty while none is), with the
    // reduced parts made for them so far.
    struct Pictures {
        TBitmap vorher;
        TBitmap nachher;
        TBitmap gemerkt;
        struct {
            ReducedPart vorher;
            ReducedPart nachher;
            ReducedPart gemerkt;
        } reduced;
        // What the split shows left of the divider.
        const TBitmap& left(SplitPair pair) const
        {
            return pair == SplitPair::GemerktAnsicht ? gemerkt : vorher;
        }
        ReducedPart& reducedLeft(SplitPair pair)
        {
            return pair == SplitPair::GemerktAnsicht ? reduced.gemerkt : reduced.vorher;
        }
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
    // The split "vorher | nachher" on or off.
    void setSplit(bool on);
    // The split with this pair, or none; "gemerkt | Ansicht" only while a picture is kept.
    void showSplit(std::optional<SplitPair> pair);
    // What the split shows while it is on.
    SplitPair splitPair() const { return m_pair; }
    void setDivider(int x);
    // "Merken": keeps the view as it is now, till another picture is loaded.
    void merken();
    bool hasGemerkt() const { return !m_pictures.gemerkt.empty(); }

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
    // Whether a practice task keeps the values of `picture` (one of those shown) back at (x, y).
    bool keptBack(const TBitmap& picture, int x, int y) const;
    // Another picture came: the one kept belongs to the picture before.
    void forgetGemerkt();

    Model& m_model;
    Listeners::Subscription m_modelListener;
    LatestJob* m_job = nullptr;
    Pictures m_pictures;
    Viewport m_viewport;
    std::optional<QPoint> m_pointer;
    SplitPair m_pair = SplitPair::VorherNachher;

    QToolBar* m_tools = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_actual = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_vorherNachher = nullptr;
    QAction* m_merken = nullptr;
    QAction* m_gemerktAnsicht = nullptr;
    Canvas* m_canvas = nullptr;
    QLabel* m_status = nullptr;
};
