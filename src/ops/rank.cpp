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

} // namespace

void rangfolge(Rank rank, BorderOption border, TBitmap& picture)
{
    const int place = static_cast<int>(rank);
    neighbourhood::rewrite(border, picture,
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
