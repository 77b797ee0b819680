#pragma once

#include "ops/filter.h"

#include <cstdint>
#include <random>

namespace test {

// Small kernels, kernels whose sums wrap, the extremes of 32 bits, and coefficients of 16 bits
// whose sums need 32 (the loops that multiply 16-bit coefficients into 32-bit sums).
inline Kernel randomKernel(std::mt19937& random)
{
    Kernel kernel {};
    const int kind = static_cast<int>(random() % 4);
    for (auto& k : kernel) {
        if (kind == 0)
            k = static_cast<std::int32_t>(random() % 21) - 10;
        else if (kind == 1)
            k = static_cast<std::int32_t>(random());
        else if (kind == 2)
            k = random() % 2 ? 0x7FFFFFFF : -0x7FFFFFFF - 1;
        else
            k = static_cast<std::int32_t>(random() % 65536) - 32768;
    }
    return kernel;
}

} // namespace test
