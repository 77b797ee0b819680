#pragma once

#include "image/vectorlevel.h"

// Hot row loops are plain C++ that the compiler vectorises. Each is compiled once per x86-64
// level and the version for vectorLevel() is picked at run time, so that a limit set by
// FARBLABOR_VECTOR holds for them as for the hand-written loops. The baseline has no byte
// shuffle, so the compiler cannot vectorise loops over the 3-byte pixels of a 24-bit row there.
//
// A loop body is an always-inlined function; FARBLABOR_AT_LEVELS(name, body, (params), (args))
// defines one function per level, each with the body flattened into it and compiled for that
// level, and `name` as the LevelLoops that picks among them. AVX-512 is used with 256-bit vectors
// here: on 3-byte pixels the compiler's 512-bit loops measured slower than its 256-bit ones.
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define FARBLABOR_X86 1
#define FARBLABOR_V2_TARGET __attribute__((target("arch=x86-64-v2"), flatten))
#define FARBLABOR_V3_TARGET __attribute__((target("arch=x86-64-v3"), flatten))
#ifdef __clang__
// Clang prefers 256-bit vectors by itself and does not take the preference as an attribute.
#define FARBLABOR_V4_TARGET __attribute__((target("arch=x86-64-v4"), flatten))
#else
#define FARBLABOR_V4_TARGET                                                                        \
    __attribute__((target("arch=x86-64-v4,prefer-vector-width=256"), flatten))
#endif

// What the compiler cannot vectorise (byte tables, moving bytes inside 3-byte pixels) has
// hand-written versions: with the byte shuffles of SSSE3 and AVX2 (bytes move within 128-bit
// lanes), of AVX-512 BW, and with the 64-byte permutes of AVX-512 VBMI, used at VectorLevel::Vbmi.
// The 3x3 filter's lanes take the same targets, one per level.
#define FARBLABOR_SSSE3_TARGET __attribute__((target("arch=x86-64-v2")))
#define FARBLABOR_AVX2_TARGET __attribute__((target("arch=x86-64-v3")))
#define FARBLABOR_AVX512BW_TARGET __attribute__((target("arch=x86-64-v4")))
#define FARBLABOR_BYTE_PERMUTE_TARGET __attribute__((target("arch=x86-64-v4,avx512vbmi")))
#else
#define FARBLABOR_V2_TARGET
#define FARBLABOR_V3_TARGET
#define FARBLABOR_V4_TARGET
#endif

// One loop compiled for each level; pick() gives the one for the level in use.
template <typename Fn> struct LevelLoops {
    Fn baseline;
    Fn v2;
    Fn v3;
    Fn v4;

    Fn pick() const
    {
        switch (vectorLevel()) {
        case VectorLevel::Baseline:
            return baseline;
        case VectorLevel::V2:
            return v2;
        case VectorLevel::V3:
            return v3;
        case VectorLevel::V4:
        case VectorLevel::Vbmi:
            return v4;
        }
        return baseline;
    }
};

#define FARBLABOR_AT_LEVELS(NAME, BODY, PARAMS, ARGS)                                              \
    void NAME##Baseline PARAMS { BODY ARGS; }                                                      \
    FARBLABOR_V2_TARGET void NAME##V2 PARAMS { BODY ARGS; }                                        \
    FARBLABOR_V3_TARGET void NAME##V3 PARAMS { BODY ARGS; }                                        \
    FARBLABOR_V4_TARGET void NAME##V4 PARAMS { BODY ARGS; }                                        \
    constexpr LevelLoops<void(*) PARAMS> NAME { NAME##Baseline, NAME##V2, NAME##V3, NAME##V4 };
