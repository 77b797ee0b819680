#pragma once

#include "ops/operation.h"

#include <array>
#include <span>

// The rows every ops family declares, family by family in the order the operation table lists
// them: the filter and its presets, the colours, the geometry, then the operations beyond the
// window's buttons. A new family is one more entry here.
std::array<std::span<const Operation>, 9> operationFamilies();
