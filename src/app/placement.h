#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where a new tool window of `size` (its frame) goes on `screen` (the available area): beside the
// main window `main` where the screen has room, to the right first, then to the left, then below,
// stacked from the screen's top next to the tool windows already open (`open`) and on none of
// them. Where no such place is
// left, the place that covers least of the view `view` (then of the open tool windows).
QPoint placeToolWindow(const QRect& screen, const QRect& main, const QRect& view,
    const QList<QRect>& open, const QSize& size);
