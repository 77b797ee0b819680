/*
 * Settles which level of vector instructions the process uses: the lower of what the processor
 * reports and a limit kept in one atomic. The processor is asked once and the answer kept, while
 * the limit starts from the environment and may be exchanged at run time. Because both are
 * combined at each query, a change of limit takes effect at the next one.
 */
#include "image/vectorlevel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr VectorLevel kLevels[] = { VectorLevel::Baseline, VectorLevel::V2, VectorLevel::V3,
    VectorLevel::V4, VectorLevel::Vbmi };

VectorLevel detect()
{
#if defined(__GNUC__) && defined(__x86_64__)
    // Each level asks for the whole of its x86-64 level as far as both compilers can name it, so
    // that code compiled for that level as a whole may follow it too.
    __builtin_cpu_init();
    // The tests climb: the first level with a feature lacking ends the search, so higher features
    // count only when the lower ones are all there.
    if (!(__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1")
            && __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt")))
        return VectorLevel::Baseline;
    if (!(__builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2")
            && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi")
            && __builtin_cpu_supports("bmi2")))
        return VectorLevel::V2;
    if (!(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512vl")))
        return VectorLevel::V3;
    if (!__builtin_cpu_supports("avx512vbmi"))
        return VectorLevel::V4;
    return VectorLevel::Vbmi;
#else
    return VectorLevel::Baseline;
#endif
}

VectorLevel limitFromEnvironment()
{
    if (const char* value = std::getenv("FARBLABOR_VECTOR")) {
        for (const VectorLevel level : kLevels) {
            // The match is exact, so "V3" names no level and leaves the limit at Vbmi.
            if (std::strcmp(value, vectorLevelName(level)) == 0)
                return level;
        }
    }
    return VectorLevel::Vbmi;
}

std::atomic<VectorLevel>& limit()
{
    // Initialised at first use, also when that is setVectorLimit, whose return value is then the
    // environment's limit.
    static std::atomic<VectorLevel> limit { limitFromEnvironment() };
    return limit;
}

} // namespace

VectorLevel processorVectorLevel()
{
    static const VectorLevel level = detect();
    return level;
}

VectorLevel vectorLevel()
{
    // The minimum relies on the enumerators ascending: limit Vbmi on a V3 processor gives V3,
    // limit V2 gives V2.
    return std::min(limit().load(std::memory_order_relaxed), processorVectorLevel());
}

VectorLevel setVectorLimit(VectorLevel level) { return limit().exchange(level); }

const char* vectorLevelName(VectorLevel level)
{
    switch (level) {
    case VectorLevel::Baseline:
        return "baseline";
    case VectorLevel::V2:
        return "v2";
    case VectorLevel::V3:
        return "v3";
    case VectorLevel::V4:
        return "v4";
    case VectorLevel::Vbmi:
        return "vbmi";
    }
    return "";
}
