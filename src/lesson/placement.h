#pragma once

#include <optional>
#include <vector>

// A rectangle of screen pixels: its top-left and its size; right() and bottom() are its last
// column and row, so an empty one has right() < left().
struct PlaceRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    PlaceRect intersected(const PlaceRect& other) const;
    bool intersects(const PlaceRect& other) const { return !intersected(other).isEmpty(); }
    bool contains(const PlaceRect& other) const;
    friend bool operator==(const PlaceRect&, const PlaceRect&) = default;
};

struct PlaceSize {
    int width = 0;
    int height = 0;
};

// What a tool window is placed around, in screen coordinates: the available area of the screen,
// the main window's frame, the part of it with the controls (its left panel with the title and
// the menus above it), which no tool window covers, and the view, which they cover as little as
// they can.
struct PlaceSurroundings {
    PlaceRect screen;
    PlaceRect main;
    PlaceRect controls;
    PlaceRect view;
};

// Where a new tool window goes and how large its frame is there. At its `size`, beside the main
// window where the screen has room: to the right first, then to the left, then below, stacked from
// the screen's top next to the tool windows already open (`open`) and on none of them. Else over
// the view, on one side of the controls, shrunk to that side as far as `minimum` allows: where it
// keeps most of its size, then covers least of the open tool windows, then of the view. Only a
// screen too small for `minimum` beside the controls lets it cover them. The desktop's windows and
// the browser's panels both go where this says.
PlaceRect placeToolWindow(const PlaceSurroundings& around, const std::vector<PlaceRect>& open,
    PlaceSize size, PlaceSize minimum);
