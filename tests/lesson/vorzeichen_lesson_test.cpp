// The filter with a sign as the command line asks for it (the rule after its --apply, the kernel,
// factor and border option from the options the filter takes), and the Lupe's account of its step.

#include "image/error.h"
#include "lesson/lupe.h"
#include "lesson/request.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/vorzeichen.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The view after the command line's operations on `picture`, as the program runs them.
TBitmap runRequest(const std::vector<std::string>& arguments, const TBitmap& picture)
{
    const Request request = parseRequest(arguments);
    Model model(100, 100);
    model.load(std::make_shared<TBitmap>(picture));
    prepareModel(model, request);
    applyOperations(model, request);
    return model.view();
}

} // namespace

TEST(VorzeichenLesson, TheRuleAndTheFilterSettingsComeFromTheCommandLine)
{
    std::mt19937 random(5);
    const TBitmap picture = test::randomPicture(9, 6, PixelFormat::Bit24, random);
    const Kernel sobelX { -1, 0, 1, -2, 0, 2, -1, 0, 1 };
    struct Case {
        std::vector<std::string> rule; // the options after --apply vorzeichen
        NegativeRule expected;
    };
    const Case cases[] = {
        { { "--negativ", "versatz" }, NegativeRule::Versatz },
        { { "--negativ", "ABSCHNEIDEN" }, NegativeRule::Abschneiden },
        { {}, NegativeRule::Betrag },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(negativeRuleName(c.expected));
        std::vector<std::string> arguments { "farblabor", "--apply", "vorzeichen" };
        arguments.insert(arguments.end(), c.rule.begin(), c.rule.end());
        for (const char* option : { "--kernel", "-1,0,1,-2,0,2,-1,0,1", "--factor", "2", "--border",
                 "spiegeln", "-o", "a.png", "a.bmp" })
            arguments.emplace_back(option);
        TBitmap expected = picture;
        filternMitVorzeichen(BorderOption::Spiegeln, sobelX, 2, c.expected, expected);
        EXPECT_TRUE(test::samePixels(runRequest(arguments, picture), expected));
    }
    try {
        parseRequest(
            { "farblabor", "--apply", "vorzeichen", "--negativ", "halb", "-o", "a.png", "a.bmp" });
        ADD_FAILURE() << "a rule the operation does not have";
    } catch (const UsageError& error) {
        // The message names the option and what it takes.
        EXPECT_NE(error.message.find("--negativ"), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("abschneiden, betrag oder versatz"), std::string::npos)
            << error.message;
    }
}

TEST(VorzeichenLesson, TheLupeShowsTheQuotientAndItsRule)
{
    TBitmap picture;
    picture.allocate(3, 3, PixelFormat::Bit24);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            test::setPixel(picture, x, y, test::gray(static_cast<std::uint8_t>(100 - 30 * x)));
    }
    Model model(100, 100);
    model.load(std::make_shared<TBitmap>(picture));
    model.setFilterSettings({ { -1, 0, 1, -2, 0, 2, -1, 0, 1 }, 1, BorderOption::Ignorieren });
    const Operation* vorzeichen = findOperation("Filter mit Vorzeichen");
    ASSERT_NE(vorzeichen, nullptr);
    model.setParameterValue(*vorzeichen, 1, Named { static_cast<int>(NegativeRule::Versatz) });
    model.apply(*vorzeichen);
    // Falling by 30 a column: Sobel x gives 4 * -60 = -240, and 128 - 240 is held at 0.
    const std::string origin = lupeTexts(model, 1, 1, true).origin;
    EXPECT_NE(origin.find("Filter mit Vorzeichen"), std::string::npos) << origin;
    EXPECT_NE(origin.find("q = -240 → Versatz 128 + (-240) = -112 (mindestens 0); Ergebnis 0"),
        std::string::npos)
        << origin;
    EXPECT_EQ(test::pixelAt(model.view(), 1, 1), test::gray(0));
    EXPECT_EQ(test::pixelAt(model.view(), 0, 1), test::gray(100));
}
