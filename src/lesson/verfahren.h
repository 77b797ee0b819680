#pragma once

#include "ops/filter.h"
#include "ops/operation.h"

#include <span>
#include <string>
#include <vector>

// The menu "Verfahren": an item for each operation of the table that names one, or that has no
// button and is no preset, each opening a dialog made from the operation's declaration.

// One item: the operation it opens the dialog of and its text (UTF-8), without an access key.
struct VerfahrenItem {
    const Operation* operation;
    std::string text;
};

// The items, in groups that separators part: the families of operations that belong together
// (edges, the neighbourhood's ranks, noise, threshold and equalisation, brightness and contrast)
// in that order, then any other family's items and the rows registered, each a group of its own;
// inside a group in the table's order.
std::vector<std::vector<VerfahrenItem>> verfahrenMenu();

// Whether the menu offers the operation: it names its item, or it has no button and changes the
// pixels (a preset has its place in the list).
bool offeredInMenu(const Operation& operation);

// What of the main window's filter panel the operation's dialog says it uses, as a sentence: the
// border option by its name, or the grid, the factor and the border option; empty where it reads
// none of them.
std::string usesSentence(const Operation& operation, BorderOption border);

// A named value as the dialog shows it: the first letter upper case ("otsu" → "Otsu").
std::string shownName(const char* name);

// A kernel the dialog of an operation that reads the grid offers to type into it, with the factor
// that goes with it.
struct KernelChoice {
    const char* caption; // UTF-8
    Kernel kernel; // row by row from the top left
    std::uint16_t factor;
};

// Sobel x and y, Prewitt x and y, and Laplace with its four direct neighbours.
std::span<const KernelChoice> edgeKernels();
