/*
 * Runs strToInt over a table of texts, one row for each spelling. A row with a value demands
 * exactly that number; a row without one demands an AppError whose message quotes the text
 * unchanged. The rows mix leading spaces, signs, the hexadecimal prefixes and both ends of the
 * 32-bit range.
 */
#include "image/error.h"
#include "image/integer.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

TEST(Convert, StrToIntReadsIntegersOrNamesTheText)
{
    struct Case {
        const char* text; // UTF-8
        std::optional<std::int32_t> value; // nothing: the text is rejected
    };
    // Hexadecimal digits fill the 32 bits directly, so "$FFFFFFFF" is -1, while decimal 2147483648
    // is refused. Leading zeros do not count: "$0000000000ff" is 255, but "$100000000" needs a
    // 33rd bit.
    const Case cases[] = {
        { "5", 5 }, { " 5", 5 }, { "   -17", -17 }, { "+42", 42 }, { "007", 7 }, { "0", 0 },
        { "-0", 0 }, { "$10", 16 }, { "0x1f", 31 }, { "0X1F", 31 }, { "x7fffffff", 2147483647 },
        { "X80000000", std::numeric_limits<std::int32_t>::min() }, { "$FFFFFFFF", -1 },
        { "$0000000000ff", 255 }, { "  $aB", 171 }, { "2147483647", 2147483647 },
        { "-2147483648", std::numeric_limits<std::int32_t>::min() }, { "5 ", std::nullopt },
        { "", std::nullopt }, { "   ", std::nullopt }, { "-", std::nullopt }, { "+", std::nullopt },
        { "$", std::nullopt }, { "0x", std::nullopt }, { "x", std::nullopt },
        { "-$1", std::nullopt }, { "+0x1", std::nullopt }, { "2147483648", std::nullopt },
        { "-2147483649", std::nullopt }, { "99999999999999999999", std::nullopt },
        { "$100000000", std::nullopt }, { "12a", std::nullopt }, { "$1g", std::nullopt },
        { "1.5", std::nullopt }, { "\t5", std::nullopt }, { "--5", std::nullopt },
        { "- 5", std::nullopt }, { "0x-1", std::nullopt },
        { "\u0665", std::nullopt }, // a digit, but not an ASCII one
        { "\u00a05", std::nullopt }, // a space, but not the ASCII one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.value) {
            EXPECT_EQ(strToInt(c.text), *c.value);
            continue;
        }
        // EXPECT_THROW would check the type alone; the message is compared here too.
        try {
            strToInt(c.text);
            // Reached only when strToInt returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(std::string(error.what()),
                std::string("'") + c.text + "' is not a valid integer value");
        }
    }
}

} // namespace
