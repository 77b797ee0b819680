#pragma once

#include "ops/colour.h"
#include "ops/edges.h"
#include "ops/equalise.h"
#include "ops/families.h"
#include "ops/filter.h"
#include "ops/geometry.h"
#include "ops/noise.h"
#include "ops/operation.h"
#include "ops/rank.h"
#include "ops/threshold.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test {

// The row an ops family declares for the operation with this id.
inline const Operation& operationRow(std::string_view id)
{
    for (const auto family : operationFamilies()) {
        for (const Operation& operation : family) {
            if (id == operation.id)
                return operation;
        }
    }
    throw std::invalid_argument("no operation " + std::string(id));
}

// Pixel (x, y) of the operation's result explained, with its parameters at their defaults.
inline OperationExplanation explainRow(std::string_view id, const TBitmap& before, int x, int y)
{
    const Operation& row = operationRow(id);
    ParameterValues values;
    for (const Parameter& parameter : row.parameters)
        values.push_back(defaultValue(parameter));
    return row.explain(before, x, y, values);
}

// Every pixel byte of `picture` (the fourth of a 32-bit one included) replaced by `map` of it,
// for pictures of few values.
template <class Map> void mapPixelBytes(TBitmap& picture, Map map)
{
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* line = picture.scanLine(y);
        for (int i = 0; i < picture.width() * picture.bytesPerPixel(); ++i)
            line[i] = static_cast<std::uint8_t>(map(line[i]));
    }
}

// The row run with `values` on a 24-bit copy of `before`, as the model runs it; a 24-bit
// picture's spare bytes must come through unchanged.
inline TBitmap runOn24(const Operation& row, const TBitmap& before, const ParameterValues& values)
{
    TBitmap after = before;
    after.setPixelFormat(PixelFormat::Bit24);
    row.run(after, values);
    if (before.pixelFormat() == PixelFormat::Bit24) {
        EXPECT_TRUE(spareBytesMarked(after));
    }
    return after;
}

} // namespace test
