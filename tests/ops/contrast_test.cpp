// Kontrast erhöhen at every amount on every value, at each vector level: every tie of the stretch
// rounded half to even, which random pictures at a few amounts may miss.
#include "at_vector_level.h"
#include "ops/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// (v − 128) · f rounded half to even, f = amount / 100 + 1 in single precision; plus 128,
// limited to 0..255.
int contrasted(int v, int amount)
{
    const float f = static_cast<float>(amount / 100.0 + 1.0);
    return std::clamp(
        static_cast<int>(std::nearbyint((v - 128) * static_cast<double>(f))) + 128, 0, 255);
}

class ContrastAtLevel : public test::AtVectorLevel { };

TEST_P(ContrastAtLevel, EveryAmountOnEveryValue)
{
    // 86 pixels hold the 256 values once each (and two more), past several 16-byte steps.
    TBitmap picture;
    picture.allocate(86, 1, PixelFormat::Bit24);
    for (int amount = 0; amount <= 255; ++amount) {
        std::uint8_t* row = picture.scanLine(0);
        for (int i = 0; i < 3 * 86; ++i)
            row[i] = static_cast<std::uint8_t>(i);
        kontrast(picture, static_cast<std::uint8_t>(amount));
        row = picture.scanLine(0);
        for (int i = 0; i < 3 * 86; ++i)
            ASSERT_EQ(row[i], contrasted(i % 256, amount))
                << "amount " << amount << ", value " << i % 256;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ContrastAtLevel, test::everyVectorLevel(), test::vectorLevelTestName);

} // namespace
