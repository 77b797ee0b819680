#pragma once

#include "image/bitmap.h"
#include "ops/operation.h"

#include <array>
#include <cstdint>
#include <span>

// The histogram equalisation, per channel: cdf(v) = the number of pixels with value <= v, c0 =
// the smallest non-zero cdf, N pixels; v becomes
// floor(((cdf(v) - c0) · 255 + floor((N - c0) / 2)) / (N - c0)), in 64-bit integers; a channel
// with N = c0 (one value only) stays. On a grey picture this is the classic equalisation.

// Each channel's cdf (red, green, blue) of a 24- or 32-bit picture.
std::array<std::array<std::uint64_t, 256>, 3> verteilungen(const TBitmap& picture);

// The value v of a channel with the given cdf becomes.
std::uint8_t ausgeglichen(const std::array<std::uint64_t, 256>& cdf, int v);

// The equalisation on a 24-bit picture, in place; size and format stay. Spare bytes keep their
// values. A picture without pixels is left alone; one of another format throws AppError.
void ausgleich(TBitmap& picture);

// The row "ausgleich" of the operation table.
std::span<const Operation> equaliseOperations();
