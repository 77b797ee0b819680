#include "at_vector_level.h"
#include "image/pixelrows.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace test;

namespace {

class PixelRowsAtLevel : public AtVectorLevel { };

// Counts below, at and across every vector step, with a marker in the bytes around the row so
// that a read or write past either end shows; in place, the words lie at the start of the same
// buffer, as a bitmap packs its store.
TEST_P(PixelRowsAtLevel, SpreadAndPackMoveEachPixelAndNothingElse)
{
    constexpr std::uint8_t kMark = 0xA5;
    std::mt19937 random(3);
    for (int count = 0; count <= 70; ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        const auto n = static_cast<std::size_t>(count);
        std::vector<std::uint8_t> pixels(3 * n);
        for (auto& byte : pixels)
            byte = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> expectedWords(4 * n);
        for (std::size_t x = 0; x < n; ++x) {
            for (std::size_t c = 0; c < 3; ++c)
                expectedWords[4 * x + c] = pixels[3 * x + c];
        }

        std::vector<std::uint8_t> words(4 * n + 8, kMark);
        // As the view shows them, opaque.
        spreadToWords(words.data() + 4, pixels.data(), count, 0xFF);
        for (std::size_t x = 0; x < n; ++x)
            EXPECT_EQ(words[4 + 4 * x + 3], 0xFF);
        spreadToWords(words.data() + 4, pixels.data(), count);
        EXPECT_EQ(std::vector<std::uint8_t>(words.begin() + 4, words.end() - 4), expectedWords);
        EXPECT_EQ(words[3], kMark);
        EXPECT_EQ(words[4 * n + 4], kMark);

        // Fourth bytes that are not 0 stay behind.
        for (std::size_t x = 0; x < n; ++x)
            words[4 + 4 * x + 3] = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> apart(3 * n + 8, kMark);
        packFromWords(apart.data() + 4, words.data() + 4, count);
        EXPECT_EQ(std::vector<std::uint8_t>(apart.begin() + 4, apart.end() - 4), pixels);
        EXPECT_EQ(apart[3], kMark);
        EXPECT_EQ(apart[3 * n + 4], kMark);

        packFromWords(words.data() + 4, words.data() + 4, count);
        EXPECT_EQ(std::vector<std::uint8_t>(words.begin() + 4, words.begin() + 4 + 3 * n), pixels);
        EXPECT_EQ(words[3], kMark);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PixelRowsAtLevel, everyVectorLevel(), vectorLevelTestName);

} // namespace
