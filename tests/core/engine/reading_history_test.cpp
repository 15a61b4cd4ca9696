#include "engine/reading_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "model/controller_model.h"
#include "platform/clock.h"
#include "support/stored_trends.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

constexpr int64_t kMs0 = 1700000040000LL;  // a minute's start, so a minute holds 12 refreshes
constexpr int64_t kRefreshMs = 5000;

struct Stored {
    int64_t at;  // ms after kMs0
    std::optional<double> value;
    int state;
    bool operator==(const Stored&) const = default;
};

void PrintTo(const Stored& s, std::ostream* os) {
    *os << "{" << s.at << ", " << (s.value ? std::to_string(*s.value) : "gap") << ", " << s.state
        << "}";
}

// A linked controller at address 2 with CO sensors in slots 0 and 1 (range 100 мг/м3: a dead
// band of 0.5).
class ReadingHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store_.Open());
        snapshot_.address = 2;
        snapshot_.listed = snapshot_.linkUp = snapshot_.imageReady = snapshot_.everConnected = true;
        std::memset(snapshot_.data.sensors.data(), 0xFF, sizeof snapshot_.data.sensors);
        for (size_t slot : {0u, 1u}) {
            SensorRecord& record = snapshot_.data.sensors[slot];
            std::memcpy(record.serial, "N0000001", 8);
            std::memcpy(record.unitCode, "mgm3\0\0\0\0", 8);
            record.range = 100;
            record.flags = 0;
            snapshot_.data.sensorStatusRead[slot] = 1;
            Set(slot, 0);
        }
    }

    void Set(size_t slot, float value, uint8_t status = kSensorReadingValid) {
        snapshot_.data.sensorValue[slot] = value;
        snapshot_.data.sensorStatus[slot] = status;
    }
    // One refresh every 5 s from kMs0 on, sensor 1 taking each value in turn.
    void Feed(const std::vector<float>& values) {
        for (float value : values) {
            Set(0, value);
            history_.Refresh(snapshot_, kMs0 + step_++ * kRefreshMs);
        }
    }
    int64_t Now() const { return kMs0 + step_ * kRefreshMs; }

    std::vector<Stored> StoredOf(unsigned number) {
        std::vector<Stored> stored;
        for (const TrendReading& r : Trends().readings) {
            if (r.sensor == SensorKey{2, static_cast<uint8_t>(number)}) {
                stored.push_back({r.timeMs - kMs0, r.value, static_cast<int>(r.state)});
            }
        }
        return stored;
    }
    StoredTrends Trends() {
        EXPECT_TRUE(store_.Flush(10000));
        return StoredTrends::Of(dir_ / "h.db");
    }

    TempDir dir_;
    FakeClock clock_;
    HistoryStore store_{dir_ / "h.db", clock_};
    ReadingHistory history_{store_};
    ControllerSnapshot snapshot_;
    int64_t step_ = 0;
};

constexpr int kNormal = static_cast<int>(TrendState::kNormal);

TEST_F(ReadingHistoryTest, AReadingIsStoredOnlyWhenItMovedBeyondTheDeadBand) {
    // Each is compared with the last stored reading, not the last seen: a slow creep of
    // 0.3 a refresh is stored every other refresh.
    Feed({10.0f, 10.3f, 10.6f, 10.2f, 10.5f, 9.9f, 10.2f, 10.5f});
    EXPECT_EQ(StoredOf(1), (std::vector<Stored>{{0, 10.0, kNormal},
                                                {10000, double{10.6f}, kNormal},
                                                {25000, double{9.9f}, kNormal},
                                                {35000, 10.5, kNormal}}));
}

TEST_F(ReadingHistoryTest, AChangedDeadBandHoldsFromTheNextRefresh) {
    history_.SetDeadBand(TrendDeadBand{2.0});  // 2 of the 100 range
    Feed({10.0f, 11.0f, 11.9f, 12.5f});
    history_.SetDeadBand(TrendDeadBand{0});  // every change
    Feed({12.6f, 12.6f, 12.7f});
    EXPECT_EQ(StoredOf(1), (std::vector<Stored>{{0, 10.0, kNormal},
                                                {15000, 12.5, kNormal},
                                                {20000, double{12.6f}, kNormal},
                                                {30000, double{12.7f}, kNormal}}));
}

TEST_F(ReadingHistoryTest, ASteadySensorIsStoredOnceAMinute) {
    Feed(std::vector<float>(37, 4.0f));  // three minutes of refreshes
    std::vector<int64_t> times;
    for (const Stored& s : StoredOf(1)) {
        times.push_back(s.at);
    }
    EXPECT_EQ(times, (std::vector<int64_t>{0, 60000, 120000, 180000}));
}

TEST_F(ReadingHistoryTest, AStateChangeIsStoredWithinTheDeadBand) {
    Feed({4.0f});
    Set(0, 4.1f, kSensorReadingValid | kSensorThreshold1);
    history_.Refresh(snapshot_, Now());
    const auto stored = StoredOf(1);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].state, static_cast<int>(TrendState::kThreshold1));
}

// One gap mark per loss for each sensor, however often the loss is told; the first reading
// after it is stored at once.
TEST_F(ReadingHistoryTest, ALostLinkLeavesOneGapMarkPerSensor) {
    Feed({4.0f, 4.0f});
    history_.LinkLost(2, Now());
    snapshot_.linkUp = false;
    history_.Refresh(snapshot_, Now() + 1000);
    history_.LinkLost(2, Now() + 2000);
    snapshot_.linkUp = true;
    step_ += 2;
    Feed({4.0f});
    const int noLink = static_cast<int>(TrendState::kNoLink);
    EXPECT_EQ(StoredOf(1),
              (std::vector<Stored>{
                  {0, 4.0, kNormal}, {10000, std::nullopt, noLink}, {20000, 4.0, kNormal}}));
    EXPECT_EQ(StoredOf(2).size(), 3u);
}

