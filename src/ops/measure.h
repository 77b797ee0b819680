#pragma once

#include "image/bitmap.h"
#include "ops/operation.h"

#include <array>
#include <cstdint>
#include <optional>

// What the viewing windows show of a picture: a reduced copy for a scale below 1:1, and the
// distribution of its values. Both read the stored rows and leave the picture and its store as
// they are, so another thread may read the same picture meanwhile (see RowReader).

// The picture shrunk to outWidth x outHeight (each from 1 to the picture's own extent) by area
// averaging: output pixel (X, Y) covers the picture's area [X * w / outWidth, (X + 1) * w /
// outWidth) x [Y * h / outHeight, (Y + 1) * h / outHeight), and its value per channel is the
// average of the pixels it covers, each weighted by the part it covers, rounded to the nearest
// (halves up). Only the output pixels inside `region` (clipped to the output) are computed; the
// result has the size of that part, in the picture's format (fourth bytes 0; 32 bits for a
// 24-bit picture whose pixels still lie as 32-bit words). Exact in integers;
// the work follows the picture's area under the region, and its rows are split over the threads.
// Throws std::invalid_argument for an output size outside those bounds.
TBitmap reduce(const TBitmap& picture, int outWidth, int outHeight, const TRect& region);

enum HistogramChannel { kHistogramRed, kHistogramGreen, kHistogramBlue, kHistogramBrightness };
inline constexpr int kHistogramChannels = 4;

using HistogramCounts = std::array<std::uint64_t, 256>;

// How many pixels have each value of red, green, blue and brightness, the grayscale of the
// colour operations: (77 R + 151 G + 28 B) >> 8.
struct Histogram {
    std::array<HistogramCounts, kHistogramChannels> counts {};
    std::uint64_t pixels = 0;
};

// One pass over the stored rows, split over the threads; an empty picture counts nothing.
Histogram histogram(const TBitmap& picture);

// The counts of `after`, the result of `operation` on a picture whose counts are `before`,
// without counting its colours again where the operation only moves pixels or maps each channel
// by itself (a mirror, flip or quarter turn, a swap, inversion or removal of channels): the
// colour counts follow from `before`, the brightness is counted again unless it follows too.
// Exactly what histogram(after) gives; std::nullopt for any other operation (one geometric or
// with a CountsRule in its row), or when `after` does not hold as many pixels as `before`
// counted.
std::optional<Histogram> histogramAfter(
    const Operation& operation, const Histogram& before, const TBitmap& after);

struct ChannelStatistics {
    int minimum = 0;
    int maximum = 0;
    double mean = 0;
    // The lower median: the smallest value that at least half of the pixels do not exceed.
    int median = 0;
    double standardDeviation = 0; // of the whole population
};

// All zero for counts that add up to 0.
ChannelStatistics channelStatistics(const HistogramCounts& counts);
