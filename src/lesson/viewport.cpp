/*
 * Converts between places in the shown area and picture pixels, and keeps zoom and origin such
 * that a small picture is centred and a large one leaves no gap. Calls that change the zoom or
 * move the picture end in constrain(), while setArea() and setPictures() only store sizes until
 * adjust() is called. At a zoom of 1 or more pixels are squares of that size; below it, everything
 * is counted in pixels of a reduced picture whose origin is rounded to a whole place. The status
 * line reads both pictures through the same mapping.
 */
#include "lesson/viewport.h"

#include "lesson/uebung.h"
#include "ops/rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

int reducedExtent(int extent, double zoom)
{
    // 10 pixels at 1/32 round to 0 and are raised to 1. The inner max keeps the clamp's bounds in
    // order for an extent of 0.
    return std::clamp(int(std::lround(extent * zoom)), 1, std::max(extent, 1));
}

int pictureIndex(int s, double origin, double zoom, int extent)
{
    // With zoom 4 and origin 10, places 10 to 13 give index 0 and 14 gives 4.5 / 4, so 1. Nothing
    // is clamped here; callers check the range.
    if (zoom >= 1)
        return int(std::floor((s + 0.5 - origin) / zoom));
    const int reduced = reducedExtent(extent, zoom);
    const int r = s - int(std::lround(origin));
    if (r < 0 || r >= reduced)
        return -1;
    // The centre of reduced pixel r, in whole numbers: 100 pixels reduced to 33 give 1 for r = 0
    // and 98 for r = 32. The product is formed in 64 bits because it can outgrow an int.
    return int((std::int64_t(r) * 2 + 1) * extent / (std::int64_t(reduced) * 2));
}

int screenStart(int k, double origin, double zoom)
{
    // The smallest s whose centre s + 0.5 reaches the pixel's edge: zoom 4, origin 10 and k = 1
    // give 13.5, so 14, in step with pictureIndex().
    return int(std::ceil(k * zoom + origin - 0.5));
}

TRect intersect(const TRect& a, const TRect& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

bool isEmpty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

namespace {

using Size = Viewport::Size;
using Point = Viewport::Point;

Size shownExtent(Size content, double zoom)
{
    if (zoom < 1)
        return { reducedExtent(content.width, zoom), reducedExtent(content.height, zoom) };
    // Rounded up so that a partly covered last screen pixel counts: 5 pixels at 1.5 take 8.
    return { int(std::ceil(content.width * zoom)), int(std::ceil(content.height * zoom)) };
}

// A picture smaller than the area stands in its middle; a larger one covers the area.
Point constrained(Point origin, Size shown, Size area)
{
    const auto axis = [](double at, int extent, int room) {
        // Floored to start on a whole screen pixel: 50 in a room of 101 starts at 25. Past this
        // test room - extent is negative, so the clamp's bounds are in order; 300 in 100 may start
        // from -200 to 0.
        if (extent <= room)
            return std::floor((room - extent) / 2.0);
        return std::clamp(at, double(room - extent), 0.0);
    };
    return { axis(origin.x, shown.width, area.width), axis(origin.y, shown.height, area.height) };
}

double fitZoom(Size content, Size area)
{
    // Keeps the divisions below from dividing by zero.
    if (content.width <= 0 || content.height <= 0)
        return 1;
    double zoom
        = std::min(double(area.width) / content.width, double(area.height) / content.height);
    // An area of 500 for a picture of 150 gives 3.33, so 3.
    if (zoom >= 1)
        return std::min(std::floor(zoom), Viewport::kMaxZoom);
    zoom = std::clamp(zoom, Viewport::kMinZoom, Viewport::kMaxZoom);
    // Rounding the reduced size must not make the picture a pixel larger than the area.
    const auto tooLarge = [&](double z) {
        const Size shown = shownExtent(content, z);
        return shown.width > area.width || shown.height > area.height;
    };
    // Shrinks by a ten-thousandth at a time and stops at kMinZoom at the latest, where a very
    // large picture may still exceed the area.
    while (zoom < 1 && zoom > Viewport::kMinZoom && tooLarge(zoom))
        zoom = std::max(Viewport::kMinZoom, zoom * (1 - 1e-4));
    return zoom;
}

Point middle(Size area) { return { area.width / 2.0, area.height / 2.0 }; }

} // namespace

void Viewport::setPictures(Size nachher, Size vorher)
{
    m_nachher = nachher;
    m_vorher = vorher;
}

Size Viewport::content() const
{
    if (!m_split)
        return m_nachher;
    return { std::max(m_nachher.width, m_vorher.width),
        std::max(m_nachher.height, m_vorher.height) };
}

void Viewport::constrain()
{
    m_origin = constrained(m_origin, shownExtent(content(), m_zoom), m_area);
}

void Viewport::adjust()
{
    // A fitted zoom depends on the area and on content(), so it is worked out anew; a zoom the
    // user chose is kept.
    if (m_fitted)
        fit();
    else
        constrain();
}

void Viewport::fit()
{
    m_zoom = fitZoom(content(), m_area);
    m_fitted = true;
    constrain();
}

void Viewport::showActualSize() { zoomAbout(1, middle(m_area)); }

void Viewport::zoomIn()
{
    // The 0.1 % margin keeps a zoom that rounding left just under a step from taking that step as
    // the next one; from 1.0 this finds 1.5.
    const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom * 1.001);
    zoomAbout(next == kZoomSteps.end() ? kMaxZoom : *next, middle(m_area));
}

