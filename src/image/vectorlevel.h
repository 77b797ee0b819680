#pragma once

// The vector instructions the pixel loops may use, as levels of x86-64: each level includes the
// ones below it. Every loop with versions per level follows the one process-wide choice made
// here, so tests and benchmarks hold all of them to a level at once.
enum class VectorLevel {
    Baseline, // plain x86-64 with SSE2, and any other processor
    V2, // SSSE3 and SSE4.2
    V3, // AVX2
    V4, // AVX-512 with byte and word instructions (BW)
    Vbmi, // AVX-512 with the byte permutes (VBMI)
};

// The highest level this processor offers, detected once.
VectorLevel processorVectorLevel();

// The level in use: the limit, or less where the processor lacks it. The limit starts as the
// environment variable FARBLABOR_VECTOR gives it at the first call (v2, v3, v4 or vbmi; anything
// else, or no variable, sets no limit).
VectorLevel vectorLevel();

// For tests and benchmarks: limits the levels in use from now on for the whole process, and
// returns the limit before. VectorLevel::Vbmi sets no limit.
VectorLevel setVectorLimit(VectorLevel limit);

// The level's short name, as FARBLABOR_VECTOR takes it: "baseline", "v2", "v3", "v4", "vbmi".
const char* vectorLevelName(VectorLevel level);
