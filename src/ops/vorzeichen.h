#pragma once

#include "image/bitmap.h"
#include "ops/filter.h"

#include <cstdint>
#include <span>
#include <string>

// The filter with a sign: the filter's quotient kept as the signed number it is, then made a
// value of 0 to 255 by one of three rules, so that negative results can be seen.

enum class NegativeRule {
    Abschneiden, // below 0 is 0, above 255 is 255, as the filter does
    Betrag, // the amount, at most 255
    Versatz, // 128 added, then held to 0..255
};

// The value quotient `q` gives under `rule`; |q| and 128 + q computed without overflow.
constexpr std::uint8_t signedValue(std::int32_t q, NegativeRule rule)
{
    const std::int64_t wide = q;
    std::int64_t value = wide;
    if (rule == NegativeRule::Betrag)
        value = wide < 0 ? -wide : wide;
    else if (rule == NegativeRule::Versatz)
        value = wide + 128;
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The rule's name as the parameter `negativ` takes it: "abschneiden", "betrag", "versatz".
const char* negativeRuleName(NegativeRule rule);

// How the rule makes quotient `q` a value, for the Lupe, the step window and the worksheets:
// "q = -37 → Betrag 37", "q = -37 → Versatz 128 + (-37) = 91", "q = 300 → abgeschnitten";
// " (höchstens 255)" or " (mindestens 0)" follow where the value is held to a channel's range.
std::string signText(std::int32_t q, NegativeRule rule);

// The filter's computation at pixel (x, y) as explainFilter gives it, with each channel's
// `result` made by the rule from its quotient (a kept pixel keeps its value).
FilterExplanation explainVorzeichen(const TBitmap& picture, int x, int y, const Kernel& kernel,
    std::uint16_t factor, BorderOption border, NegativeRule rule);

struct Operation;

// The row "vorzeichen" of the operation table: the filter settings, then `negativ`.
std::span<const Operation> vorzeichenOperations();
