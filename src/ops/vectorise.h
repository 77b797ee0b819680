#pragma once

// The hot row loops are compiled for several x86-64 levels and the best one the processor offers
// is picked once at load time: the baseline level has no byte shuffle, so without this the
// compiler cannot vectorise loops over the 3-byte pixels of a 24-bit row.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define FARBLABOR_VECTOR_CLONES                                                                    \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
// Byte table lookups: a version with the 64-byte permutes of AVX-512 VBMI beside the plain one,
// the processor's choice made at load time.
#include <immintrin.h>
#define FARBLABOR_TABLE_DEFAULT __attribute__((target("default")))
#define FARBLABOR_TABLE_PERMUTE __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#else
#define FARBLABOR_VECTOR_CLONES
#define FARBLABOR_TABLE_DEFAULT
#endif
