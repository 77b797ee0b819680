#include "lesson/placement.h"

#include <algorithm>
#include <functional>

PlaceRect PlaceRect::intersected(const PlaceRect& other) const
{
    const int l = std::max(left, other.left);
    const int t = std::max(top, other.top);
    const int r = std::min(right(), other.right());
    const int b = std::min(bottom(), other.bottom());
    if (isEmpty() || other.isEmpty() || r < l || b < t)
        return {};
    return { l, t, r - l + 1, b - t + 1 };
}

bool PlaceRect::contains(const PlaceRect& other) const
{
    return !isEmpty() && !other.isEmpty() && other.left >= left && other.top >= top
        && other.right() <= right() && other.bottom() <= bottom();
}

namespace {

constexpr int kGap = 8;

struct Point {
    int x = 0;
    int y = 0;
};

PlaceRect at(Point p, PlaceSize size) { return { p.x, p.y, size.width, size.height }; }

PlaceSize boundedTo(PlaceSize size, PlaceSize bound)
{
    return { std::min(size.width, bound.width), std::min(size.height, bound.height) };
}

PlaceSize expandedTo(PlaceSize size, PlaceSize bound)
{
    return { std::max(size.width, bound.width), std::max(size.height, bound.height) };
}

PlaceSize sizeOf(const PlaceRect& r) { return { r.width, r.height }; }

// The rectangle from corner (l, t) to corner (r, b), both inside it.
PlaceRect spanning(int l, int t, int r, int b) { return { l, t, r - l + 1, b - t + 1 }; }

long long overlap(const PlaceRect& a, const PlaceRect& b)
{
    const PlaceRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width) * common.height;
}

long long area(const PlaceSize& size) { return static_cast<long long>(size.width) * size.height; }

// The first free place of `size` beside the main window, in the order of preference.
std::optional<Point> besideMain(
    const PlaceSurroundings& around, const std::vector<PlaceRect>& open, const PlaceSize& size)
{
    const PlaceRect& screen = around.screen;
    const PlaceRect& main = around.main;
    // Right of the main window, then below or beside the tool windows already open, then left of
    // it, then below it. Beside it they stack from the screen's top, so that a column holds as
    // many as it can.
    std::vector<Point> candidates { { main.right() + 1 + kGap, screen.top } };
    for (const PlaceRect& tool : open) {
        candidates.push_back({ tool.left, tool.bottom() + 1 + kGap });
        candidates.push_back({ tool.right() + 1 + kGap, tool.top });
    }
    candidates.push_back({ main.left - kGap - size.width, screen.top });
    for (const PlaceRect& tool : open)
        candidates.push_back({ tool.left - kGap - size.width, tool.top });
    candidates.push_back({ main.left, main.bottom() + 1 + kGap });
    // Each also moved up or left as far as the screen needs.
    const auto fitted = [&](Point p) {
        p.x = std::max(screen.left, std::min(p.x, screen.right() + 1 - size.width));
        p.y = std::max(screen.top, std::min(p.y, screen.bottom() + 1 - size.height));
        return p;
    };
    const auto free = [&](Point p) {
        const PlaceRect place = at(p, size);
        if (!screen.contains(place) || place.intersects(main))
            return false;
        return std::none_of(open.begin(), open.end(),
            [&](const PlaceRect& tool) { return place.intersects(tool); });
    };
    for (const Point p : candidates) {
        if (free(p))
            return p;
        if (free(fitted(p)))
            return fitted(p);
    }
    return std::nullopt;
}

// The cost of a place, compared in order: the least is best.
struct Cost {
    long long first = 0;
    long long second = 0;
    long long third = 0;
    auto operator<=>(const Cost&) const = default;
};

// The place of `size` inside `region` that costs least. The overlaps it weighs are least where an
// edge of the window meets an edge of the region, of the main window or its view, or of an open
// tool window, so those places are the ones tried; on a tie the earlier wins, the screen's top and
// the main window's side first.
std::optional<std::pair<Cost, PlaceRect>> cheapestIn(const PlaceRect& region, const PlaceSize& size,
    const PlaceSurroundings& around, const std::vector<PlaceRect>& open,
    const std::function<Cost(const PlaceRect&)>& cost)
{
    if (region.width < size.width || region.height < size.height)
        return std::nullopt;
    std::vector<int> xs { around.main.right() + 1 + kGap, region.right() + 1 - size.width,
        region.left, around.main.left - kGap - size.width, around.view.left,
        around.view.right() + 1 - size.width };
    std::vector<int> ys { region.top, region.bottom() + 1 - size.height, around.view.top,
        around.view.bottom() + 1 - size.height, around.main.bottom() + 1 + kGap };
    for (const PlaceRect& tool : open) {
        xs.insert(xs.end(), { tool.right() + 1 + kGap, tool.left - kGap - size.width, tool.left });
        ys.insert(ys.end(), { tool.bottom() + 1 + kGap, tool.top - kGap - size.height, tool.top });
    }
    std::optional<std::pair<Cost, PlaceRect>> best;
    for (const int x : xs) {
        for (const int y : ys) {
            const Point inside { std::clamp(x, region.left, region.right() + 1 - size.width),
                std::clamp(y, region.top, region.bottom() + 1 - size.height) };
            const PlaceRect place = at(inside, size);
            const Cost c = cost(place);
            if (!best || c < best->first)
                best = { c, place };
        }
    }
    return best;
}

long long overlapWithAll(const PlaceRect& place, const std::vector<PlaceRect>& open)
{
    long long covered = 0;
    for (const PlaceRect& tool : open)
        covered += overlap(place, tool);
    return covered;
}

} // namespace

PlaceRect placeToolWindow(const PlaceSurroundings& around, const std::vector<PlaceRect>& open,
    PlaceSize size, PlaceSize minimum)
{
    const PlaceRect& screen = around.screen;
    size = expandedTo(boundedTo(size, sizeOf(screen)), minimum);
    if (const std::optional<Point> beside = besideMain(around, open, size))
        return at(*beside, size);

    // Over the view: wholly on one side of the controls, within the screen, as large as that side
    // lets it be.
    const PlaceRect& controls = around.controls;
    const PlaceRect sides[] = {
        spanning(controls.right() + 1, screen.top, screen.right(), screen.bottom()),
        spanning(screen.left, screen.top, controls.left - 1, screen.bottom()),
        spanning(screen.left, screen.top, screen.right(), controls.top - 1),
        spanning(screen.left, controls.bottom() + 1, screen.right(), screen.bottom()),
    };
    std::optional<std::pair<Cost, PlaceRect>> best;
    for (const PlaceRect& uncut : sides) {
        const PlaceRect side = uncut.intersected(screen);
        const PlaceSize fitted = boundedTo(size, sizeOf(side));
        if (fitted.width < minimum.width || fitted.height < minimum.height)
            continue;
        const auto cost = [&](const PlaceRect& place) {
            return Cost { area(size) - area(fitted), overlapWithAll(place, open),
                overlap(place, around.view) };
        };
        const auto found = cheapestIn(side, fitted, around, open, cost);
        if (found && (!best || found->first < best->first))
            best = found;
    }
    if (best)
        return best->second;

    // A screen too small for that: the place that covers least of the controls, then of the view,
    // then of the open tool windows.
    const PlaceSize fitted = boundedTo(size, sizeOf(screen));
    const auto found = cheapestIn(screen, fitted, around, open, [&](const PlaceRect& place) {
        return Cost { overlap(place, controls), overlap(place, around.view),
            overlapWithAll(place, open) };
    });
    return found ? found->second : at({ screen.left, screen.top }, fitted);
}
