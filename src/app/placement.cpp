/*
 * Turns Qt's rectangles into the plain ones of the lesson layer's placement rule and turns its
 * answer back, so the window layer adds no rule of its own. A separate check tells whether a frame
 * fits whole on one screen.
 */
#include "app/placement.h"

#include "lesson/placement.h"

#include <algorithm>

namespace {

PlaceRect toPlace(const QRect& r) { return { r.left(), r.top(), r.width(), r.height() }; }

} // namespace

// The rule itself lives in the lesson layer, where the browser's panels use it too.
QRect placeToolWindow(const ToolWindowSurroundings& around, const QList<QRect>& open, QSize size,
    const QSize& minimum)
{
    std::vector<PlaceRect> others;
    for (const QRect& tool : open)
        others.push_back(toPlace(tool));
    const PlaceRect place
        = placeToolWindow(PlaceSurroundings { toPlace(around.screen), toPlace(around.main),
                              toPlace(around.controls), toPlace(around.view) },
            others, PlaceSize { size.width(), size.height() },
            PlaceSize { minimum.width(), minimum.height() });
    return { place.left, place.top, place.width, place.height };
}

bool onScreen(const QRect& frame, const QList<QRect>& screens)
{
    // A frame that straddles two screens fails, as neither contains it whole; with no screens the
    // answer is false.
    return std::any_of(screens.begin(), screens.end(),
        [&](const QRect& screen) { return screen.contains(frame); });
}
