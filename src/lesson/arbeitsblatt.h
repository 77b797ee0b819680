#pragma once

#include "image/bitmap.h"
#include "model/settings.h"
#include "ops/explain.h"
#include "ops/vorzeichen.h"
#include "ops/walk.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The worksheet's content: the 3x3 filter (or the filter with a sign, the edge strength, the
// median) at a few pixels as tasks for students, each with the channel's neighbourhood, what to
// compute from it (the products, the sum, the quotient and the result; gx, gy and the root; the
// nine values sorted and the middle one), and the Pixel-Lupe's lines for the solutions. Texts are
// UTF-8; drawing them is the face's.

struct Arbeitsblatt {
    // At most this many tasks; three fit on the first page, beside the pictures.
    static constexpr int kMaxTasks = 8;

    std::string title; // empty: defaultTitle(settings, operation)
    // What "Filter anwenden" reads (24 or 32 bits); the tasks' numbers and "vorher" come from it.
    TBitmap before;
    FilterSettings settings;
    std::vector<TPoint> pixels; // 1 to kMaxTasks distinct pixels inside `before`
    Channel channel = Channel::Rot;
    bool solutions = true; // a solutions page after the tasks
    // What the tasks ask for, one of operations(); the filter with a sign's rule for negative
    // quotients.
    WalkOperation operation = WalkOperation::Filter;
    NegativeRule rule = NegativeRule::Betrag;

    // The operations a worksheet asks for: the filter, the filter with a sign, the edge strength
    // and the median.
    static std::span<const WalkOperation> operations();

    // "Arbeitsblatt: <caption>" when kernel and factor are a preset's, else
    // "Arbeitsblatt: eigener Filter".
    static std::string defaultTitle(const FilterSettings& settings);
    // For the filter the same; "Arbeitsblatt: Filter mit Vorzeichen – <caption or eigener
    // Filter>"; else "Arbeitsblatt: " and the operation's caption.
    static std::string defaultTitle(const FilterSettings& settings, WalkOperation operation);
};

// What the tasks ask for, as the command line names it: the operation, and for the filter with a
// sign the rule where one is named.
struct WorksheetChoice {
    WalkOperation operation = WalkOperation::Filter;
    std::optional<NegativeRule> rule;
    bool operator==(const WorksheetChoice&) const = default;
};
// "filter", "vorzeichen", "vorzeichen-abschneiden", "vorzeichen-betrag", "vorzeichen-versatz",
// "kantenstaerke" or "median", in any case of ASCII letters; nothing for another text.
std::optional<WorksheetChoice> worksheetChoice(std::string_view text);

// Where a pixel lies, as a task names it: "im Inneren", "am oberen Rand", "in der Ecke oben links".
std::string placeName(const TBitmap& picture, TPoint pixel);

// Pixels for tasks that exercise the border option: one inside, one on an edge (not a corner), one
// at a corner, each the one of its kind whose in-picture 3x3 neighbourhood spreads most in the
// channel (among a few dozen places; ties go to the centre, the middle of the top edge, the
// top-left corner). A kind that the picture lacks (narrower or lower than 3) or whose every place
// is in `taken` is left out, so a 1 x 1 picture gives one pixel.
std::vector<TPoint> proposePixels(
    const TBitmap& picture, Channel channel, const std::vector<TPoint>& taken = {});

// One cell of a task's 3x3 table.
struct Cell {
    std::string text;
    std::string note; // small, below the text
    bool shaded = false;
    bool marked = false; // the value chosen among the sorted ones
};
using Table = std::array<Cell, 9>;

// One task: its pixel, the operation's arithmetic there and what the worksheet shows of it.
struct Task {
    int number = 0;
    TPoint pixel;
    std::string heading; // "Aufgabe 1: Pixel (2, 3) – im Inneren"
    // The channel's neighbourhood in reading order; a cell the border option supplies is shaded
    // with its source below ("aus (x, y)"), one that "Ignorieren" leaves unread is "–",
    // "außerhalb".
    Table values;
    // Filled in for the solutions: the products, each with "coefficient·value" below (for the
    // edge strength gx's and gy's, "a | b"); for the median the nine values sorted, the middle
    // one marked.
    Table products;
    std::string productsCaption; // "Matrix · Wert"
    // The three fields beside the tables and their labels, "Summe", "÷ Faktor", "Ergebnis" (for
    // the edge strength "gx", "gy", "Ergebnis"); a field without a label is left out.
    std::array<std::string, 3> fieldLabels;
    std::string sum;
    std::string quotient;
    std::string result;
    std::string lupeLines; // the Pixel-Lupe's header and the channel's line
};

// The tasks in the order of the pixels, numbered from 1. Throws AppError for a number of pixels
// outside 1 to kMaxTasks, a pixel outside `before` or an operation not among operations(), before
// anything is made.
std::vector<Task> makeTasks(const Arbeitsblatt& blatt);

// The picture after the operation with the filter as typed, 24 bits: the worksheet's "nachher".
TBitmap filtered(const Arbeitsblatt& blatt);

// The title the sheet carries: the one given, else the default.
std::string titleOf(const Arbeitsblatt& blatt);

// The caption above a task's neighbourhood: "Grünwerte um das Pixel".
std::string valuesCaption(Channel channel);

// The paragraphs beside the kernel on the first page: the factor (where the operation reads one),
// the rule for negative values (the filter with a sign), the border option with what it does, the
// channel, the way to calculate, and where the tasks show cells from beyond the border, what the
// grey cells mean.
std::vector<std::string> filterParagraphs(
    const Arbeitsblatt& blatt, const std::vector<Task>& tasks);