void Viewport::zoomOut()
{
    // Finds the step the zoom stands on, or the next above it, and takes the one before: 1.0 leads
    // to 2/3, and 1.2 to 1.0.
    const auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom * 0.999);
    zoomAbout(next == kZoomSteps.begin() ? kMinZoom : *(next - 1), middle(m_area));
}

void Viewport::zoomAbout(double zoom, Point anchor)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Needs the old zoom, so it comes before the assignment. With origin 0 and anchor 100, going
    // from 1 to 2 keeps picture point 100 and moves the origin to -100.
    const Point point { (anchor.x - m_origin.x) / m_zoom, (anchor.y - m_origin.y) / m_zoom };
    m_zoom = zoom;
    m_origin = { anchor.x - point.x * zoom, anchor.y - point.y * zoom };
    // From here on adjust() keeps this zoom instead of fitting again.
    m_fitted = false;
    constrain();
}

void Viewport::wheel(double notches, int x, int y)
{
    // About the centre of the pixel under the pointer, so that pixel stays where it is.
    zoomAbout(m_zoom * std::pow(2.0, notches / 3), { x + 0.5, y + 0.5 });
}

void Viewport::panBy(Point delta)
{
    m_origin.x += delta.x;
    m_origin.y += delta.y;
    constrain();
}

void Viewport::look(int columns, int rows)
{
    // Negative because looking to the right moves the picture left: one column in an area 800 wide
    // shifts it by -100.
    panBy({ -columns * (m_area.width / 8.0), -rows * (m_area.height / 8.0) });
}

bool Viewport::setSplit(bool on)
{
    if (on == m_split)
        return false;
    // Set before adjust(), since content() measures both pictures only while the split is on.
    m_split = on;
    m_divider = m_area.width / 2;
    adjust();
    return true;
}

void Viewport::setDivider(int x) { m_divider = std::clamp(x, 0, m_area.width); }

bool Viewport::nearDivider(int x) const
{
    return m_split && std::abs(x - m_divider) <= kDividerGrip;
}

std::optional<TPoint> Viewport::pixelAt(int x, int y, Size picture) const
{
    const int px = pictureIndex(x, m_origin.x, m_zoom, picture.width);
    const int py = pictureIndex(y, m_origin.y, m_zoom, picture.height);
    // At a zoom of 1 or more the index can lie past either end; this also turns away a picture
    // without pixels.
    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height)
        return std::nullopt;
    return TPoint { px, py };
}

