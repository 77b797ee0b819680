#pragma once

#include "image/bitmap.h"
#include "ops/explain.h"

#include <cstddef>
#include <span>
#include <string_view>

// How an operation runs on the view after the automatic reset.
enum class OperationKind {
    Filter, // the 3x3 filter with the model's kernel, factor and border option
    Preset, // a named kernel and factor written into the settings, then the filter
    Pixels, // the view set to `format` (a 32-bit `run` makes it so itself), then `run` in place
    Turn, // as Pixels, then the view centred on its new size
};

// One operation the window offers. The ids are a public interface (the command line names
// operations by them) and never change; captions are those on the buttons and in the list.
struct Operation {
    const char* id; // ASCII
    const char* caption; // UTF-8
    const char* description; // UTF-8, one line, the button's tooltip
    const char* control; // object name of its button; nullptr for the presets in the list
    OperationKind kind;
    // Bit24: the view is made 24-bit before `run`. Bit32: `run` takes either format itself and
    // leaves a 32-bit view.
    PixelFormat format;
    void (*run)(TBitmap& view); // Pixels and Turn only
    PixelOperation explanation; // Pixels and Turn only: its arithmetic at one pixel
    int preset; // index into vorgaben for Preset, else -1
};

// Every operation: "filter", the twelve presets in the list's order, the colour operations, the
// geometric ones.
std::span<const Operation> operations();

// The operation with this id or German caption; nullptr when there is none.
const Operation* findOperation(std::string_view idOrCaption);

// The tooltip of a control that runs no operation, by its object name ("SG1", "Edit1", "C1",
// the border options "Spiegeln", "Erweitern" and "Ignorieren", …); nullptr when it has none.
// The operation buttons' tooltips are their operations' descriptions.
const char* controlTip(std::string_view control);

// The operation of the button with this object name ("D4", "S3"); nullptr when there is none.
const Operation* operationOfControl(std::string_view control);

// The operation of the preset with this index into vorgaben; nullptr outside 0..11.
const Operation* presetOperation(int index);
