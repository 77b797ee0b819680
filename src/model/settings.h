#pragma once

#include "ops/filter.h"

#include <cstdint>

// The filter settings as integers, as the grid, the factor field and the border group give them.
struct FilterSettings {
    Kernel kernel { -1, -1, -1, -1, 9, -1, -1, -1, -1 };
    std::uint16_t factor = 1; // 1..65535
    BorderOption border = BorderOption::Ignorieren;
    bool operator==(const FilterSettings&) const = default;
};

// The settings a preset writes: its kernel and factor; the border option stays as given.
FilterSettings withPreset(FilterSettings settings, int preset);
