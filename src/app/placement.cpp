#include "app/placement.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

constexpr int kGap = 8;

long long overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

long long area(const QSize& size) { return static_cast<long long>(size.width()) * size.height(); }

// The first free place of `size` beside the main window, in the order of preference.
std::optional<QPoint> besideMain(
    const ToolWindowSurroundings& around, const QList<QRect>& open, const QSize& size)
{
    const QRect& screen = around.screen;
    const QRect& main = around.main;
    // Right of the main window, then below or beside the tool windows already open, then left of
    // it, then below it. Beside it they stack from the screen's top, so that a column holds as
    // many as it can.
    QList<QPoint> candidates { { main.right() + 1 + kGap, screen.top() } };
    for (const QRect& tool : open) {
        candidates.append({ tool.left(), tool.bottom() + 1 + kGap });
        candidates.append({ tool.right() + 1 + kGap, tool.top() });
    }
    candidates.append({ main.left() - kGap - size.width(), screen.top() });
    for (const QRect& tool : open)
        candidates.append({ tool.left() - kGap - size.width(), tool.top() });
    candidates.append({ main.left(), main.bottom() + 1 + kGap });
    // Each also moved up or left as far as the screen needs.
    const auto fitted = [&](QPoint p) {
        p.setX(std::max(screen.left(), std::min(p.x(), screen.right() + 1 - size.width())));
        p.setY(std::max(screen.top(), std::min(p.y(), screen.bottom() + 1 - size.height())));
        return p;
    };
    const auto free = [&](QPoint p) {
        const QRect place(p, size);
        if (!screen.contains(place) || place.intersects(main))
            return false;
        return std::none_of(
            open.begin(), open.end(), [&](const QRect& tool) { return place.intersects(tool); });
    };
    for (const QPoint p : candidates) {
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
std::optional<std::pair<Cost, QRect>> cheapestIn(const QRect& region, const QSize& size,
    const ToolWindowSurroundings& around, const QList<QRect>& open,
    const std::function<Cost(const QRect&)>& cost)
{
    if (region.width() < size.width() || region.height() < size.height())
        return std::nullopt;
    QList<int> xs { around.main.right() + 1 + kGap, region.right() + 1 - size.width(),
        region.left(), around.main.left() - kGap - size.width(), around.view.left(),
        around.view.right() + 1 - size.width() };
    QList<int> ys { region.top(), region.bottom() + 1 - size.height(), around.view.top(),
        around.view.bottom() + 1 - size.height(), around.main.bottom() + 1 + kGap };
    for (const QRect& tool : open) {
        xs << tool.right() + 1 + kGap << tool.left() - kGap - size.width() << tool.left();
        ys << tool.bottom() + 1 + kGap << tool.top() - kGap - size.height() << tool.top();
    }
    std::optional<std::pair<Cost, QRect>> best;
    for (const int x : xs) {
        for (const int y : ys) {
            const QPoint inside(std::clamp(x, region.left(), region.right() + 1 - size.width()),
                std::clamp(y, region.top(), region.bottom() + 1 - size.height()));
            const QRect place(inside, size);
            const Cost c = cost(place);
            if (!best || c < best->first)
                best = { c, place };
        }
    }
    return best;
}

long long overlapWithAll(const QRect& place, const QList<QRect>& open)
{
    long long covered = 0;
    for (const QRect& tool : open)
        covered += overlap(place, tool);
    return covered;
}

} // namespace

QRect placeToolWindow(const ToolWindowSurroundings& around, const QList<QRect>& open, QSize size,
    const QSize& minimum)
{
    const QRect& screen = around.screen;
    size = size.boundedTo(screen.size()).expandedTo(minimum);
    if (const std::optional<QPoint> beside = besideMain(around, open, size))
        return { *beside, size };

    // Over the view: wholly on one side of the controls, within the screen, as large as that side
    // lets it be.
    const QRect& controls = around.controls;
    const QRect sides[] = {
        QRect(QPoint(controls.right() + 1, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(controls.left() - 1, screen.bottom())),
        QRect(screen.topLeft(), QPoint(screen.right(), controls.top() - 1)),
        QRect(QPoint(screen.left(), controls.bottom() + 1), screen.bottomRight()),
    };
    std::optional<std::pair<Cost, QRect>> best;
    for (const QRect& uncut : sides) {
        const QRect side = uncut.intersected(screen);
        const QSize fitted = size.boundedTo(side.size());
        if (fitted.width() < minimum.width() || fitted.height() < minimum.height())
            continue;
        const auto cost = [&](const QRect& place) {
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
    const QSize fitted = size.boundedTo(screen.size());
    const auto found = cheapestIn(screen, fitted, around, open, [&](const QRect& place) {
        return Cost { overlap(place, controls), overlap(place, around.view),
            overlapWithAll(place, open) };
    });
    return found ? found->second : QRect(screen.topLeft(), fitted);
}

bool onScreen(const QRect& frame, const QList<QRect>& screens)
{
    return std::any_of(screens.begin(), screens.end(),
        [&](const QRect& screen) { return screen.contains(frame); });
}
