/*
 * Turns filter settings into entry texts and back, handing a failed conversion back as a stored
 * error instead of throwing.
 */
#include "model/settings.h"

#include "image/integer.h"

TypedEntries entriesOf(const FilterSettings& settings)
{
    TypedEntries entries;
    for (std::size_t i = 0; i < entries.cells.size(); ++i)
        entries.cells[i] = std::to_string(settings.kernel[i]);
    entries.factor = std::to_string(settings.factor);
    entries.border = settings.border;
    return entries;
}

TypedSettings convertEntries(const TypedEntries& entries, std::optional<int>* failedEntry)
{
    if (failedEntry)
        failedEntry->reset();
    TypedSettings typed;
    typed.settings.border = entries.border;
    // Declared outside the try so the handler knows which entry threw: a bad third cell leaves 2.
    int entry = 0;
    try {
        for (; entry < static_cast<int>(entries.cells.size()); ++entry)
            typed.settings.kernel[static_cast<std::size_t>(entry)]
                = strToInt(entries.cells[static_cast<std::size_t>(entry)]);
        entry = kFactorEntry;
        typed.settings.factor = factorFromValue(strToInt(entries.factor));
    } catch (const AppError& error) {
        typed.error = error;
        if (failedEntry)
            *failedEntry = entry;
        // Cells before the failed one are already converted here; the rest and the factor keep
        // their initial values.
        return typed;
    }
    return typed;
}
