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
// median of the column medians and the smallest column maximum. Every step is a minimum or a
// maximum of bytes, so the compiler makes the loop one of whole vectors.
template <Rank rank>
[[gnu::always_inline]] inline void rankBytes(std::uint8_t* out, const std::uint8_t* above,
    const std::uint8_t* at, const std::uint8_t* below, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        std::array<std::uint8_t, 3> low {};
        std::array<std::uint8_t, 3> middle {};
        std::array<std::uint8_t, 3> high {};
        for (std::ptrdiff_t k = 0; k < 3; ++k) {
            const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + 3 * k - 3;
            std::uint8_t a = above[j];
            std::uint8_t b = at[j];
            std::uint8_t c = below[j];
            sortTwo(a, b);
            sortTwo(b, c);
            sortTwo(a, b);
            const auto column = static_cast<std::size_t>(k);
            low[column] = a;
            middle[column] = b;
            high[column] = c;
        }
        if constexpr (rank == Rank::Minimum)
            out[i] = std::min(std::min(low[0], low[1]), low[2]);
        else if constexpr (rank == Rank::Maximum)
            out[i] = std::max(std::max(high[0], high[1]), high[2]);
        else
            out[i] = medianOfThree(std::max(std::max(low[0], low[1]), low[2]),
                medianOfThree(middle[0], middle[1], middle[2]),
                std::min(std::min(high[0], high[1]), high[2]));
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
