// The Histogramm's texts without its window: the counts a spreadsheet takes, and the mark T that
// a threshold leaves.

#include "lesson/histogramm.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/threshold.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

TEST(HistogrammTexts, CsvHasOneLinePerValueWithEachChannelsCount)
{
    // Three pixels with distinct channels: (10, 20, 30) twice, (255, 0, 10) once.
    TBitmap picture;
    picture.allocate(3, 1, PixelFormat::Bit24);
    const std::uint8_t bgr[3][3] = { { 30, 20, 10 }, { 30, 20, 10 }, { 10, 0, 255 } };
    for (int x = 0; x < 3; ++x)
        std::copy(bgr[x], bgr[x] + 3, picture.scanLine(0) + 3 * x);
    std::istringstream csv(histogramCsv(histogram(picture)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], "Wert;Rot;Grün;Blau;Helligkeit");
    // The brightness (77 R + 151 G + 28 B) >> 8: 18 for the first two, 77 for the third.
    struct Case {
        int value;
        const char* line;
    };
    for (const Case& c : { Case { 0, "0;0;1;0;0" }, Case { 10, "10;2;0;1;0" },
             Case { 18, "18;0;0;0;2" }, Case { 20, "20;0;2;0;0" }, Case { 30, "30;0;0;2;0" },
             Case { 77, "77;0;0;0;1" }, Case { 255, "255;1;0;0;0" } }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(lines[std::size_t(c.value) + 1], c.line);
    }
}

TEST(HistogrammTexts, TheMarkFollowsTheThresholdThatMadeTheView)
{
    std::mt19937 random(5);
    Model model(100, 100);
    model.load(std::make_shared<TBitmap>(test::randomPicture(6, 5, PixelFormat::Bit32, random)));
    EXPECT_EQ(schwelleOf(model), std::nullopt);
    const Operation* schwelle = findOperation("schwelle");
    ASSERT_NE(schwelle, nullptr);

    model.setParameterValue(*schwelle, 0, std::int64_t { 97 });
    model.apply(*schwelle);
    EXPECT_EQ(schwelleOf(model), 97);

    // Otsu's T is found on the picture the threshold read, not on its black-and-white result.
    model.setParameterValue(*schwelle, 0, Named { 0 });
    model.apply(*schwelle);
    ASSERT_NE(model.madeFrom(), nullptr);
    EXPECT_EQ(schwelleOf(model), otsuSchwelle(*model.madeFrom()));

    model.apply(*findOperation("sepia"));
    EXPECT_EQ(schwelleOf(model), std::nullopt);
    model.undo();
    EXPECT_EQ(schwelleOf(model), otsuSchwelle(*model.madeFrom()));
}
