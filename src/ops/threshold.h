#pragma once

#include "image/bitmap.h"
#include "ops/operation.h"

#include <cstdint>
#include <span>

// The threshold: the brightness b = (77 R + 151 G + 28 B) >> 8, as "Graustufenbild" has it; all
// three channels become 255 where b >= T, else 0.

// The brightness of one pixel.
constexpr int helligkeitswert(int r, int g, int b) { return (77 * r + 151 * g + 28 * b) >> 8; }

// The threshold T by Otsu over the brightness of a 24- or 32-bit picture: of t = 1..255 with
// pixels on both sides (b < t and b >= t), the smallest t with the largest
// d² / (n0 · n1), d = s0 · n1 - s1 · n0 exact, then in doubles; 128 where no t has both sides.
int otsuSchwelle(const TBitmap& picture);

// The threshold `schwelle` (0..255) on a 24-bit picture, in place; size and format stay. Spare
// bytes keep their values. An empty picture is left alone; one of another format throws
// AppError.
void schwellenwert(int schwelle, TBitmap& picture);

// The row "schwelle" of the operation table.
std::span<const Operation> thresholdOperations();
