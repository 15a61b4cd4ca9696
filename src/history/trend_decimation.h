#pragma once

#include <cstdint>
#include <vector>

#include "history/trend_types.h"

namespace tavrin {

// Thins a series, in time order, to what `columns` pixel columns across [fromMs, toMs) can
// show: each column gives its lowest and highest value, in the order they came, so no peak
// is lost. A gap stays a break: a column that holds gaps gives the run before its first gap,
// one gap, the values between (as one run), one gap and the run after its last gap, so at
// most 8 points. Points outside the range go to the first or last column. A series with at
// most one point per column comes back as it was.
std::vector<TrendPoint> DecimateMinMax(const std::vector<TrendPoint>& points, int64_t fromMs,
                                       int64_t toMs, int columns);

}  // namespace tavrin
