#pragma once

#include "ops/colour.h"
#include "ops/edges.h"
#include "ops/equalise.h"
#include "ops/filter.h"
#include "ops/geometry.h"
#include "ops/noise.h"
#include "ops/operation.h"
#include "ops/rank.h"
#include "ops/threshold.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace test {

// The row an ops family declares for the operation with this id.
inline const Operation& operationRow(std::string_view id)
{
    for (const auto family :
        { filterOperations(), colourOperations(), geometryOperations(), rankOperations(),
            edgeOperations(), thresholdOperations(), equaliseOperations(), noiseOperations() }) {
        for (const Operation& operation : family) {
            if (id == operation.id)
                return operation;
        }
    }
    throw std::invalid_argument("no operation " + std::string(id));
}

// Pixel (x, y) of the operation's result explained, with no parameter values.
inline OperationExplanation explainRow(std::string_view id, const TBitmap& before, int x, int y)
{
    return operationRow(id).explain(before, x, y, {});
}

} // namespace test
