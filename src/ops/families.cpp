/*
 * Gathers the operation rows of the ops families into one array of spans, which refer to the rows
 * without copying them.
 */
#include "ops/families.h"

#include "ops/colour.h"
#include "ops/edges.h"
#include "ops/equalise.h"
#include "ops/filter.h"
#include "ops/geometry.h"
#include "ops/noise.h"
#include "ops/rank.h"
#include "ops/threshold.h"
#include "ops/vorzeichen.h"

std::array<std::span<const Operation>, 9> operationFamilies()
{
    // The array size must match the entries: one too few would leave an empty span at the end.
    return { filterOperations(), colourOperations(), geometryOperations(), vorzeichenOperations(),
        rankOperations(), edgeOperations(), thresholdOperations(), equaliseOperations(),
        noiseOperations() };
}
