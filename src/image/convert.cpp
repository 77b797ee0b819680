#include "image/convert.h"

#include "image/error.h"

#include <optional>

namespace {

// Only ASCII digits count; a byte of a longer UTF-8 sequence is never one.
std::optional<int> digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    if (value < 0 || value >= base)
        return std::nullopt;
    return value;
}

// The value of the digits from position i to the end, or nothing when there is no digit, a
// character that is no digit, or a value above limit.
std::optional<std::uint64_t> digits(
    const std::string& text, std::size_t i, int base, std::uint64_t limit)
{
    if (i >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const auto digit = digitValue(text[i], base);
        if (!digit)
            return std::nullopt;
        // Checked per digit, so the value never grows past 2^36.
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(*digit);
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parse(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i >= text.size())
        return std::nullopt;

    const char c = text[i];
    std::optional<std::size_t> hexStart;
    if (c == '$' || c == 'x' || c == 'X')
        hexStart = i + 1;
    else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;
    if (hexStart) {
        const auto value = digits(text, *hexStart, 16, 0xFFFFFFFFU);
        if (!value)
            return std::nullopt;
        // All 32 bits count: from 2^31 on the value reads as the negative number with those bits.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }

    const bool negative = c == '-';
    if (c == '-' || c == '+')
        ++i;
    const auto value = digits(text, i, 10, negative ? 2147483648U : 2147483647U);
    if (!value)
        return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(*value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::int32_t strToInt(const std::string& text)
{
    if (const auto value = parse(text))
        return *value;
    throw AppError("'" + text + "' is not a valid integer value");
}
