#include "ops/families.h"

#include "ops/colour.h"
#include "ops/edges.h"
#include "ops/equalise.h"
#include "ops/filter.h"
#include "ops/geometry.h"
#include "ops/noise.h"
#include "ops/rank.h"
#include "ops/threshold.h"

std::array<std::span<const Operation>, 8> operationFamilies()
{
    return { filterOperations(), colourOperations(), geometryOperations(), rankOperations(),
        edgeOperations(), thresholdOperations(), equaliseOperations(), noiseOperations() };
}
