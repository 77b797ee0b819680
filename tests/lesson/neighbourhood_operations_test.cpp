// The operations beyond the window's buttons run through the model with the border option of its
// filter settings and their own values, and the Lupe explains the step that made the view.

#include "lesson/lupe.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/rank.h"
#include "ops/threshold.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

TEST(OperationsBeyondTheButtons, RunThroughTheModelAndTheLupeExplainsThem)
{
    std::mt19937 random(12);
    Model model(100, 100);
    model.load(std::make_shared<TBitmap>(test::randomPicture(5, 4, PixelFormat::Bit24, random)));
    model.setFilterSettings({ kStartKernel, kStartFactor, BorderOption::Erweitern });
    const Operation* median = findOperation("median");
    ASSERT_NE(median, nullptr);
    model.apply(*median);
    TBitmap expected = model.sicherung();
    rangfolge(Rank::Median, BorderOption::Erweitern, expected);
    EXPECT_TRUE(test::samePixels(model.view(), expected));
    const LupeTexts texts = lupeTexts(model, 0, 0, true);
    EXPECT_NE(texts.origin.find("Median"), std::string::npos) << texts.origin;
    EXPECT_NE(texts.origin.find("sortiert "), std::string::npos) << texts.origin;

    const Operation* schwelle = findOperation("Schwellenwert");
    ASSERT_NE(schwelle, nullptr);
    model.setParameterValue(*schwelle, 0, Named { 0 });
    model.apply(*schwelle);
    TBitmap thresholded = model.sicherung();
    schwellenwert(otsuSchwelle(thresholded), thresholded);
    EXPECT_TRUE(test::samePixels(model.view(), thresholded));
    EXPECT_NE(lupeTexts(model, 4, 3, true).origin.find("(Otsu)"), std::string::npos);
}
