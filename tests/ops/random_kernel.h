#pragma once

#include "ops/filter.h"

#include <cstdint>
#include <random>

namespace test {

// Small kernels, kernels whose sums wrap, and the extremes of 32 bits.
inline Kernel randomKernel(std::mt19937& random)
{
    Kernel kernel {};
    const int kind = static_cast<int>(random() % 3);
    for (auto& k : kernel) {
        if (kind == 0)
            k = static_cast<std::int32_t>(random() % 21) - 10;
        else if (kind == 1)
            k = static_cast<std::int32_t>(random());
        else
            k = random() % 2 ? 0x7FFFFFFF : -0x7FFFFFFF - 1;
    }
    return kernel;
}

} // namespace test
