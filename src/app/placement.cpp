#include "placement.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kGap = 8;

long long overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

} // namespace

QPoint placeToolWindow(const QRect& screen, const QRect& main, const QRect& view,
    const QList<QRect>& open, const QSize& size)
{
    // The places worth trying, the preferred first: right of the main window, then below or
    // beside the tool windows already open, then left of it, then below it. Beside it they stack
    // from the screen's top, so that a column holds as many as it can.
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

    // No free place: the one that covers least of the view, then of the open tool windows, on a
    // grid over the screen beside the candidates.
    QList<QPoint> tries;
    for (const QPoint p : candidates)
        tries.append(fitted(p));
    const int step = 16;
    for (int y = screen.top(); y + size.height() <= screen.bottom() + 1; y += step) {
        for (int x = screen.left(); x + size.width() <= screen.right() + 1; x += step)
            tries.append({ x, y });
    }
    QPoint best = tries.first();
    std::pair<long long, long long> least { std::numeric_limits<long long>::max(), 0 };
    for (const QPoint p : tries) {
        const QRect place(p, size);
        long long tools = 0;
        for (const QRect& tool : open)
            tools += overlap(place, tool);
        const std::pair<long long, long long> cost { overlap(place, view), tools };
        if (cost < least) {
            least = cost;
            best = p;
        }
    }
    return best;
}
