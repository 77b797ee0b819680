#include "image/error.h"
#include "platform/convert.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

TEST(Convert, StrToIntReadsIntegersOrNamesTheText)
{
    struct Case {
        const char16_t* text;
        std::optional<std::int32_t> value; // nothing: the text is rejected
    };
    const Case cases[] = {
        { u"5", 5 }, { u" 5", 5 }, { u"   -17", -17 }, { u"+42", 42 }, { u"007", 7 }, { u"0", 0 },
        { u"-0", 0 }, { u"$10", 16 }, { u"0x1f", 31 }, { u"0X1F", 31 },
        { u"x7fffffff", 2147483647 }, { u"X80000000", std::numeric_limits<std::int32_t>::min() },
        { u"$FFFFFFFF", -1 }, { u"$0000000000ff", 255 }, { u"  $aB", 171 },
        { u"2147483647", 2147483647 }, { u"-2147483648", std::numeric_limits<std::int32_t>::min() },
        { u"5 ", std::nullopt }, { u"", std::nullopt }, { u"   ", std::nullopt },
        { u"-", std::nullopt }, { u"+", std::nullopt }, { u"$", std::nullopt },
        { u"0x", std::nullopt }, { u"x", std::nullopt }, { u"-$1", std::nullopt },
        { u"+0x1", std::nullopt }, { u"2147483648", std::nullopt },
        { u"-2147483649", std::nullopt }, { u"99999999999999999999", std::nullopt },
        { u"$100000000", std::nullopt }, { u"12a", std::nullopt }, { u"$1g", std::nullopt },
        { u"1.5", std::nullopt }, { u"\t5", std::nullopt }, { u"--5", std::nullopt },
        { u"- 5", std::nullopt }, { u"0x-1", std::nullopt },
        { u"\u0665", std::nullopt }, // a digit, but not an ASCII one
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        if (c.value) {
            EXPECT_EQ(strToInt(text), *c.value);
            continue;
        }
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
