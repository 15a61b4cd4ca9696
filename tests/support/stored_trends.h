/*
 * Reads a whole trend file back into two flat lists that tests can count and compare.
 * StoredTrends::Of lists the sensors, then appends the readings and minutes of each, so the
 * entries of one sensor stay together. A failed read is reported as a gtest failure, yet the call
 * still returns what it could collect.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "history/trend_reader.h"

namespace tavrin::test {

// Everything the trend store holds in a file, every sensor in key order, read back through
// the reader as a chart would.
struct StoredTrends {
    std::vector<TrendReading> readings;
    std::vector<MinuteAggregate> minutes;

    static StoredTrends Of(const std::filesystem::path& file) {
        // Plus and minus 2^50 serve as open ends, far enough from the limits of int64_t to leave
        // room for arithmetic on them.
        constexpr int64_t kEver = int64_t{1} << 50;
        TrendReader reader(file);
        StoredTrends stored;
        const auto sensors = reader.StoredSensors();
        EXPECT_TRUE(sensors) << reader.LastError().message;
        for (SensorKey sensor : sensors.value_or(std::vector<SensorKey>{})) {
            const auto readings = reader.StoredReadings(sensor, -kEver, kEver);
            const auto minutes = reader.StoredMinutes(sensor, -kEver, kEver);
            EXPECT_TRUE(readings && minutes) << reader.LastError().message;
            // A sensor contributes both its lists or neither.
            if (readings && minutes) {
                stored.readings.insert(stored.readings.end(), readings->begin(), readings->end());
                stored.minutes.insert(stored.minutes.end(), minutes->begin(), minutes->end());
            }
        }
        return stored;
    }

    template <typename Test>
    size_t CountReadings(Test&& test) const {
        return static_cast<size_t>(std::count_if(readings.begin(), readings.end(), test));
    }
    template <typename Test>
    size_t CountMinutes(Test&& test) const {
        return static_cast<size_t>(std::count_if(minutes.begin(), minutes.end(), test));
    }
};

}  // namespace tavrin::test
