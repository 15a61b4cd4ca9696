#pragma once

#include <cstdint>

#include "history/history_store.h"
#include "history/trend_types.h"

namespace tavrin {

// A year of one sensor's minutes from startMs, as the readings' sink writes them for a refresh
// every 5 s: twelve readings a minute about 5, ±1, the same every run. Handed to the store a
// day at a time; the store is flushed.
inline void AppendYearOfMinutes(HistoryStore& store, SensorKey sensor, int64_t startMs) {
    TrendBatch day;
    uint32_t seed = 777;
    for (int64_t m = 0; m < 365LL * 24 * 60; ++m) {
        MinuteAggregate minute{sensor, MinuteOf(startMs) + m};
        for (int i = 0; i < 12; ++i) {
            seed = seed * 1664525u + 1013904223u;
            minute.Add(5 + (static_cast<float>(seed >> 8) / 16777216.0f) * 2 - 1);
        }
        day.minutes.push_back(minute);
        if (day.minutes.size() == 1440) {
            store.AppendTrend(std::move(day));
            day = {};
        }
    }
    store.Flush(600000);
}

}  // namespace tavrin
