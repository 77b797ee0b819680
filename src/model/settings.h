#pragma once

#include "ops/filter.h"

#include <cstdint>

// The settings a preset writes: its kernel and factor; the border option stays as given.
FilterSettings withPreset(FilterSettings settings, int preset);
