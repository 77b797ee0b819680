#pragma once

#include "image/error.h"
#include "ops/filter.h"
#include "ops/presets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// What the window starts with beside the filter settings (kStartKernel and the others in
// ops/filter.h): the preset the preset list shows, whose kernel and factor they are, and
// "Autozurücksetzen".
inline constexpr int kStartPreset = 1; // index into vorgaben
inline constexpr bool kStartAutoReset = true;

static_assert([] {
    const auto& werte = vorgaben[kStartPreset].werte;
    for (std::size_t i = 0; i < kStartKernel.size(); ++i) {
        if (werte[i] != kStartKernel[i])
            return false;
    }
    return werte[9] == kStartFactor;
}());

// The settings a preset writes: its kernel and factor; the border option stays as given.
FilterSettings withPreset(FilterSettings settings, int preset);

// The filter's entries as the user left them: the nine cells row by row and the factor as typed
// (UTF-8), and the border option chosen.
struct TypedEntries {
    std::array<std::string, 9> cells { "-1", "-1", "-1", "-1", "9", "-1", "-1", "-1", "-1" };
    std::string factor = "1";
    BorderOption border = kStartBorder;
    bool operator==(const TypedEntries&) const = default;
};

// The entries that show settings: each number in plain decimal, as intToStr writes it.
TypedEntries entriesOf(const FilterSettings& settings);

// The filter settings the entries give, or the message of the entry that is no integer: the model
// raises it after the automatic reset, as a press always has.
struct TypedSettings {
    FilterSettings settings;
    std::optional<AppError> error;
};

// The cells row by row, then the factor, converted with the integer rule (image/convert.h); the
// first entry that is no integer gives the error and is named in `failedEntry`: 0..8 the cells
// row by row, kFactorEntry the factor.
TypedSettings convertEntries(
    const TypedEntries& entries, std::optional<int>* failedEntry = nullptr);
inline constexpr int kFactorEntry = 9;
