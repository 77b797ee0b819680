#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// What a tool window is placed around, in screen coordinates: the available area of the screen,
// the main window's frame, the part of it with the controls (its left panel with the title and
// the menus above it), which no tool window covers, and the view, which they cover as little as
// they can.
struct ToolWindowSurroundings {
    QRect screen;
    QRect main;
    QRect controls;
    QRect view;
};

// Where a new tool window goes and how large its frame is there. At its `size`, beside the main
// window where the screen has room: to the right first, then to the left, then below, stacked from
// the screen's top next to the tool windows already open (`open`) and on none of them. Else over
// the view, on one side of the controls, shrunk to that side as far as `minimum` allows: where it
// keeps most of its size, then covers least of the open tool windows, then of the view. Only a
// screen too small for `minimum` beside the controls lets it cover them.
QRect placeToolWindow(const ToolWindowSurroundings& around, const QList<QRect>& open, QSize size,
    const QSize& minimum);

// Whether a window's frame lies wholly on one of the screens' available areas.
bool onScreen(const QRect& frame, const QList<QRect>& screens);
