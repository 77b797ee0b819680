#pragma once

#include "vectorlevel.h"

// Hot row loops are compiled twice, for the baseline x86-64 level and for level 3 (AVX2), and the
// one the processor can run is picked once at load time: the baseline has no byte shuffle, so
// the compiler cannot vectorise loops over the 3-byte pixels of a 24-bit row there. A level-4
// (AVX-512) clone measured slower than level 3 on these loops. Under ThreadSanitizer the clones
// are left out: the load-time selector runs before its runtime is ready and crashes.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#ifdef __SANITIZE_THREAD__
#define FARBLABOR_VECTOR_CLONES
#else
#define FARBLABOR_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif

// What the compiler cannot vectorise (byte tables, moving bytes inside 3-byte pixels) has a
// second version written with the 64-byte permutes of AVX-512 VBMI, used at VectorLevel::Vbmi.
#include <immintrin.h>
#define FARBLABOR_BYTE_PERMUTE 1
#define FARBLABOR_BYTE_PERMUTE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// AVX-512 without the byte permutes (VectorLevel::V4): bytes move within 128-bit lanes only.
#define FARBLABOR_AVX512BW_TARGET __attribute__((target("avx512f,avx512bw")))
#else
#define FARBLABOR_VECTOR_CLONES
#endif
