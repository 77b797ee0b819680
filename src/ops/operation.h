#pragma once

#include "image/bitmap.h"
#include "ops/filter.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// What one row of the operation table says of an operation: its names, its parameters, its
// pixel loop and its arithmetic at one pixel. Each family of operations (ops/filter, ops/colour,
// ops/geometry) declares its rows beside its loops; the model's table gathers them.

// What a parameter takes.
enum class ParameterKind {
    Integer, // a whole number from `minimum` to `maximum`
    IntegerOrName, // a whole number from `minimum` to `maximum`, or one of `names`
    Choice, // one of `names`
    // The grid, the factor and the border option as the filter panel holds them: shared by every
    // operation that reads them, never asked for again in its own dialog.
    FilterSettings,
};

// One parameter of an operation.
struct Parameter {
    const char* id; // ASCII, lower case; the command line's option is "--<id>"
    const char* caption; // German, UTF-8
    const char* tooltip; // German, UTF-8, one line
    ParameterKind kind;
    std::int64_t minimum = 0; // Integer and IntegerOrName
    std::int64_t maximum = 0;
    std::int64_t defaultNumber = 0; // the number, or for a Choice the index of its name
    int defaultName = -1; // IntegerOrName: the index of the named value that is the default
    std::span<const char* const> names {}; // IntegerOrName and Choice: the names, German, UTF-8
};

// A named value or a choice: the index of its name in the parameter's names.
struct Named {
    int index = 0;
    bool operator==(const Named&) const = default;
};

// One parameter's value: a whole number (Integer, and IntegerOrName given as a number), a name
// (Choice, and IntegerOrName given by name), or the filter settings.
using ParameterValue = std::variant<std::int64_t, Named, FilterSettings>;
// The values of an operation's parameters, in the order of its declaration.
using ParameterValues = std::vector<ParameterValue>;

// The value a parameter has until one is given; the filter settings' start values for that kind.
ParameterValue defaultValue(const Parameter& parameter);
// Whether a value is one the parameter takes: of its kind and inside its range.
bool takes(const Parameter& parameter, const ParameterValue& value);

// How an operation runs on the view after the automatic reset.
enum class OperationKind {
    Filter, // the 3x3 filter with the model's kernel, factor and border option
    Preset, // a named kernel and factor written into the settings, then the filter
    Pixels, // the view set to `format` (a 32-bit `run` makes it so itself), then `run` in place
    Turn, // as Pixels, then the view centred on its new size
};

// Pixel (x, y) of an operation's result: the pixel of the picture it read that the value came
// from, and per channel (red, green, blue) the formula with that pixel's numbers and the result.
struct OperationExplanation {
    int x = 0;
    int y = 0;
    int fromX = 0;
    int fromY = 0;
    std::array<std::string, 3> formulas;
    std::array<std::uint8_t, 3> results {};
};

// How the colour counts after an operation follow from those of the picture it read: for red,
// green and blue after, the channel before they take their counts from (3: the brightness),
// reversed (v becomes 255 - v) or all zero; and whether the brightness stays as it was.
struct CountsRule {
    struct Channel {
        int from = 0;
        bool reversed = false;
        bool zero = false;
    };
    std::array<Channel, 3> channels { { { 0 }, { 1 }, { 2 } } };
    bool brightnessKept = false;
};

// One operation the window offers. The ids are a public interface (the command line names
// operations by them, the session file keeps values under them) and never change; captions are
// those on the buttons and in the list.
struct Operation {
    const char* id; // ASCII
    const char* caption; // UTF-8
    const char* description; // UTF-8, one line, the button's tooltip
    const char* control; // object name of its button; nullptr for the presets in the list
    OperationKind kind;
    // Bit24: the picture is made 24-bit before `run`. Bit32: `run` takes either format itself and
    // leaves a 32-bit picture.
    PixelFormat format;
    std::span<const Parameter> parameters;
    // Changes the picture in place with the values of `parameters`.
    void (*run)(TBitmap& picture, const ParameterValues& values);
    // Pixels and Turn: pixel (x, y) of the result of `run` on `before` (24 or 32 bits), which
    // lies inside the result; throws AppError("Pixel outside the picture") otherwise.
    OperationExplanation (*explain)(
        const TBitmap& before, int x, int y, const ParameterValues& values);
    int preset = -1; // index into vorgaben for Preset, else -1
    // It only moves pixels: every value of the result is one of the picture it read.
    bool geometric = false;
    // Where the colour counts of its result follow from those it read; nullptr where they do not
    // (or, for a geometric operation, need not: they stay).
    const CountsRule* counts = nullptr;
    // The item of the "Verfahren" menu that opens its dialog; nullptr for "<caption> …" where it
    // has no button, and for no item where it has one.
    const char* menuItem = nullptr;
};