TRect Viewport::reducedPart(Size picture, bool margin) const
{
    const int w = reducedExtent(picture.width, m_zoom);
    const int h = reducedExtent(picture.height, m_zoom);
    // Rounded as in pictureIndex(), so the part cut out here and the pixel found under the pointer
    // agree.
    const int ox = int(std::lround(m_origin.x));
    const int oy = int(std::lround(m_origin.y));
    const int mx = margin ? m_area.width / 2 : 0;
    const int my = margin ? m_area.height / 2 : 0;
    // In the reduced picture's own coordinates: origin -200 and an area 800 wide give 200 to 1000,
    // with margin -200 to 1400, then cut to the picture.
    return intersect(
        { -ox - mx, -oy - my, m_area.width - ox + mx, m_area.height - oy + my }, { 0, 0, w, h });
}

namespace {

// "66,7 %": the zoom in per cent with one decimal where it has one, a comma before it.
std::string percent(double zoom)
{
    const double value = zoom * 100;
    const double rounded = std::round(value * 10) / 10;
    char text[32];
    // 2/3 becomes 66.7 with one decimal, while 1 becomes 100 with none.
    std::snprintf(text, sizeof text, "%.*f", rounded == std::round(rounded) ? 0 : 1, rounded);
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result + " %";
}

std::string values(const TBitmap& picture, std::optional<TPoint> p)
{
    if (!p)
        return "–";
    const RowReader rows(picture);
    // The bytes lie blue, green, red. `p` must be inside this picture, which pixelAt() with its
    // size ensures.
    const std::uint8_t* b = rows.row(p->y) + p->x * rows.bytesPerPixel();
    return "R " + std::to_string(b[2]) + ", G " + std::to_string(b[1]) + ", B "
        + std::to_string(b[0]);
}

} // namespace

const char* leftName(SplitPair pair)
{
    return pair == SplitPair::GemerktAnsicht ? "gemerkt" : "vorher";
}

const char* rightName(SplitPair pair)
{
    return pair == SplitPair::GemerktAnsicht ? "Ansicht" : "nachher";
}

std::optional<SplitPair> nextSplit(std::optional<SplitPair> shown, bool kept)
{
    if (!shown)
        return SplitPair::VorherNachher;
    // Without a kept picture this step is skipped and the split goes off.
    if (*shown == SplitPair::VorherNachher && kept)
        return SplitPair::GemerktAnsicht;
    return std::nullopt;
}

std::string statusLine(const Viewport& viewport, const TBitmap& left, const TBitmap& right,
    std::optional<TPoint> pointer, SplitPair pair, KeptSides kept)
{
    std::string text = "Zoom " + percent(viewport.zoom());
    if (!pointer)
        return text;
    const std::optional<TPoint> p
        = viewport.pixelAt(pointer->x, pointer->y, { right.width(), right.height() });
    // Asked separately with each picture's own size, as the pointer can be over the larger one
    // alone.
    const std::optional<TPoint> q
        = viewport.pixelAt(pointer->x, pointer->y, { left.width(), left.height() });
    if (!p && !q)
        return text;
    // Below 1:1 the two can differ slightly when the sizes do, because each picture is reduced by
    // its own rounded extent; the right one's place is shown then.
    const TPoint shown = p ? *p : *q;
    // A side kept back shows the notice even where the pointer is outside its picture, and its
    // pixel is not read.
    return text + "   Pixel (" + std::to_string(shown.x) + ", " + std::to_string(shown.y) + ")\n"
        + leftName(pair) + ": " + (kept.left ? kVerborgen : values(left, q)) + "   "
        + rightName(pair) + ": " + (kept.right ? kVerborgen : values(right, p));
}
