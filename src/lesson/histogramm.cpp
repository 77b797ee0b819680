/*
 * Turns the histogram's counts into semicolon-separated text and finds the threshold behind the
 * current view.
 */
#include "lesson/histogramm.h"

#include "model/model.h"
#include "ops/threshold.h"

#include <variant>

std::string histogramCsv(const Histogram& counts)
{
    std::string text = "Wert;Rot;Grün;Blau;Helligkeit\n";
    for (std::size_t v = 0; v < 256; ++v) {
        text += std::to_string(v);
        // Channel indices must run in the order of the header's columns.
        for (int c = 0; c < kHistogramChannels; ++c)
            text += ';' + std::to_string(counts.counts[std::size_t(c)][v]);
        text += '\n';
    }
    return text;
}

std::optional<int> schwelleOf(const Model& model)
{
    const Making& making = model.making();
    if (making.operation != &thresholdOperations().front() || making.values.empty())
        return std::nullopt;
    if (const auto* given = std::get_if<std::int64_t>(&making.values.front()))
        return static_cast<int>(*given);
    // Without a whole number as first value, T is worked out again from the picture that was read.
    if (const TBitmap* read = model.madeFrom())
        return otsuSchwelle(*read);
    return std::nullopt;
}
