#include "ops/threshold.h"

#include "image/error.h"
#include "image/parallel.h"
#include "image/vectorise.h"
#include "ops/colour.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kOtsuDefault = 128;

__extension__ typedef __int128 Wide; // d = s0 · n1 - s1 · n0, exact

const std::uint8_t* pixelAt(const TBitmap& picture, int x, int y)
{
    return picture.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel();
}

// The brightness of each pixel of a row of 32-bit pixels.
[[gnu::always_inline]] inline void brightnessOfWords(
    std::uint8_t* brightness, const std::uint8_t* row, std::size_t n)
{
    for (std::size_t x = 0; x < n; ++x) {
        const std::uint8_t* p = row + 4 * x;
        brightness[x] = static_cast<std::uint8_t>(
            (77U * unsigned { p[2] } + 151U * unsigned { p[1] } + 28U * unsigned { p[0] }) >> 8);
    }
}

// White or black by the brightness, byte by byte, on a row made grey.
[[gnu::always_inline]] inline void thresholdBytes(
    std::uint8_t* row, std::uint8_t schwelle, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] >= schwelle ? 255 : 0);
}

FARBLABOR_AT_LEVELS(brightnessWordRow, brightnessOfWords,
    (std::uint8_t * brightness, const std::uint8_t* row, std::size_t n), (brightness, row, n))
FARBLABOR_AT_LEVELS(thresholdRow, thresholdBytes,
    (std::uint8_t * row, std::uint8_t schwelle, std::size_t n), (row, schwelle, n))

// The number of pixels of each brightness, counted across the pool: each slice of rows counts
// into tables of its own, added up at its end. A row is made grey in a copy, where each pixel's
// three bytes hold its brightness, so the last byte of one pixel and the first of the next are
// the brightness of two neighbours, counted as one pair in a table of 65536 (half the counts;
// two such tables by turns, so that a run of one brightness does not make each count wait for
// the one before). A slice holds fewer than 2^32 pixels: a picture's store is at most 2 GiB.
// Small pictures, whose pairs would not repay the tables, count each pixel alone.
constexpr std::size_t kPairTable = 65536;

std::array<std::uint64_t, 256> brightnessCounts(const TBitmap& picture)
{
    std::array<std::uint64_t, 256> count {};
    if (picture.empty())
        return count;
    const auto width = static_cast<std::size_t>(picture.width());
    const bool words = picture.bytesPerPixel() == 4;
    const auto wordsFn = brightnessWordRow.pick();
    const std::uint8_t* const top = picture.constScanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(picture.stride());
    const bool paired = width * static_cast<std::size_t>(picture.height()) >= kPairTable;
    std::mutex adding;
    parallelFor(picture.height(), static_cast<std::size_t>(stride), [&](int begin, int end) {
        std::vector<std::uint8_t> grey(3 * width);
        std::vector<std::uint32_t> pairs(paired ? 2 * kPairTable : 0);
        std::array<std::uint64_t, 256> single {};
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* row = top - y * stride;
            if (words) {
                wordsFn(grey.data(), row, width);
                for (std::size_t x = width; x-- > 0;)
                    grey[3 * x] = grey[3 * x + 1] = grey[3 * x + 2] = grey[x];
            } else {
                std::memcpy(grey.data(), row, 3 * width);
                graustufenZeile(grey.data(), static_cast<int>(width));
            }
            std::size_t x = 0;
            for (; paired && x + 4 <= width; x += 4) {
                std::uint16_t first;
                std::uint16_t second;
                std::memcpy(&first, grey.data() + 3 * x + 2, 2);
                std::memcpy(&second, grey.data() + 3 * x + 8, 2);
                ++pairs[first];
                ++pairs[kPairTable + std::size_t { second }];
            }
            for (; x < width; ++x)
                ++single[grey[3 * x]];
        }
        // A pair's low byte is the first pixel's brightness in memory order, its high byte the
        // second's; which is which does not matter to the counts.
        for (std::size_t v = 0; v < pairs.size() / 2; ++v) {
            const std::uint64_t n = pairs[v] + pairs[kPairTable + v];
            single[v & 255] += n;
            single[v >> 8] += n;
        }
        const std::lock_guard<std::mutex> lock(adding);
        for (std::size_t v = 0; v < 256; ++v)
            count[v] += single[v];
    });
    return count;
}

} // namespace

