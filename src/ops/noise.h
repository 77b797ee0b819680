#pragma once

#include "image/bitmap.h"
#include "ops/operation.h"

#include <cstdint>
#include <span>

// Noise from a seed: the same seed gives the same bytes everywhere. Draw k (from 0) of seed S is
// SplitMix64: z = S + (k + 1) · 0x9E3779B97F4A7C15 (mod 2^64), z = (z ^ z >> 30) ·
// 0xBF58476D1CE4E5B9, z = (z ^ z >> 27) · 0x94D049BB133111EB, r = z ^ z >> 31. Pixels are
// counted in reading order (row 0 at the top, left to right).
std::uint64_t zug(std::uint64_t saat, std::uint64_t k);

// Salt and pepper: pixel i takes draw i; where (r >> 32) mod 10000 < 100 · anteil (0..100 %) it
// becomes white for an odd r, black for an even one, in all three channels; else it stays.
void salzUndPfeffer(int anteil, std::uint32_t saat, TBitmap& picture);

// Gaussian noise: channel c (red 0, green 1, blue 2) of pixel i takes draw 3i + c; with s the sum
// of its four 16-bit parts and d = s - 131070, the value becomes
// begrenzen(value + (staerke · d) / 37837), the division truncating toward zero.
void gaussRauschen(int staerke, std::uint32_t saat, TBitmap& picture);

// Both on 24-bit pictures, in place; size, format and spare bytes stay; one of another format
// throws AppError.

// The rows "rauschen-salz" and "rauschen-gauss" of the operation table.
std::span<const Operation> noiseOperations();