TEST_F(ReadingHistoryTest, ASensorWithoutAValueLeavesAGapMark) {
    Feed({4.0f});
    Set(0, 0, kSensorNotAnswering);
    history_.Refresh(snapshot_, Now());
    const auto stored = StoredOf(1);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored[1].value.has_value());
    EXPECT_EQ(stored[1].state, static_cast<int>(TrendState::kNotAnswering));
}

// A one-refresh spike within the dead band of the stored readings around it is not stored,
// but its minute keeps it.
TEST_F(ReadingHistoryTest, TheMinuteKeepsAPeakTheDeadBandLeftOut) {
    std::vector<float> minute(12, 5.0f);
    minute[6] = 5.4f;
    Feed(minute);
    Feed({5.0f});  // the next minute's first refresh closes this one
    for (const Stored& s : StoredOf(1)) {
        EXPECT_EQ(s.value, 5.0);
    }
    // The mean is kept, like every value, to the decimals the station shows for it.
    EXPECT_EQ(Trends().CountMinutes([](const MinuteAggregate& m) {
        return m.sensor == SensorKey{2, 1} && m.low == 5 && std::fabs(m.high - 5.4) < 1e-6 &&
               std::fabs(m.Mean() - 5.0333333) < 0.0005 && m.count == 12;
    }),
              1u);
}

TEST_F(ReadingHistoryTest, ClosingWritesTheOpenMinuteAndAGap) {
    Feed({5.0f, 7.0f});
    history_.Close(Now());
    EXPECT_EQ(Trends().CountMinutes([](const MinuteAggregate& m) {
        return m.sensor == SensorKey{2, 1} && m.low == 5 && m.high == 7 && m.count == 2 &&
               m.gaps == 1;
    }),
              1u);
    EXPECT_EQ(StoredOf(1).back().state, static_cast<int>(TrendState::kStationStopped));
}

// The journal's records before the station's first reading go in, once per link; a record
// that names slot 0 and 1 fills sensors 1 and 2, an empty reading none.
TEST_F(ReadingHistoryTest, TheMirroredJournalFillsTheTimeBeforeTheFirstReadingOncePerLink) {
    snapshot_.data.firmwareNumber = 0x10003;
    snapshot_.data.firmwareNumberRead = 1;
    snapshot_.data.measurementRing = {0, 4, 8};
    ASSERT_TRUE(snapshot_.data.measurementJournal.MatchCapacity(8));
    for (uint32_t place = 0; place < 4; ++place) {
        ControllerMeJournalRecord record;
        std::memset(&record, 0xFF, sizeof record);
        record.time = static_cast<uint32_t>(kMs0 / 1000) - 180 + 60 * place;  // -3 .. 0 min
        record.firstSlot = 0;
        record.readings[0] = 1.0f + static_cast<float>(place);
        record.readings[1] = 9.0f;
        snapshot_.data.measurementJournal.records[place] = record;
        snapshot_.data.measurementJournal.readFlags[place] = 1;
    }
    Feed({4.0f});
    ASSERT_TRUE(history_.WantsJournal(2));
    history_.JournalMirrored(snapshot_);
    EXPECT_FALSE(history_.WantsJournal(2));
    history_.JournalMirrored(snapshot_);  // told again on the same link: nothing more
    const int journal = static_cast<int>(TrendState::kFromJournal);
    EXPECT_EQ(StoredOf(1), (std::vector<Stored>{{-180000, 1.0, journal},
                                                {-120000, 2.0, journal},
                                                {-60000, 3.0, journal},
                                                {0, 4.0, kNormal}}));
    EXPECT_EQ(StoredOf(2).size(), 4u);
    EXPECT_EQ(Trends().CountReadings([](const TrendReading& r) {
        return r.sensor != SensorKey{2, 1} && r.sensor != SensorKey{2, 2};
    }),
              0u);
    history_.LinkLost(2, Now());
    EXPECT_TRUE(history_.WantsJournal(2));
    history_.JournalMirrored(snapshot_);  // the next link's read adds nothing twice
    EXPECT_EQ(Trends().CountReadings(
                  [](const TrendReading& r) { return r.state == TrendState::kFromJournal; }),
              6u);
}

TEST(TrendDeadBandTest, AShareOfTheRangeOrASmallAmountOfTheUnit) {
    struct Case {
        const char* unit;
        float range;
        double band;
    };
    const Case cases[] = {
        {"mgm3", 200, 1.0}, {"LEL", 100, 0.5}, {"LEL", 0, 0.5},  {"percentV", 0, 0.05},
        {"mgm3", 0, 0.5},   {"ppm", 0, 1.0},   {"xyz", 0, 0.05},
    };
    for (const Case& c : cases) {
        SensorRecord record;
        std::memset(&record, 0xFF, sizeof record);
        std::memset(record.unitCode, 0, sizeof record.unitCode);
        std::memcpy(record.unitCode, c.unit, std::strlen(c.unit));
        if (c.range > 0) {
            record.range = c.range;
        }
        EXPECT_DOUBLE_EQ(TrendDeadBand{}.For(record), c.band) << c.unit << " " << c.range;
    }
}

}  // namespace
}  // namespace tavrin::test
