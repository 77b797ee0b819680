#pragma once

#include "image/bitmap.h"
#include "model/settings.h"
#include "ops/explain.h"

#include <array>
#include <string>
#include <vector>

// The worksheet's content: the 3x3 filter at a few pixels as tasks for students, each with the
// channel's neighbourhood, the products, the sum, the quotient and the result, and the
// Pixel-Lupe's lines for the solutions. Texts are UTF-8; drawing them is the face's.

struct Arbeitsblatt {
    // At most this many tasks; three fit on the first page, beside the pictures.
    static constexpr int kMaxTasks = 8;

    std::string title; // empty: defaultTitle(settings)
    // What "Filter anwenden" reads (24 or 32 bits); the tasks' numbers and "vorher" come from it.
    TBitmap before;
    FilterSettings settings;
    std::vector<TPoint> pixels; // 1 to kMaxTasks distinct pixels inside `before`
    Channel channel = Channel::Rot;
    bool solutions = true; // a solutions page after the tasks

    // "Arbeitsblatt: <caption>" when kernel and factor are a preset's, else
    // "Arbeitsblatt: eigener Filter".
    static std::string defaultTitle(const FilterSettings& settings);
};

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
};
using Table = std::array<Cell, 9>;

// One task: its pixel, the filter's arithmetic there and what the worksheet shows of it.
struct Task {
    int number = 0;
    TPoint pixel;
    std::string heading; // "Aufgabe 1: Pixel (2, 3) – im Inneren"
    // The channel's neighbourhood in reading order; a cell the border option supplies is shaded
    // with its source below ("aus (x, y)"), one that "Ignorieren" leaves unread is "–",
    // "außerhalb".
    Table values;
    Table products; // filled in for the solutions, each with "coefficient·value" below
    std::string sum;
    std::string quotient;
    std::string result;
    std::string lupeLines; // the Pixel-Lupe's header and the channel's line
};

// The tasks in the order of the pixels, numbered from 1. Throws AppError for a number of pixels
// outside 1 to kMaxTasks or a pixel outside `before`, before anything is made.
std::vector<Task> makeTasks(const Arbeitsblatt& blatt);

// The picture after the filter as typed, 24 bits: the worksheet's "nachher".
TBitmap filtered(const Arbeitsblatt& blatt);

// The title the sheet carries: the one given, else the default.
std::string titleOf(const Arbeitsblatt& blatt);

// The caption above a task's neighbourhood: "Grünwerte um das Pixel".
std::string valuesCaption(Channel channel);

// The paragraphs beside the kernel on the first page: the factor, the border option with what it
// does, the channel, the way to calculate, and where the tasks show cells from beyond the border,
// what the grey cells mean.
std::vector<std::string> filterParagraphs(
    const Arbeitsblatt& blatt, const std::vector<Task>& tasks);