int otsuSchwelle(const TBitmap& picture)
{
    const std::array<std::uint64_t, 256> count = brightnessCounts(picture);
    std::uint64_t total = 0;
    std::uint64_t totalSum = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        total += count[v];
        totalSum += count[v] * v;
    }
    int best = kOtsuDefault;
    double bestValue = -1;
    std::uint64_t n0 = 0;
    std::uint64_t s0 = 0;
    for (int t = 1; t <= 255; ++t) {
        n0 += count[static_cast<std::size_t>(t - 1)];
        s0 += count[static_cast<std::size_t>(t - 1)] * static_cast<std::uint64_t>(t - 1);
        const std::uint64_t n1 = total - n0;
        if (n0 == 0 || n1 == 0)
            continue;
        const std::uint64_t s1 = totalSum - s0;
        // s0 · n1 reaches 255 · N², past 64 bits for large pictures.
        const Wide d = static_cast<Wide>(s0) * n1 - static_cast<Wide>(s1) * n0;
        const double value = static_cast<double>(d) * static_cast<double>(d)
            / (static_cast<double>(n0) * static_cast<double>(n1));
        if (value > bestValue) {
            bestValue = value;
            best = t;
        }
    }
    return best;
}

void schwellenwert(int schwelle, TBitmap& picture)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
    if (picture.empty())
        return;
    // Each row is made grey as "Graustufenbild" makes it, and then each byte compared.
    const int width = picture.width();
    const auto thresholdFn = thresholdRow.pick();
    const TBitmap previous = picture.detachForRewrite();
    std::uint8_t* const top = picture.scanLine(0);
    const std::uint8_t* const from = previous.empty() ? nullptr : previous.constScanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(picture.stride());
    parallelFor(picture.height(), 3 * static_cast<std::size_t>(width), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = top - y * stride;
            if (from)
                std::memcpy(row, from - y * stride, static_cast<std::size_t>(stride));
            graustufenZeile(row, width);
            thresholdFn(
                row, static_cast<std::uint8_t>(schwelle), 3 * static_cast<std::size_t>(width));
        }
    });
}

namespace {

constexpr const char* kOtsuName[] = { "otsu" };

const Parameter kSchwelle[] = {
    { "schwelle", "Schwelle",
        "Ab dieser Helligkeit wird ein Pixel weiß, darunter schwarz; otsu sucht sie aus dem Bild",
        ParameterKind::IntegerOrName, 0, 255, kOtsuDefault, -1, kOtsuName },
};

// The threshold the values name, found on `picture` for Otsu.
int schwelleOf(const TBitmap& picture, const ParameterValues& values)
{
    if (std::holds_alternative<Named>(values.at(0)))
        return otsuSchwelle(picture);
    return static_cast<int>(std::get<std::int64_t>(values.at(0)));
}

void runThreshold(TBitmap& picture, const ParameterValues& values)
{
    schwellenwert(schwelleOf(picture, values), picture);
}

OperationExplanation explainThreshold(
    const TBitmap& before, int x, int y, const ParameterValues& values)
{
    if (x < 0 || y < 0 || x >= before.width() || y >= before.height())
        throw AppError("Pixel outside the picture");
    const int schwelle = schwelleOf(before, values);
    const std::uint8_t* p = pixelAt(before, x, y);
    const int b = helligkeitswert(p[2], p[1], p[0]);
    const bool otsu = std::holds_alternative<Named>(values.at(0));
    // "(77·200 + 151·12 + 28·30) >> 8 = 69 < 128 (Otsu)"
    const std::string formula = "(77·" + std::to_string(p[2]) + " + 151·" + std::to_string(p[1])
        + " + 28·" + std::to_string(p[0]) + ") >> 8 = " + std::to_string(b)
        + (b >= schwelle ? " ≥ " : " < ") + std::to_string(schwelle) + (otsu ? " (Otsu)" : "");
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    explanation.formulas = { formula, formula, formula };
    const auto result = static_cast<std::uint8_t>(b >= schwelle ? 255 : 0);
    explanation.results = { result, result, result };
    return explanation;
}

const Operation kThresholdOperations[] = {
    { "schwelle", "Schwellenwert",
        "Weiß, wo die Helligkeit die Schwelle erreicht, sonst schwarz: ein Bild aus zwei Farben",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, kSchwelle, runThreshold,
        explainThreshold },
};

} // namespace

std::span<const Operation> thresholdOperations() { return kThresholdOperations; }
