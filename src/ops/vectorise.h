#pragma once

// The hot row loops are compiled for several x86-64 levels and the best one the processor offers
// is picked once at load time: the baseline level has no byte shuffle, so without this the
// compiler cannot vectorise loops over the 3-byte pixels of a 24-bit row.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define FARBLABOR_VECTOR_CLONES                                                                    \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define FARBLABOR_VECTOR_CLONES
#endif
