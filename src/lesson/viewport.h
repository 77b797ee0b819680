#pragma once

#include "image/bitmap.h"

#include <array>
#include <optional>
#include <string>

// The Betrachter's geometry: which part of the pictures the area shows at which zoom, where the
// divider of the split stands, and which picture pixel lies under a point of the area. Screen
// places are the area's pixels from its top-left; a screen pixel s has its centre at s + 0.5.

// The extent of a picture reduced for a zoom below 1:1, rounded; one pixel at least.
int reducedExtent(int extent, double zoom);

// The picture column or row whose pixel is shown at screen place s along one axis, where
// `origin` is the screen place of the picture's edge; may lie outside 0 .. extent - 1. At a zoom
// of 1 or more each pixel is a square of the zoom's size; below, the picture is reduced to
// reducedExtent() pixels, each standing for the picture pixel under its centre.
int pictureIndex(int s, double origin, double zoom, int extent);

// The first screen place at or after which picture index k is shown, at a zoom of 1 or more.
int screenStart(int k, double origin, double zoom);

// The overlap of two rectangles; empty (see isEmpty) when they do not meet.
TRect intersect(const TRect& a, const TRect& b);
bool isEmpty(const TRect& r);

class Viewport {
public:
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(Point, Point) = default;
    };
    struct Size {
        int width = 0;
        int height = 0;
        friend bool operator==(Size, Size) = default;
    };

    static constexpr double kMinZoom = 1.0 / 32;
    static constexpr double kMaxZoom = 64;
    // The steps of "+" and "−"; the wheel zooms in between them as well.
    static constexpr std::array kZoomSteps { 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8,
        1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0,
        24.0, 32.0, 48.0, 64.0 };
    // Screen pixels either side of the divider that take hold of it.
    static constexpr int kDividerGrip = 4;

    // The area's size; nothing moves until adjust() or another call.
    void setArea(Size area) { m_area = area; }
    // The sizes of nachher (the view) and of what the split shows left of it (sicherung, or the
    // picture kept); nothing moves until adjust().
    void setPictures(Size nachher, Size vorher);
    // After the area or the pictures changed: fitted again if fitted, else kept in bounds.
    void adjust();

    // The largest zoom at which all that is shown fits the area: a small picture enlarged by a
    // whole number (at most 64), so that every pixel stays an equal square, a large one reduced.
    void fit();
    // 1:1 about the area's middle.
    void showActualSize();
    // The next step of kZoomSteps above or below the zoom, about the area's middle.
    void zoomIn();
    void zoomOut();
    // Zooms to `zoom` (clamped to kMinZoom .. kMaxZoom) keeping the picture point under `anchor`
    // where it is, as far as the bounds allow.
    void zoomAbout(double zoom, Point anchor);
    // The wheel: a factor of 2 for three notches, about the centre of the screen pixel (x, y).
    void wheel(double notches, int x, int y);
    // Moves the picture by `delta` screen pixels: a smaller picture stays in the middle of the
    // area, a larger one covers it.
    void panBy(Point delta);
    // The arrow keys: shows what lies `columns` eighths of the area's width to the right and
    // `rows` eighths of its height below.
    void look(int columns, int rows);
    // The split: vorher (or the picture kept) left of the divider, nachher right of it. Turning
    // it on or off puts the
    // divider in the area's middle; false when it was so already.
    bool setSplit(bool on);
    // The divider's place, clamped to the area.
    void setDivider(int x);
    // Whether a press at screen column x takes hold of the divider.
    bool nearDivider(int x) const;

    Size area() const { return m_area; }
    double zoom() const { return m_zoom; }
    // The screen place of picture point (0, 0).
    Point origin() const { return m_origin; }
    bool fitted() const { return m_fitted; }
    bool split() const { return m_split; }
    int divider() const { return m_divider; }
    bool canZoomIn() const { return m_zoom < kMaxZoom; }
    bool canZoomOut() const { return m_zoom > kMinZoom; }

    // The pixel of a picture of the given size shown at screen pixel (x, y), if any.
    std::optional<TPoint> pixelAt(int x, int y, Size picture) const;
    // The nachher pixel shown at screen pixel (x, y), if any.
    std::optional<TPoint> pixelAt(int x, int y) const { return pixelAt(x, y, m_nachher); }
    // The part of a picture of the given size, reduced for the zoom below 1:1, that the area
    // shows; with `margin` half the area more on each side, so that panning a little needs
    // nothing new.
    TRect reducedPart(Size picture, bool margin) const;

private:
    // What is shown: the view, and in the split the larger extents of both pictures.
    Size content() const;
    void constrain();

    Size m_area;
    Size m_nachher;
    Size m_vorher;
    double m_zoom = 1;
    Point m_origin;
    bool m_fitted = true;
    bool m_split = false;
    int m_divider = 0;
};

// What the split shows left and right of the divider: sicherung and the view, or the picture
// kept by "Merken" and the view.
enum class SplitPair { VorherNachher, GemerktAnsicht };

// The names the split's labels and the status line give its sides: "vorher" and "nachher",
// "gemerkt" and "Ansicht".
const char* leftName(SplitPair pair);
const char* rightName(SplitPair pair);

// What key V shows next: no split, then "vorher | nachher", then, where a picture is kept,
// "gemerkt | Ansicht", then no split again.
std::optional<SplitPair> nextSplit(std::optional<SplitPair> shown, bool kept);

// The sides of the Betrachter whose values a practice task keeps back.
struct KeptSides {
    bool left = false;
    bool right = false;
};

// The Betrachter's status line: "Zoom 66,7 %" and, with the pointer over a pixel of either
// picture, "   Pixel (x, y)" and a second line with its values left and right, named as `pair`
// names them ("–" where the pixel lies outside that picture); "beim Üben verborgen" in place of
// the values of a side `kept` names.
std::string statusLine(const Viewport& viewport, const TBitmap& left, const TBitmap& right,
    std::optional<TPoint> pointer, SplitPair pair = SplitPair::VorherNachher, KeptSides kept = {});
