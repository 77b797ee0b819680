#include "ops/rank.h"

#include "image/error.h"
#include "ops/neighbourhood.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

// The value at the given place of nine sorted ones, found without sorting all of them.
std::uint8_t ranked(std::array<std::uint8_t, 9> values, int place)
{
    const auto at = values.begin() + place;
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// By value: std::min of two array elements gives a reference, which the compiler reads as a
// gather instead of taking the smaller of two vectors.
[[gnu::always_inline]] inline std::uint8_t lowest(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    const std::uint8_t ab = a < b ? a : b;
    return ab < c ? ab : c;
}

[[gnu::always_inline]] inline std::uint8_t highest(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    const std::uint8_t ab = a > b ? a : b;
    return ab > c ? ab : c;
}

[[gnu::always_inline]] inline void sortTwo(std::uint8_t& a, std::uint8_t& b)
{
    const std::uint8_t low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

[[gnu::always_inline]] inline std::uint8_t medianOfThree(
    std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The rank of the nine bytes around each byte of a row (neighbourhood::InnerRow). Each column of
// three is sorted first; the smallest of nine is the smallest of the column minima, the largest
// the largest of the maxima, and the median the median of three: the largest column minimum, the
// median of the column medians and the smallest column maximum. A column serves three
// neighbouring bytes, so the sorted columns of a stretch of the row are kept (small enough to
// stay in the first-level cache). Every step is a minimum or a maximum of bytes, which the
// compiler makes loops of whole vectors.
template <Rank rank>
[[gnu::always_inline]] inline void rankBytes(std::uint8_t* out, const std::uint8_t* above,
    const std::uint8_t* at, const std::uint8_t* below, std::size_t n)
{
    constexpr std::size_t kStretch = 2048;
    alignas(64) std::array<std::uint8_t, kStretch + 6> low;
    alignas(64) std::array<std::uint8_t, kStretch + 6> middle;
    alignas(64) std::array<std::uint8_t, kStretch + 6> high;
    for (std::size_t start = 0; start < n; start += kStretch) {
        const std::size_t count = std::min(kStretch, n - start);
        // Column j of the stretch lies at byte start + j - 3 of the rows.
        const std::uint8_t* a = above + start - 3;
        const std::uint8_t* b = at + start - 3;
        const std::uint8_t* c = below + start - 3;
        for (std::size_t j = 0; j < count + 6; ++j) {
            if constexpr (rank == Rank::Minimum) {
                low[j] = lowest(a[j], b[j], c[j]);
            } else if constexpr (rank == Rank::Maximum) {
                high[j] = highest(a[j], b[j], c[j]);
            } else {
                std::uint8_t x = a[j];
                std::uint8_t y = b[j];
                std::uint8_t z = c[j];
                sortTwo(x, y);
                sortTwo(y, z);
                sortTwo(x, y);
                low[j] = x;
                middle[j] = y;
                high[j] = z;
            }
        }
        std::uint8_t* o = out + start;
        for (std::size_t i = 0; i < count; ++i) {
            if constexpr (rank == Rank::Minimum)
                o[i] = lowest(low[i], low[i + 3], low[i + 6]);
            else if constexpr (rank == Rank::Maximum)
                o[i] = highest(high[i], high[i + 3], high[i + 6]);
            else
                o[i] = medianOfThree(highest(low[i], low[i + 3], low[i + 6]),
                    medianOfThree(middle[i], middle[i + 3], middle[i + 6]),
                    lowest(high[i], high[i + 3], high[i + 6]));
        }
    }
}

#define FARBLABOR_RANK_ROW(NAME, RANK)                                                             \
    FARBLABOR_AT_LEVELS(NAME, rankBytes<RANK>,                                                     \
        (std::uint8_t * out, const std::uint8_t* above, const std::uint8_t* at,                    \
            const std::uint8_t* below, std::size_t n),                                             \
        (out, above, at, below, n))
FARBLABOR_RANK_ROW(minimumRow, Rank::Minimum)
FARBLABOR_RANK_ROW(medianRow, Rank::Median)
FARBLABOR_RANK_ROW(maximumRow, Rank::Maximum)
#undef FARBLABOR_RANK_ROW

} // namespace

void rangfolge(Rank rank, BorderOption border, TBitmap& picture)
{
    const int place = static_cast<int>(rank);
    const LevelLoops<neighbourhood::InnerRow>& rows
        = rank == Rank::Minimum ? minimumRow : (rank == Rank::Maximum ? maximumRow : medianRow);
    neighbourhood::rewrite(border, picture, rows,
        [place](const std::array<std::uint8_t, 9>& values) { return ranked(values, place); });
}

RankExplanation explainRank(const TBitmap& picture, int x, int y, Rank rank, BorderOption border)
{
    RankExplanation explanation;
    explanation.x = x;
    explanation.y = y;
    if (const auto kept = neighbourhood::keptValues(picture, x, y, border)) {
        explanation.unchanged = true;
        for (std::size_t c = 0; c < 3; ++c)
            explanation.channels[c].result = (*kept)[c];
        return explanation;
    }
    explanation.sources = neighbourhood::sourcesOf(x, y, picture.width(), picture.height(), border);
    const auto values = neighbourhood::valuesAt(picture, x, y, border);
    for (std::size_t c = 0; c < 3; ++c) {
        RankChannel& channel = explanation.channels[c];
        channel.values = values[c];
        channel.sorted = channel.values;
        std::sort(channel.sorted.begin(), channel.sorted.end());
        channel.result = channel.sorted[static_cast<std::size_t>(rank)];
    }
    return explanation;
}

namespace {

// "3, 5, [7], 9, …" with the chosen place in brackets, then the result.
std::string rankFormula(const RankChannel& channel, Rank rank)
{
    std::string text = "sortiert ";
    for (std::size_t i = 0; i < 9; ++i) {
        if (i > 0)
            text += ", ";
        const std::string value = std::to_string(channel.sorted[i]);
        text += i == static_cast<std::size_t>(rank) ? "[" + value + "]" : value;
    }
    return text;
}

template <Rank rank> void runRank(TBitmap& picture, const ParameterValues& values)
{
    rangfolge(rank, neighbourhood::borderOf(values), picture);
}

template <Rank rank>
OperationExplanation explainRow(const TBitmap& before, int x, int y, const ParameterValues& values)
{
    const RankExplanation rankExplanation
        = explainRank(before, x, y, rank, neighbourhood::borderOf(values));
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        const RankChannel& channel = rankExplanation.channels[c];
        explanation.results[c] = channel.result;
        explanation.formulas[c]
            = rankExplanation.unchanged ? "bleibt (Rand, Ignorieren)" : rankFormula(channel, rank);
    }
    return explanation;
}

template <Rank rank>
constexpr Operation rankRow(const char* id, const char* caption, const char* description)
{
    return { id, caption, description, nullptr, OperationKind::Pixels, PixelFormat::Bit24,
        neighbourhood::kBorderOnly, runRank<rank>, explainRow<rank> };
}

const Operation kRankOperations[] = {
    rankRow<Rank::Median>("median", "Median",
        "Der mittlere der neun Werte der 3×3-Nachbarschaft: entfernt Salz-und-Pfeffer-Rauschen"),
    rankRow<Rank::Minimum>("minimum", "Minimum",
        "Der kleinste der neun Werte der 3×3-Nachbarschaft: dunkle Stellen wachsen"),
    rankRow<Rank::Maximum>("maximum", "Maximum",
        "Der größte der neun Werte der 3×3-Nachbarschaft: helle Stellen wachsen"),
};

} // namespace

std::span<const Operation> rankOperations() { return kRankOperations; }
