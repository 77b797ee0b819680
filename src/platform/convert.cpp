#include "platform/convert.h"

#include "image/error.h"

#include <optional>

namespace {

std::optional<int> digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    if (value < 0 || value >= base)
        return std::nullopt;
    return value;
}

// The value of the digits from position i to the end, or nothing when there is no digit, a
// character that is no digit, or a value above limit.
std::optional<std::uint64_t> digits(const QString& text, qsizetype i, int base, std::uint64_t limit)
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

std::optional<std::int32_t> parse(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i >= text.size())
        return std::nullopt;

    const QChar c = text[i];
    qsizetype hexStart = -1;
    if (c == u'$' || c == u'x' || c == u'X')
        hexStart = i + 1;
    else if (c == u'0' && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        hexStart = i + 2;
    if (hexStart >= 0) {
        const auto value = digits(text, hexStart, 16, 0xFFFFFFFFU);
        if (!value)
            return std::nullopt;
        // All 32 bits count: from 2^31 on the value reads as the negative number with those bits.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }

    const bool negative = c == u'-';
    if (c == u'-' || c == u'+')
        ++i;
    const auto value = digits(text, i, 10, negative ? 2147483648U : 2147483647U);
    if (!value)
        return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(*value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::int32_t strToInt(const QString& text)
{
    if (const auto value = parse(text))
        return *value;
    throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

QString intToStr(std::int32_t value) { return QString::number(value); }
