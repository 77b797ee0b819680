/*
 * Turns a filter quotient into a channel value by one of three rules for negative numbers, and
 * words that arithmetic as German text. The table row at the end ties it together: running it
 * unpacks the settings and hands them to filternMitVorzeichen, while explaining it takes
 * explainFilter's numbers for one pixel, replaces the results through signedValue and builds one
 * formula per channel from the same numbers.
 */
#include "ops/vorzeichen.h"

#include "ops/explain.h"
#include "ops/operation.h"

#include <cstddef>
#include <string>

namespace {

// Indexed by the value of NegativeRule, and also the names of the choice parameter, whose index is
// cast back to the rule; the order must stay that of the enumerators.
constexpr const char* kRuleNames[] = { "abschneiden", "betrag", "versatz" };

std::string signedNumber(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return value < 0 ? "(" + text + ")" : text;
}

// " (höchstens 255)" or " (mindestens 0)" where `value` leaves a channel's range.
std::string heldText(std::int64_t value)
{
    // The same limits signedValue holds to, so the note appears exactly where the result differs
    // from the number shown: 255 gets none, 256 does.
    if (value > 255)
        return " (höchstens 255)";
    if (value < 0)
        return " (mindestens 0)";
    return "";
}

} // namespace

const char* negativeRuleName(NegativeRule rule) { return kRuleNames[static_cast<int>(rule)]; }

std::string signText(std::int32_t q, NegativeRule rule)
{
    // 64 bits, because negating the smallest 32-bit number or adding 128 to the largest would
    // overflow in 32.
    const std::int64_t wide = q;
    std::string text = "q = " + std::to_string(wide) + " → ";
    switch (rule) {
    case NegativeRule::Abschneiden:
        return text + "abgeschnitten" + heldText(wide);
    case NegativeRule::Betrag: {
        const std::int64_t amount = wide < 0 ? -wide : wide;
        return text + "Betrag " + std::to_string(amount) + heldText(amount);
    }
    // With q = -200 this writes 128 + (-200) = -72 and then the note for the lower limit, as the
    // channel becomes 0.
    case NegativeRule::Versatz:
        return text + "Versatz 128 + " + signedNumber(wide) + " = " + std::to_string(128 + wide)
            + heldText(128 + wide);
    }
    return text;
}

FilterExplanation explainVorzeichen(const TBitmap& picture, int x, int y, const Kernel& kernel,
    std::uint16_t factor, BorderOption border, NegativeRule rule)
{
    FilterExplanation explanation = explainFilter(picture, x, y, kernel, factor, border);
    if (!explanation.unchanged) {
        for (ChannelArithmetic& channel : explanation.channels)
            channel.result = signedValue(channel.quotient, rule);
    }
    return explanation;
}

namespace {

const Parameter kVorzeichenParameters[] = {
    filterSettingsParameter(),
    { "negativ", "Negative Werte",
        "Was aus negativen Ergebnissen wird: 0, ihr Betrag, oder alles um 128 versetzt",
        ParameterKind::Choice, 0, 0, static_cast<std::int64_t>(NegativeRule::Betrag), -1,
        kRuleNames },
};

struct Settings {
    FilterSettings filter;
    NegativeRule rule;
};

Settings settingsOf(const ParameterValues& values)
{
    // Positions 0 and 1 are those of kVorzeichenParameters; if that table is reordered without
    // this line, std::get throws.
    return { std::get<FilterSettings>(values.at(0)),
        static_cast<NegativeRule>(std::get<Named>(values.at(1)).index) };
}

void runVorzeichen(TBitmap& picture, const ParameterValues& values)
{
    const Settings s = settingsOf(values);
    filternMitVorzeichen(s.filter.border, s.filter.kernel, s.filter.factor, s.rule, picture);
}

// "1·12 + (-2)·40 + … = -37; -37 / 1 = -37 Rest 0; q = -37 → Betrag 37", with " (Überlauf)"
// after a sum that wrapped, as the filter's explanation writes it.
std::string channelFormula(const ChannelArithmetic& channel, const Settings& s)
{
    std::string text;
    for (std::size_t i = 0; i < 9; ++i) {
        if (i > 0)
            text += " + ";
        text += signedNumber(s.filter.kernel[i]) + "·" + std::to_string(channel.values[i]);
    }
    text += " = " + std::to_string(channel.sum);
    if (channel.wrapped)
        text += " (Überlauf)";
    text += "; " + divisionText(channel.sum, s.filter.factor) + "; "
        + signText(channel.quotient, s.rule);
    return text;
}

OperationExplanation explainRow(const TBitmap& before, int x, int y, const ParameterValues& values)
{
    const Settings s = settingsOf(values);
    const FilterExplanation filter = explainVorzeichen(
        before, x, y, s.filter.kernel, s.filter.factor, s.filter.border, s.rule);
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        // The result is copied for a kept pixel too, since it holds the pixel's own value; only
        // the formula gives way to a fixed text.
        explanation.results[c] = filter.channels[c].result;
        explanation.formulas[c] = filter.unchanged ? "bleibt (Rand, Ignorieren)"
                                                   : channelFormula(filter.channels[c], s);
    }
    return explanation;
}

const Operation kVorzeichenOperations[] = {
    { "vorzeichen", "Filter mit Vorzeichen",
        "Der Filter, dessen negative Ergebnisse sichtbar bleiben: als Betrag, um 128 versetzt "
        "oder abgeschnitten",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, kVorzeichenParameters, runVorzeichen,
        explainRow },
};

} // namespace

std::span<const Operation> vorzeichenOperations() { return kVorzeichenOperations; }
