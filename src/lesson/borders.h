#pragma once

#include "ops/filter.h"

#include <string>

// What a border option does at the picture's edge, in one sentence for a class (UTF-8).
std::string borderSentence(BorderOption border);
