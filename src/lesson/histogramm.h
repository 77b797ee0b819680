#pragma once

#include "ops/measure.h"

#include <optional>
#include <string>

class Model;

// The counts as "Kopieren" of the Histogramm puts them on the clipboard: a header line, then one
// line "v;r;g;b;h" for each value v, separated by semicolons for a spreadsheet (UTF-8).
std::string histogramCsv(const Histogram& counts);

// The threshold T where a threshold made the view: the one given, or the one Otsu found on the
// picture it read; none where the view was made otherwise.
std::optional<int> schwelleOf(const Model& model);
