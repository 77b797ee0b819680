#include "measure.h"

#include "colour.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

TBitmap reduce(const TBitmap& picture, int outWidth, int outHeight, const TRect& region)
{
    const int w = picture.width();
    const int h = picture.height();
    if (outWidth < 1 || outHeight < 1 || outWidth > w || outHeight > h)
        throw std::invalid_argument("reduce: output size outside 1 .. the picture's size");
    const int left = std::max(region.left, 0);
    const int top = std::max(region.top, 0);
    const int right = std::min(region.right, outWidth);
    const int bottom = std::min(region.bottom, outHeight);
    TBitmap result;
    result.setPixelFormat(picture.pixelFormat());
    if (right <= left || bottom <= top)
        return result;
    result.allocate(right - left, bottom - top, picture.pixelFormat());
    const int bpp = picture.bytesPerPixel();
    // In units of 1 / (outWidth * outHeight) of a picture pixel, source column x spans
    // [x * outWidth, (x + 1) * outWidth) and output column X spans [X * w, (X + 1) * w).
    const auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    const std::uint64_t total = std::uint64_t(w) * std::uint64_t(h);
    for (int Y = top; Y < bottom; ++Y) {
        std::uint8_t* out = result.scanLine(Y - top);
        const int y0 = int(std::int64_t(Y) * h / outHeight);
        const int y1 = int((std::int64_t(Y + 1) * h + outHeight - 1) / outHeight);
        for (int X = left; X < right; ++X) {
            const int x0 = int(std::int64_t(X) * w / outWidth);
            const int x1 = int((std::int64_t(X + 1) * w + outWidth - 1) / outWidth);
            std::uint64_t sums[3] = {};
            for (int y = y0; y < y1; ++y) {
                const std::uint64_t wy = std::uint64_t(overlap(std::int64_t(y) * outHeight,
                    std::int64_t(y + 1) * outHeight, std::int64_t(Y) * h, std::int64_t(Y + 1) * h));
                const std::uint8_t* row = picture.constScanLine(y);
                for (int x = x0; x < x1; ++x) {
                    const std::uint64_t wx = std::uint64_t(overlap(std::int64_t(x) * outWidth,
                        std::int64_t(x + 1) * outWidth, std::int64_t(X) * w, std::int64_t(X + 1) * w));
                    for (int c = 0; c < 3; ++c)
                        sums[c] += wx * wy * row[x * bpp + c];
                }
            }
            std::uint8_t* pixel = out + (X - left) * bpp;
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::uint8_t((sums[c] + total / 2) / total);
            if (bpp == 4)
                pixel[3] = 0;
        }
    }
    return result;
}

Histogram histogram(const TBitmap& picture)
{
    Histogram result;
    const int bpp = picture.bytesPerPixel();
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint8_t* p = row + x * bpp;
            ++result.counts[kHistogramBlue][p[0]];
            ++result.counts[kHistogramGreen][p[1]];
            ++result.counts[kHistogramRed][p[2]];
            ++result.counts[kHistogramBrightness][(kGrayRed * p[2] + kGrayGreen * p[1] + kGrayBlue * p[0]) >> 8];
        }
    }
    result.pixels = std::uint64_t(picture.width()) * std::uint64_t(picture.height());
    return result;
}

ChannelStatistics channelStatistics(const HistogramCounts& counts)
{
    ChannelStatistics result;
    std::uint64_t n = 0;
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        n += counts[std::size_t(v)];
        sum += double(counts[std::size_t(v)]) * v;
    }
    if (n == 0)
        return result;
    result.minimum = 255;
    for (int v = 0; v < 256; ++v) {
        if (counts[std::size_t(v)] != 0) {
            result.minimum = std::min(result.minimum, v);
            result.maximum = v;
        }
    }
    result.mean = sum / double(n);
    double squares = 0;
    std::uint64_t seen = 0;
    bool medianFound = false;
    for (int v = 0; v < 256; ++v) {
        const double d = v - result.mean;
        squares += double(counts[std::size_t(v)]) * d * d;
        seen += counts[std::size_t(v)];
        if (!medianFound && 2 * seen >= n) {
            result.median = v;
            medianFound = true;
        }
    }
    result.standardDeviation = std::sqrt(squares / double(n));
    return result;
}
