#pragma once

#include <cstdint>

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
