// The panels of the page (web/API.md, "The panels"): the Pixel-Lupe, the Betrachter, the
// Histogramm and "Schritt für Schritt", their texts, numbers and pixels from the lesson layer,
// drawn by the page. Each keeps its state here, bound to the model it was made for, so that
// fl_start's fresh model starts them afresh too.

#include "image/bitmap.h"
#include "lesson/histogramm.h"
#include "lesson/lupe.h"
#include "lesson/placement.h"
#include "lesson/schritt.h"
#include "lesson/uebung.h"
#include "lesson/viewport.h"
#include "model/model.h"
#include "ops/measure.h"
#include "ops/rows.h"
#include "web/core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define FL_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define FL_EXPORT extern "C"
#endif

namespace {

constexpr int kNeighbourhood = 11; // the Lupe's pixels across
constexpr std::uint8_t kBackground[] = { 88, 88, 88 }; // the Betrachter beside the picture

struct ReducedPicture {
    TBitmap picture; // the picture reduced, sharing its pixels
    int width = 0;
    int height = 0;
    TBitmap reduced;
};

struct Panels {
    const Model* model = nullptr;
    std::string text;
    std::vector<std::uint8_t> lupePixels;
    // The Histogramm's counts of the revision they were made at.
    int countedRevision = -1;
    TBitmap vorherPicture; // the pictures counted, sharing their pixels
    TBitmap nachherPicture;
    Histogram vorher;
    Histogram nachher;
    std::optional<int> schwelle;
    // "Schritt für Schritt".
    std::unique_ptr<WalkController> walk;
    std::optional<Channel> walkChannel;
    // The Betrachter: its geometry, the picture kept by "Merken", what its split shows, and its
    // frame.
    Viewport viewport;
    TBitmap gemerkt;
    TBitmap gemerktSicherung; // sicherung when the view was kept, sharing its pixels
    SplitPair pair = SplitPair::VorherNachher;
    std::vector<std::uint8_t> frame;
    ReducedPicture reducedLeft;
    ReducedPicture reducedRight;
};

Panels& panels()
{
    static Panels instance;
    Model& model = webModel();
    if (instance.model != &model) {
        instance.model = &model;
        instance.countedRevision = -1;
        instance.walk.reset();
        instance.gemerkt = TBitmap();
        instance.pair = SplitPair::VorherNachher;
        instance.viewport = Viewport();
    }
    return instance;
}

const char* handOut(std::string text)
{
    Panels& p = panels();
    p.text = std::move(text);
    return p.text.c_str();
}

std::string jsonBool(bool on) { return on ? "true" : "false"; }

std::string jsonNumber(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Whether two pictures are one: the same pixels at the same size.
bool same(const TBitmap& a, const TBitmap& b)
{
    return !a.empty() && a.sharesPixelsWith(b) && a.width() == b.width()
        && a.height() == b.height();
}

// Writes the 11 × 11 pixels around `centre` as R, G, B, A; A 0 outside the picture.
void neighbourhood(const TBitmap& picture, int cx, int cy, std::uint8_t* out)
{
    const int half = kNeighbourhood / 2;
    for (int dy = -half; dy <= half; ++dy) {
        for (int dx = -half; dx <= half; ++dx, out += 4) {
            const int x = cx + dx;
            const int y = cy + dy;
            if (!inside(picture, x, y)) {
                std::fill(out, out + 4, 0);
                continue;
            }
            const std::uint8_t* b
                = picture.constScanLine(y) + std::size_t(x) * std::size_t(picture.bytesPerPixel());
            out[0] = b[2];
            out[1] = b[1];
            out[2] = b[0];
            out[3] = 255;
        }
    }
}

// "1,23" as the Histogramm's table writes a mean or a deviation.
std::string decimal(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

void count()
{
    Panels& p = panels();
    if (p.countedRevision == webRevision())
        return;
    const Model& model = webModel();
    const auto counted
        = [](const TBitmap& picture, const TBitmap& before) { return same(before, picture); };
    // sicherung changes only with a new picture; its counts are kept till then.
    const bool countVorher = !counted(model.sicherung(), p.vorherPicture);
    // Where the view came from a picture counted already by an operation that moves pixels or
    // maps channels, its counts follow from those, as in the desktop's Histogramm.
    std::optional<Histogram> derived;
    const Operation* operation = model.making().operation;
    const TBitmap* from = model.madeFrom();
    if (operation && from
        && (operation->kind == OperationKind::Pixels || operation->kind == OperationKind::Turn)) {
        if (counted(*from, p.nachherPicture))
            derived = histogramAfter(*operation, p.nachher, model.view());
        else if (counted(*from, p.vorherPicture))
            derived = histogramAfter(*operation, p.vorher, model.view());
    }
    if (countVorher) {
        p.vorherPicture = model.sicherung();
        p.vorher = histogram(p.vorherPicture);
    }
    p.nachherPicture = model.view();
    p.nachher = derived ? std::move(*derived) : histogram(p.nachherPicture);
    p.schwelle = schwelleOf(model);
    p.countedRevision = webRevision();
}

std::string countsJson(const Histogram& h)
{
    std::string json = "{\"pixels\":" + std::to_string(h.pixels) + ",\"counts\":[";
    for (int c = 0; c < kHistogramChannels; ++c) {
        json += c ? ",[" : "[";
        for (std::size_t v = 0; v < 256; ++v)
            json += (v ? "," : "") + std::to_string(h.counts[std::size_t(c)][v]);
        json += "]";
    }
    return json + "]}";
}

WalkController& walk()
{
    Panels& p = panels();
    if (!p.walk) {
        const TBitmap& view = webModel().view();
        p.walk = std::make_unique<WalkController>(webModel(), view.width() / 2, view.height() / 2);
    }
    return *p.walk;
}

const TBitmap& leftPicture()
{
    Panels& p = panels();
    return p.pair == SplitPair::GemerktAnsicht && !p.gemerkt.empty() ? p.gemerkt
                                                                     : webModel().sicherung();
}

// Forgets the picture kept when another picture came; the split falls back to vorher | nachher.
void followPicture()
{
    Panels& p = panels();
    if (!p.gemerkt.empty() && !same(webModel().sicherung(), p.gemerktSicherung)) {
        p.gemerkt = TBitmap();
        p.pair = SplitPair::VorherNachher;
    }
    const TBitmap& view = webModel().view();
    const TBitmap& left = leftPicture();
    p.viewport.setPictures({ view.width(), view.height() }, { left.width(), left.height() });
    p.viewport.adjust();
}

const TBitmap& reducedFor(const TBitmap& picture, ReducedPicture& cache, double zoom)
{
    const int w = reducedExtent(picture.width(), zoom);
    const int h = reducedExtent(picture.height(), zoom);
    if (!same(picture, cache.picture) || cache.width != w || cache.height != h)
        cache = { picture, w, h, reduce(picture, w, h, { 0, 0, w, h }) };
    return cache.reduced;
}

// Draws `picture` into the frame's columns [left, right) as the desktop's Betrachter does: each
// pixel a sharp square from 1:1 up, the picture reduced by area averaging below.
void render(const TBitmap& picture, ReducedPicture& cache, int left, int right)
{
    Panels& p = panels();
    const Viewport& viewport = p.viewport;
    const int width = viewport.area().width;
    const int height = viewport.area().height;
    if (picture.empty() || right <= left)
        return;
    const double zoom = viewport.zoom();
    const Viewport::Point origin = viewport.origin();
    const bool reduced = zoom < 1;
    const TBitmap& shown = reduced ? reducedFor(picture, cache, zoom) : picture;
    const RowReader rows(shown);
    const int bpp = rows.bytesPerPixel();
    const int ox = int(std::lround(origin.x));
    const int oy = int(std::lround(origin.y));
    const auto column = [&](int s) {
        return reduced ? s - ox : pictureIndex(s, origin.x, zoom, picture.width());
    };
    const auto row = [&](int s) {
        return reduced ? s - oy : pictureIndex(s, origin.y, zoom, picture.height());
    };
    std::vector<int> offsets;
    int first = -1;
    for (int sx = left; sx < right; ++sx) {
        const int px = column(sx);
        if (px < 0 || px >= shown.width())
            continue;
        if (first < 0)
            first = sx;
        offsets.push_back(px * bpp);
    }
    if (offsets.empty())
        return;
    for (int sy = 0; sy < height; ++sy) {
        const int py = row(sy);
        if (py < 0 || py >= shown.height())
            continue;
        const std::uint8_t* line = rows.row(py);
        std::uint8_t* out
            = p.frame.data() + (std::size_t(sy) * std::size_t(width) + std::size_t(first)) * 4;
        for (const int offset : offsets) {
            const std::uint8_t* b = line + offset;
            out[0] = b[2];
            out[1] = b[1];
            out[2] = b[0];
            out += 4;
        }
    }
}

PlaceRect rectAt(const int* values) { return { values[0], values[1], values[2], values[3] }; }

} // namespace

// --- The Pixel-Lupe ---------------------------------------------------------------------

FL_EXPORT const char* fl_lupe(int x, int y, int pinned)
{
    const LupeTexts texts = x < 0 || y < 0 ? lupeTexts() : lupeTexts(webModel(), x, y, pinned != 0);
    return handOut("{\"position\":" + jsonString(texts.position)
        + ",\"values\":" + jsonString(texts.values) + ",\"origin\":" + jsonString(texts.origin)
        + ",\"nextFilter\":" + jsonString(texts.nextFilter) + ",\"hint\":" + jsonString(texts.hint)
        + ",\"copied\":" + jsonString(texts.copied) + "}");
}

FL_EXPORT std::uintptr_t fl_lupe_rgba(int x, int y)
{
    Panels& p = panels();
    const std::size_t one = kNeighbourhood * kNeighbourhood * 4;
    p.lupePixels.assign(2 * one, 0);
    neighbourhood(webModel().nextOperationReads(), x, y, p.lupePixels.data());
    neighbourhood(webModel().view(), x, y, p.lupePixels.data() + one);
    // The colour of a practice task's pixel in the view would give its result away.
    if (const std::optional<HiddenTask>& hidden = webModel().hiddenTask()) {
        const int dx = hidden->pixel.x - x + kNeighbourhood / 2;
        const int dy = hidden->pixel.y - y + kNeighbourhood / 2;
        if (dx >= 0 && dy >= 0 && dx < kNeighbourhood && dy < kNeighbourhood)
            std::fill_n(
                p.lupePixels.data() + one + std::size_t(dy * kNeighbourhood + dx) * 4, 4, 0);
    }
    return reinterpret_cast<std::uintptr_t>(p.lupePixels.data());
}

// --- The Histogramm ---------------------------------------------------------------------

FL_EXPORT const char* fl_histogram()
{
    count();
    const Panels& p = panels();
    std::string json
        = "{\"vorher\":" + countsJson(p.vorher) + ",\"nachher\":" + countsJson(p.nachher);
    json += ",\"schwelle\":" + (p.schwelle ? std::to_string(*p.schwelle) : std::string("null"));
    // The table: per channel its row before, then after; "–" for a picture without pixels.
    json += ",\"statistics\":[";
    for (int c = 0; c < kHistogramChannels; ++c) {
        const Histogram* sides[] = { &p.vorher, &p.nachher };
        for (int side = 0; side < 2; ++side) {
            const ChannelStatistics s = channelStatistics(sides[side]->counts[std::size_t(c)]);
            const bool none = sides[side]->pixels == 0;
            const std::string values[] = { std::to_string(s.minimum), std::to_string(s.maximum),
                decimal(s.mean), std::to_string(s.median), decimal(s.standardDeviation) };
            json += c || side ? ",[" : "[";
            for (int column = 0; column < 5; ++column)
                json += (column ? "," : "") + jsonString(none ? "–" : values[column]);
            json += "]";
        }
    }
    return handOut(json + "]}");
}

FL_EXPORT const char* fl_histogram_csv()
{
    count();
    return handOut(histogramCsv(panels().nachher));
}

// --- "Schritt für Schritt" --------------------------------------------------------------

FL_EXPORT int fl_walk_open(int left, int top)
{
    return webGuarded([&] {
        Panels& p = panels();
        const TBitmap& view = webModel().view();
        p.walk = std::make_unique<WalkController>(
            webModel(), left < 0 ? view.width() / 2 : left, top < 0 ? view.height() / 2 : top);
        p.walk->rebuild();
    });
}

FL_EXPORT int fl_walk_do(const char* command, int a, int b)
{
    return webGuarded([&] {
        WalkController& w = walk();
        const std::string c = command;
        w.rebuild();
        if (c == "advance")
            w.advance();
        else if (c == "forward")
            w.stepForward();
        else if (c == "back")
            w.stepBack();
        else if (c == "start")
            w.toStart();
        else if (c == "end")
            w.toEnd();
        else if (c == "operation") {
            const std::vector<WalkOperation> offered = WalkController::offered();
            if (a >= 0 && a < int(offered.size()))
                w.choose(offered[std::size_t(a)]);
        } else if (c == "size")
            w.setRegionSize(a);
        else if (c == "move")
            w.moveRegionTo(a, b);
        else if (c == "channel")
            panels().walkChannel
                = a >= 0 && a < 3 ? std::optional(static_cast<Channel>(a)) : std::nullopt;
        w.rebuild();
    });
}

FL_EXPORT const char* fl_walk()
{
    WalkController& w = walk();
    w.rebuild();
    const std::vector<WalkOperation> offered = WalkController::offered();
    std::string json = "{\"operations\":[";
    int chosen = 0;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        json += (i ? "," : "") + jsonString(WalkController::caption(offered[i]));
        if (offered[i] == w.operation())
            chosen = int(i);
    }
    json += "],\"operation\":" + std::to_string(chosen);
    json += ",\"sizes\":[";
    for (std::size_t i = 0; i < WalkController::kRegionSizes.size(); ++i) {
        const auto size = WalkController::kRegionSizes[i];
        json += (i ? ",\"" : "\"") + std::to_string(size.width) + " × "
            + std::to_string(size.height) + "\"";
    }
    const Panels& p = panels();
    json += "],\"size\":" + std::to_string(w.regionSize());
    json += ",\"channel\":" + std::to_string(p.walkChannel ? int(*p.walkChannel) : 3);
    json += ",\"message\":" + jsonString(w.message()) + ",\"header\":" + jsonString(w.header());
    json += ",\"progress\":" + jsonString(w.progress());
    json += ",\"stepText\":" + jsonString(w.stepText(p.walkChannel));
    json += ",\"board\":" + jsonString(w.boardText());
    json += ",\"done\":" + std::to_string(w.done()) + ",\"count\":" + std::to_string(w.count());
    const FilterWalk* walked = w.walk();
    if (!walked)
        return handOut(json + ",\"walk\":null}");
    json += ",\"walk\":{\"left\":" + std::to_string(walked->left)
        + ",\"top\":" + std::to_string(walked->top) + ",\"width\":" + std::to_string(walked->width)
        + ",\"height\":" + std::to_string(walked->height) + ",\"cells\":[";
    // The region with its ring, row by row: place, how it is read ("bild", "rand", "nicht"),
    // and the colour.
    static const char* const kKinds[] = { "bild", "rand", "nicht" };
    for (std::size_t i = 0; i < walked->cells.size(); ++i) {
        const WalkCell& cell = walked->cells[i];
        json += (i ? ",[" : "[") + std::to_string(cell.x) + "," + std::to_string(cell.y) + ",\""
            + kKinds[int(cell.kind)] + "\"," + std::to_string(cell.rgb[0]) + ","
            + std::to_string(cell.rgb[1]) + "," + std::to_string(cell.rgb[2]) + "]";
    }
    json += "],\"results\":[";
    for (int i = 0; i < walked->count(); ++i) {
        const auto rgb = walked->result(i);
        json += (i ? ",[" : "[") + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + ","
            + std::to_string(rgb[2]) + "]";
    }
    // The result cell of a practice task, which the page shows as "?".
    int kept = -1;
    if (const std::optional<HiddenTask>& hidden = webModel().hiddenTask()) {
        const int column = hidden->pixel.x - walked->left;
        const int row = hidden->pixel.y - walked->top;
        if (column >= 0 && row >= 0 && column < walked->width && row < walked->height)
            kept = row * walked->width + column;
    }
    return handOut(json + "],\"kept\":" + std::to_string(kept) + "}}");
}

FL_EXPORT const char* fl_walk_cell_text(int column, int row, int result)
{
    WalkController& w = walk();
    const FilterWalk* walked = w.walk();
    if (!walked)
        return "";
    if (result && column >= 0 && row >= 0 && row * walked->width + column < w.done()
        && webModel().hiddenTask()
        && webModel().hiddenTask()->pixel == TPoint { walked->left + column, walked->top + row })
        return handOut("Ergebnis bei (" + std::to_string(walked->left + column) + ", "
            + std::to_string(walked->top + row) + "): " + kVerborgen);
    return handOut(result ? walkResultText(*walked, w.done(), column, row)
                          : walkCellText(*walked, column, row));
}

// --- The Betrachter ---------------------------------------------------------------------

FL_EXPORT const char* fl_betrachter_do(const char* command, double a, double b, double c3)
{
    Panels& p = panels();
    followPicture();
    Viewport& v = p.viewport;
    const std::string c = command;
    if (c == "area") {
        v.setArea({ int(a), int(b) });
        v.adjust();
    } else if (c == "fit")
        v.fit();
    else if (c == "actual")
        v.showActualSize();
    else if (c == "in")
        v.zoomIn();
    else if (c == "out")
        v.zoomOut();
    else if (c == "wheel")
        v.wheel(a, int(b), int(c3));
    else if (c == "pan")
        v.panBy({ a, b });
    else if (c == "look")
        v.look(int(a), int(b));
    else if (c == "divider")
        v.setDivider(int(a));
    else if (c == "merken") {
        p.gemerkt = webModel().view();
        p.gemerktSicherung = webModel().sicherung();
        followPicture();
    } else if (c == "split") {
        // 0 no split, 1 vorher | nachher, 2 gemerkt | Ansicht (where a picture is kept).
        const int shown = int(a) == 2 && p.gemerkt.empty() ? 1 : int(a);
        if (shown > 0)
            p.pair = shown == 2 ? SplitPair::GemerktAnsicht : SplitPair::VorherNachher;
        followPicture();
        if (!v.setSplit(shown > 0))
            v.adjust();
    } else if (c == "next") {
        const std::optional<SplitPair> shown
            = v.split() ? std::optional(p.pair) : std::optional<SplitPair>();
        const std::optional<SplitPair> next = nextSplit(shown, !p.gemerkt.empty());
        if (next)
            p.pair = *next;
        followPicture();
        if (!v.setSplit(next.has_value()))
            v.adjust();
    }
    // With "status" the pointer at screen pixel (a, b) of the area.
    std::optional<TPoint> pointer;
    if (c == "status" && a >= 0 && b >= 0)
        pointer = TPoint { int(a), int(b) };
    const TBitmap& view = webModel().view();
    const TBitmap& left = leftPicture();
    const std::string status = statusLine(v, left, view, pointer, p.pair);
    return handOut("{\"zoom\":" + jsonNumber(v.zoom()) + ",\"x\":" + jsonNumber(v.origin().x)
        + ",\"y\":" + jsonNumber(v.origin().y) + ",\"fitted\":" + jsonBool(v.fitted())
        + ",\"split\":"
        + std::to_string(v.split() ? (p.pair == SplitPair::GemerktAnsicht ? 2 : 1) : 0)
        + ",\"divider\":" + std::to_string(v.divider()) + ",\"canZoomIn\":"
        + jsonBool(v.canZoomIn()) + ",\"canZoomOut\":" + jsonBool(v.canZoomOut()) + ",\"gemerkt\":"
        + jsonBool(!p.gemerkt.empty()) + ",\"left\":" + jsonString(leftName(p.pair)) + ",\"right\":"
        + jsonString(rightName(p.pair)) + ",\"status\":" + jsonString(status) + "}");
}

// The Betrachter's area as R, G, B, 255, width × height of its area, rows top-down.
FL_EXPORT std::uintptr_t fl_betrachter_rgba()
{
    Panels& p = panels();
    followPicture();
    const Viewport& v = p.viewport;
    const int width = v.area().width;
    const int height = v.area().height;
    p.frame.resize(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < p.frame.size(); i += 4) {
        std::copy(kBackground, kBackground + 3, p.frame.begin() + std::ptrdiff_t(i));
        p.frame[i + 3] = 255;
    }
    const int split = v.split() ? std::clamp(v.divider(), 0, width) : 0;
    if (split > 0)
        render(leftPicture(), p.reducedLeft, 0, split);
    render(webModel().view(), p.reducedRight, split, width);
    return reinterpret_cast<std::uintptr_t>(p.frame.data());
}

// The values of the picture pixel (x, y) on the side of screen column sx: "R G B", empty outside.
FL_EXPORT const char* fl_betrachter_pixel(int sx, int sy)
{
    Panels& p = panels();
    const Viewport& v = p.viewport;
    const bool leftSide = v.split() && sx < v.divider();
    const TBitmap& picture = leftSide ? leftPicture() : webModel().view();
    const std::optional<TPoint> at = v.pixelAt(sx, sy, { picture.width(), picture.height() });
    if (!at || !inside(picture, at->x, at->y))
        return "";
    // Every picture but the one a practice task reads may hold its result.
    if (verborgenAn(webModel(), at->x, at->y)
        && (!leftSide || !picture.sharesPixelsWith(webModel().nextOperationReads())))
        return kVerborgen;
    const std::uint8_t* b
        = picture.constScanLine(at->y) + std::size_t(at->x) * std::size_t(picture.bytesPerPixel());
    return handOut(std::to_string(b[2]) + " " + std::to_string(b[1]) + " " + std::to_string(b[0]));
}

// --- Placing a panel --------------------------------------------------------------------

// `rects` lists numbers separated by commas, four for each rectangle (left, top, width,
// height): the page, the window, its controls, its view, then `openCount` panels open; then the
// panel's size and its least size, two each. The place as "left,top,width,height".
FL_EXPORT const char* fl_place_panel(const char* rects, int openCount)
{
    std::vector<int> values;
    for (const char* at = rects; *at;) {
        char* end = nullptr;
        values.push_back(int(std::strtol(at, &end, 10)));
        at = *end == ',' ? end + 1 : end;
        if (end == at && *at)
            ++at;
    }
    values.resize(std::size_t(16 + 4 * std::max(0, openCount) + 4), 0);
    const PlaceSurroundings around { rectAt(values.data()), rectAt(values.data() + 4),
        rectAt(values.data() + 8), rectAt(values.data() + 12) };
    std::vector<PlaceRect> open;
    for (int i = 0; i < openCount; ++i)
        open.push_back(rectAt(values.data() + 16 + 4 * i));
    const int* sizes = values.data() + 16 + 4 * std::max(0, openCount);
    const PlaceRect place
        = placeToolWindow(around, open, { sizes[0], sizes[1] }, { sizes[2], sizes[3] });
    return handOut(std::to_string(place.left) + "," + std::to_string(place.top) + ","
        + std::to_string(place.width) + "," + std::to_string(place.height));
}
