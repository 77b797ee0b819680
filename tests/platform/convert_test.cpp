/*
 * Checks the two conversions between text and 32-bit integers: which texts strToInt accepts, the
 * message it throws for the others, and that intToStr writes text which strToInt turns back into
 * the same value.
 */
#include "image/error.h"
#include "platform/convert.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// The rule itself is tested with plain strings in the image layer; here the text of a control
// reaches it and its message unchanged.
TEST(Convert, TheControlsTextReachesTheRuleAndItsMessageUnchanged)
{
    // Leading blanks are skipped, the dollar sign marks hexadecimal and either letter case counts:
    // 10 * 16 + 11 = 171.
    EXPECT_EQ(strToInt(QStringLiteral("  $aB")), 171);
    EXPECT_EQ(strToInt(QStringLiteral("-2147483648")), std::numeric_limits<std::int32_t>::min());
    // Refused for different reasons: a digit outside ASCII, letters before the number, no text.
    for (const QString& text :
        { QString::fromUtf16(u"\u0665"), QStringLiteral("Größe 5"), QStringLiteral("") }) {
        SCOPED_TRACE(text.toStdString());
        try {
            strToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(QString::fromStdString(error.what()),
                "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(Convert, IntToStrWritesPlainDecimal)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        { 0, "0" },
        { 8, "8" },
        { -1, "-1" },
        { 16, "16" },
        { -10, "-10" },
        { std::numeric_limits<std::int32_t>::max(), "2147483647" },
        { std::numeric_limits<std::int32_t>::min(), "-2147483648" },
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(intToStr(value), QString::fromLatin1(text));
        EXPECT_EQ(strToInt(intToStr(value)), value);
    }
}

} // namespace
