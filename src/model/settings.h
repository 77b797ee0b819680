#pragma once

#include "ops/filter.h"
#include "ops/presets.h"

#include <cstdint>

// The settings at the program's start, from which the grid, the factor field, the border group
// and "Autozurücksetzen" start, and the command line without its options: the kernel and factor
// of the preset whose name the preset list shows at the start, "Hipass-Verfahren".
inline constexpr int kStartPreset = 1; // index into vorgaben
inline constexpr Kernel kStartKernel { -1, -1, -1, -1, 9, -1, -1, -1, -1 };
inline constexpr std::uint16_t kStartFactor = 1;
inline constexpr BorderOption kStartBorder = BorderOption::Ignorieren;
inline constexpr bool kStartAutoReset = true;

static_assert([] {
    const auto& werte = vorgaben[kStartPreset].werte;
    for (std::size_t i = 0; i < kStartKernel.size(); ++i) {
        if (werte[i] != kStartKernel[i])
            return false;
    }
    return werte[9] == kStartFactor;
}());

// The filter settings as integers, as the grid, the factor field and the border group give them.
struct FilterSettings {
    Kernel kernel = kStartKernel;
    std::uint16_t factor = kStartFactor; // 1..65535
    BorderOption border = kStartBorder;
    bool operator==(const FilterSettings&) const = default;
};

// The settings a preset writes: its kernel and factor; the border option stays as given.
FilterSettings withPreset(FilterSettings settings, int preset);
