/*
 * Checks the figures that AlarmLoadReport works out from a journal file for a period: alarms per
 * window, floods, the most frequent, chattering and standing alarms, and the time taken to
 * acknowledge. Tests append entries at offsets from kT0, and the fixture's Load flushes them and
 * computes the report from the file. Tables of cases probe the limits of each figure, where one
 * second decides. The last part turns a report into CSV rows and bytes under a fixed time zone.
 */
#include "history/alarm_load.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "history_fixture.h"
#include "platform/cp1251.h"
#include "recording/csv_format.h"

namespace tavrin::test {
namespace {

// Journal times, offsets and durations here are in seconds.
constexpr int64_t kHour = 60 * 60;
constexpr int64_t kDay = 24 * kHour;

// The kind of device is fixed at 1, which the CSV rows show as датчик. Two identities are the same
// alarm when address, kind, device and type agree, so tests change the device to get another one.
AlarmLoadIdentity Sensor(uint8_t address, int32_t device, int32_t type = 7) {
    return {address, 1, device, type};
}

class AlarmLoadFixture : public HistoryFixture {
protected:
    // Returns the id the store gave the entry, which Go and Acknowledge need to refer back to this
    // appearance.
    int64_t Appear(int64_t time, AlarmLoadIdentity identity, std::string text = "превышен порог") {
        HistoryEntry entry =
            Entry(HistoryEvent::kAlarmAppeared, time, identity.address, std::move(text));
        entry.deviceKind = identity.deviceKind;
        entry.device = identity.device;
        entry.alarmType = identity.alarmType;
        return store_.Append(entry);
    }

    // Writes the departure of the appearance whose id is given: origin ties the two together, so
    // the identity must be that of the same alarm.
    void Go(int64_t appeared, int64_t time, AlarmLoadIdentity identity) {
        HistoryEntry entry = Entry(HistoryEvent::kAlarmWent, time, identity.address);
        entry.deviceKind = identity.deviceKind;
        entry.device = identity.device;
        entry.alarmType = identity.alarmType;
        entry.origin = appeared;
        store_.Append(entry);
    }

    AlarmLoad Load(int64_t from, int64_t to) {
        // The report reads the file, so entries still waiting in the store have to be written out
        // first.
        EXPECT_TRUE(store_.Flush(kWaitMs));
        AlarmLoad load = AlarmLoadReport(File()).Compute(from, to);
        EXPECT_EQ(load.status, AlarmLoadStatus::kOk) << load.error.message;
        return load;
    }
};

// Alarms of different sensors at these offsets from kT0, and what the windows make of them.
struct WindowCase {
    const char* name;
    std::vector<int64_t> offsets;
    int64_t worstCount;
    int64_t worstStartOffset;
    std::vector<AlarmFlood> floods;  // offsets from kT0
};

class AlarmLoadWindows : public AlarmLoadFixture,
                         public ::testing::WithParamInterface<WindowCase> {};

TEST_P(AlarmLoadWindows, FindsTheWorstWindowAndTheFloods) {
    const WindowCase& c = GetParam();
    int32_t device = 1;
    for (int64_t offset : c.offsets) {
        // A new device for each alarm keeps them different alarms, so the windows have to count
        // across sensors.
        Appear(kT0 + offset, Sensor(1, device++));
    }
    // Both ends belong to the period, hence the minus one: 7200 seconds make the 12 windows of ten
    // minutes that the average is divided by.
    const AlarmLoad load = Load(kT0, kT0 + 2 * kHour - 1);
    EXPECT_EQ(load.alarms, static_cast<int64_t>(c.offsets.size()));
    EXPECT_DOUBLE_EQ(load.averagePerWindow, static_cast<double>(c.offsets.size()) / 12);
    EXPECT_EQ(load.worstWindowCount, c.worstCount);
    // With no alarms the start is plain 0, not the start of the period.
    EXPECT_EQ(load.worstWindowStart, c.offsets.empty() ? 0 : kT0 + c.worstStartOffset);
    ASSERT_EQ(load.floods.size(), c.floods.size());
    for (size_t i = 0; i < c.floods.size(); ++i) {
        EXPECT_EQ(load.floods[i].start, kT0 + c.floods[i].start) << i;
        EXPECT_EQ(load.floods[i].end, kT0 + c.floods[i].end) << i;
        EXPECT_EQ(load.floods[i].count, c.floods[i].count) << i;
    }
}

// Offsets first, first + step and so on, count of them: Every(100, 59, 11) runs from 100 to 690.
std::vector<int64_t> Every(int64_t first, int64_t step, int count) {
    std::vector<int64_t> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.push_back(first + i * step);
    }
    return offsets;
}

std::vector<int64_t> Joined(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A window is ten minutes with its end left out, and a flood needs more than ten alarms in one. At
// 59 seconds apart eleven span 590 seconds and make a flood, while ten do not. In worst_later the
// alarms at 700 to 1000 make four, and 1400 is too late to join them. In two_floods the windows
// starting at 0 to 120 hold at least eleven each and merge into one flood from 0 to 420.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmLoadWindows,
    ::testing::Values(
        WindowCase{"none", {}, 0, 0, {}},
        WindowCase{"ten_within_ten_minutes", Every(100, 59, 10), 10, 100, {}},
        WindowCase{"eleven_within_ten_minutes", Every(100, 59, 11), 11, 100, {{100, 690, 11}}},
        // The eleventh a full ten minutes after the first: no window holds all eleven.
        WindowCase{"eleven_over_ten_minutes", Every(100, 60, 11), 10, 100, {}},
        WindowCase{"worst_later", {0, 100, 700, 800, 900, 1000, 1400}, 4, 700, {}},
        // Overlapping flooded windows are one flood; one after a quiet gap is another.
        WindowCase{"two_floods",
                   Joined(Joined(Every(0, 30, 15), {1500}), Every(3000, 10, 11)),
                   15,
                   0,
                   {{0, 420, 15}, {3000, 3100, 11}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the order by count, the tie broken by identity, and the cut at ten: sensors 1 and 2, with
// one appearance each, fall off the end.
TEST_F(AlarmLoadFixture, TopTenByCountTiesInIdentityOrderWithTheLatestText) {
    // Twelve sensors; sensor d appears (d + 1) / 2 times, so 1 and 2, 3 and 4 ... tie.
    for (int32_t device = 1; device <= 12; ++device) {
        for (int32_t n = 0; n < (device + 1) / 2; ++n) {
            // The number in the text grows with time, so the latest text of sensor 12, which
            // appears six times, is "текст 5".
            Appear(kT0 + device * 100 + n, Sensor(2, device), "текст " + std::to_string(n));
        }
    }
    // Seven appearances are one more than any sensor has, so this alarm would head the list if it
    // were ranked.
    Appear(kT0 + 5000, Sensor(1, 1, 0));  // names no condition: counted, not ranked
    Appear(kT0 + 5001, Sensor(1, 1, 0));
    Appear(kT0 + 5002, Sensor(1, 1, 0));
    Appear(kT0 + 5003, Sensor(1, 1, 0));
    Appear(kT0 + 5004, Sensor(1, 1, 0));
    Appear(kT0 + 5005, Sensor(1, 1, 0));
    Appear(kT0 + 5006, Sensor(1, 1, 0));
    const AlarmLoad load = Load(kT0, kT0 + kDay);
    // The twelve sensors give 1 + 1 + 2 + 2 and so on to 6 + 6, which is 42.
    EXPECT_EQ(load.alarms, 42 + 7);
    EXPECT_EQ(load.withoutIdentity, 7);
    const std::vector<int32_t> devices = {11, 12, 9, 10, 7, 8, 5, 6, 3, 4};
    ASSERT_EQ(load.frequent.size(), devices.size());
    // Counts and texts follow from the device by whole division: device 9 appears 5 times, and its
    // last text is number 4.
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(load.frequent[i].alarm.identity, Sensor(2, devices[i])) << i;
        EXPECT_EQ(load.frequent[i].count, (devices[i] + 1) / 2) << i;
        EXPECT_EQ(load.frequent[i].alarm.text, "текст " + std::to_string((devices[i] - 1) / 2))
            << i;
        EXPECT_EQ(load.frequent[i].alarm.title, "Котельная 2") << i;
    }
}

// One sensor's appearances at these offsets and what they are as chattering.
struct ChatterCase {
    const char* name;
    std::vector<int64_t> offsets;
    int64_t minutes;  // 0: not chattering
    int64_t worst;
};

class AlarmLoadChatter : public AlarmLoadFixture,
                         public ::testing::WithParamInterface<ChatterCase> {};

TEST_P(AlarmLoadChatter, CountsThreeWithinOneMinute) {
    const ChatterCase& c = GetParam();
    for (int64_t offset : c.offsets) {
        Appear(kT0 + offset, Sensor(3, 4));
    }
    Appear(kT0 + 10, Sensor(3, 5));  // another sensor's alarm between them is not the same
    const AlarmLoad load = Load(kT0, kT0 + kDay);
    // An alarm that does not chatter is left out of the list altogether, not listed with zero
    // minutes.
    if (c.minutes == 0) {
        EXPECT_TRUE(load.chattering.empty());
        return;
    }
    ASSERT_EQ(load.chattering.size(), 1u);
    EXPECT_EQ(load.chattering[0].alarm.identity, Sensor(3, 4));
    EXPECT_EQ(load.chattering[0].minutes, c.minutes);
    EXPECT_EQ(load.chattering[0].worstCount, c.worst);
}

// Three appearances have to fall within 60 seconds with the end left out: 0, 30, 59 chatter and 0,
// 30, 60 do not. In two_minutes the four at 0 to 30 are the worst and the three at 70 to 90 bring
// the second minute. The two bursts of hours_apart add up in the same way, two hours from each
// other.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmLoadChatter,
    ::testing::Values(ChatterCase{"three_within_a_minute", {0, 30, 59}, 1, 3},
                      ChatterCase{"three_over_61_seconds", {0, 30, 61}, 0, 0},
                      ChatterCase{"three_over_60_seconds", {0, 30, 60}, 0, 0},
                      ChatterCase{"two", {0, 1}, 0, 0},
                      ChatterCase{"two_minutes", {0, 10, 20, 30, 70, 80, 90}, 2, 4},
                      ChatterCase{"hours_apart", {0, 1, 2, 7200, 7201, 7202, 7203}, 2, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// One alarm, the period [kT0, kT0 + 2 days], and whether it stood more than a day in it.
struct StandingCase {
    const char* name;
    int64_t appeared;             // offset from kT0
    std::optional<int64_t> gone;  // offset from kT0
    bool standing;
    int64_t seconds;
    bool activeAtEnd;
};

class AlarmLoadStanding : public AlarmLoadFixture,
                          public ::testing::WithParamInterface<StandingCase> {};

TEST_P(AlarmLoadStanding, FindsAlarmsActiveMoreThanADay) {
    const StandingCase& c = GetParam();
    // The id is kept because the standing alarm must name the entry of its appearance.
    const int64_t id = Appear(kT0 + c.appeared, Sensor(4, 1), "неисправен");
    if (c.gone) {
        Go(id, kT0 + *c.gone, Sensor(4, 1));
    }
    const int64_t to = kT0 + 2 * kDay;
    const AlarmLoad load = Load(kT0, to);
    if (!c.standing) {
        EXPECT_TRUE(load.standing.empty());
        return;
    }
    ASSERT_EQ(load.standing.size(), 1u);
    EXPECT_EQ(load.standing[0].alarm.identity, Sensor(4, 1));
    EXPECT_EQ(load.standing[0].alarm.text, "неисправен");
    EXPECT_EQ(load.standing[0].entryId, id);
    EXPECT_EQ(load.standing[0].since, kT0 + c.appeared);
    EXPECT_EQ(load.standing[0].seconds, c.seconds);
    EXPECT_EQ(load.standing[0].activeAtEnd, c.activeAtEnd);
}

// An alarm stands when it was active for more than a day, and exactly a day is not enough. The
// time runs from its appearance even if that lies before the period, and stops at its departure or
// at the period's end, whichever is first. So one that appeared an hour before and went on the
// third day has two days and an hour, and counts as active at the end. One that went before the
// period is left out, however long it stood.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmLoadStanding,
    ::testing::Values(
        StandingCase{"open_from_within", kHour, std::nullopt, true, 2 * kDay - kHour, true},
        StandingCase{"open_for_a_day_at_the_end", kDay, std::nullopt, false, 0, false},
        StandingCase{"open_a_second_over_a_day", kDay - 1, std::nullopt, true, kDay + 1, true},
        StandingCase{"open_from_before", -kDay, std::nullopt, true, 3 * kDay, true},
        StandingCase{"went_within_after_a_day", kHour, kDay + 2 * kHour, true, kDay + kHour, false},
        StandingCase{"went_within_within_a_day", kHour, kDay, false, 0, false},
        StandingCase{"from_before_went_within", -kHour, kDay, true, kDay + kHour, false},
        StandingCase{"from_before_went_after", -kHour, 3 * kDay, true, 2 * kDay + kHour, true},
        StandingCase{"within_went_after", kHour, 3 * kDay, true, 2 * kDay - kHour, true},
        StandingCase{"went_before_the_period", -3 * kDay, -kHour, false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two departures name the same appearance, one inside the period and one after it. With either the
// alarm stood more than a day, 25 hours by the first, yet it may be listed just once.
TEST_F(AlarmLoadFixture, AnAlarmClosedTwiceStandsOnce) {
    const int64_t id = Appear(kT0 - kDay, Sensor(4, 2));
    Go(id, kT0 + kHour, Sensor(4, 2));
    Go(id, kT0 + 3 * kDay, Sensor(4, 2));
    const AlarmLoad load = Load(kT0, kT0 + 2 * kDay);
    ASSERT_EQ(load.standing.size(), 1u);
    EXPECT_EQ(load.standing[0].entryId, id);
}

// Alarms acknowledged these many seconds after they appeared, and the median.
struct MedianCase {
    const char* name;
    std::vector<int64_t> delays;
    int64_t unacknowledged;
    std::optional<double> median;
};

class AlarmLoadMedian : public AlarmLoadFixture,
                        public ::testing::WithParamInterface<MedianCase> {};

TEST_P(AlarmLoadMedian, TakesTheMedianTimeToAcknowledge) {
    const MedianCase& c = GetParam();
    int32_t device = 1;
    for (int64_t delay : c.delays) {
        const int64_t time = kT0 + device * 1000;
        const int64_t id = Appear(time, Sensor(5, device++));
        // The delay counts from this alarm's own appearance. The appearances are 1000 seconds
        // apart, so a delay measured from anything else would give another median.
        store_.Acknowledge({id}, "Иванов", time + delay);
    }
    for (int64_t n = 0; n < c.unacknowledged; ++n) {
        // These get devices of their own and stay unacknowledged, to show that they are counted
        // apart and do not enter the median.
        Appear(kT0 + 50000 + n, Sensor(5, device++));
    }
    const AlarmLoad load = Load(kT0, kT0 + kDay);
    EXPECT_EQ(load.acknowledged, static_cast<int64_t>(c.delays.size()));
    EXPECT_EQ(load.unacknowledged, c.unacknowledged);
    EXPECT_EQ(load.medianAcknowledgeSeconds, c.median);
}

// The delays are given out of order, so they must be sorted first: 10, 20, 300 give 20. An even
// number takes the mean of the middle two, 21 and 30 giving 25.5. Without any acknowledgement
// there is no median, rather than a median of 0.
INSTANTIATE_TEST_SUITE_P(Cases, AlarmLoadMedian,
                         ::testing::Values(MedianCase{"odd", {10, 300, 20}, 2, 20.0},
                                           MedianCase{"even", {40, 10, 30, 21}, 0, 25.5},
                                           MedianCase{"one", {7}, 0, 7.0},
                                           MedianCase{"none_acknowledged", {}, 3, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlarmLoadFixture, OnlyThePeriodsAlarmsCountWrittenInAnyOrder) {
    // The clock stepped back while these were written: ids no longer follow the time.
    Appear(kT0 - 1, Sensor(6, 1));
    // Written first of sensor 2's three but the latest in time, so going by the order of writing
    // would pick another text.
    Appear(kT0 + 30, Sensor(6, 2), "позже");
    Appear(kT0 - 7200, Sensor(6, 1));
    Appear(kT0, Sensor(6, 2), "раньше");
    Appear(kT0 + 20, Sensor(6, 2), "между");
    Appear(kT0 + kHour, Sensor(6, 3));
    Appear(kT0 + kHour + 1, Sensor(6, 4));
    // Both ends of the period count: the alarms at kT0 and at kT0 + kHour are in, those a second
    // outside are not. That leaves three of sensor 2 and one of sensor 3.
    const AlarmLoad load = Load(kT0, kT0 + kHour);
    EXPECT_EQ(load.alarms, 4);
    EXPECT_EQ(load.unacknowledged, 4);
    ASSERT_EQ(load.frequent.size(), 2u);
    EXPECT_EQ(load.frequent[0].alarm.identity, Sensor(6, 2));
    EXPECT_EQ(load.frequent[0].alarm.text, "позже");  // the latest by time, not by id
    ASSERT_EQ(load.chattering.size(), 1u);
    // Put in order of time the three stand at 0, 20 and 30 seconds, within one minute although
    // written as 30, 0, 20.
    EXPECT_EQ(load.chattering[0].worstCount, 3);
    EXPECT_EQ(load.worstWindowCount, 3);
    EXPECT_EQ(load.worstWindowStart, kT0);
}

// The one alarm appeared an hour before the period and is still open at its end. It is not counted
// as the period's, and its two hours are too few for it to stand.
TEST_F(AlarmLoadFixture, AnEmptyPeriodHasNoFigures) {
    Appear(kT0, Sensor(6, 1));
    const AlarmLoad load = Load(kT0 + kHour, kT0 + 2 * kHour);
    EXPECT_EQ(load.alarms, 0);
    EXPECT_EQ(load.averagePerWindow, 0);
    EXPECT_EQ(load.worstWindowCount, 0);
    EXPECT_TRUE(load.floods.empty());
    EXPECT_TRUE(load.frequent.empty());
    EXPECT_TRUE(load.chattering.empty());
    EXPECT_TRUE(load.standing.empty());
    EXPECT_TRUE(load.shelved.empty());
    // No acknowledged alarm means no value here, while the counts and the average are zero.
    EXPECT_FALSE(load.medianAcknowledgeSeconds);
    EXPECT_EQ(load.unacknowledged, 0);
}

TEST_F(AlarmLoadFixture, APeriodEndingBeforeItStartsIsRefused) {
    Appear(kT0, Sensor(6, 1));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    // Calls the report directly, since Load expects success. The period is wrong by a single
    // second; equal ends are not tried here.
    const AlarmLoad load = AlarmLoadReport(File()).Compute(kT0 + 1, kT0);
    EXPECT_EQ(load.status, AlarmLoadStatus::kBadPeriod);
    EXPECT_EQ(load.alarms, 0);
}

TEST(AlarmLoadFile, AnUnreadableFileIsSaidSo) {
    TempDir dir;
    const auto garbage = dir / "station-history.db";
    // The temporary stream is closed at the end of the statement, so the content is written out
    // before the report opens the file.
    std::ofstream(garbage) << std::string(8192, 'x');
    // Two ways of being unreadable: a file that is no journal, and a path whose directory does not
    // exist. Both must give a status and a message, with the figures left at zero.
    for (const auto& file : {garbage, dir / "missing" / "station-history.db"}) {
        SCOPED_TRACE(file.string());
        AlarmLoadReport report(file);
        const AlarmLoad load = report.Compute(0, 100);
        EXPECT_EQ(load.status, AlarmLoadStatus::kUnreadable);
        EXPECT_FALSE(load.error.message.empty());
        EXPECT_EQ(load.alarms, 0);
        // Rows are made from a failed report as well, and the third must say that the journal was
        // not read, so that its zeros are not taken for a quiet period.
        const std::vector<std::string> rows = AlarmLoadCsvRows(load);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[2].rfind("Журнал станции не прочитан;", 0), 0u) << rows[2];
    }
}

class AlarmLoadCsv : public AlarmLoadFixture {
protected:
    void SetUp() override {
        AlarmLoadFixture::SetUp();
        const char* zone = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may not outlive the setenv below.
        savedZone_ = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        // POSIX counts the offset westward, so MSK-3 means three hours ahead of UTC. Fixing the
        // zone makes the local times in the rows the same on any machine.
        setenv("TZ", "MSK-3", 1);
        tzset();
    }
    // The environment belongs to the whole process, so the zone is put back for the tests that
    // follow, and a variable that was not set is removed rather than left empty.
    void TearDown() override {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    std::optional<std::string> savedZone_;
};

TEST_F(AlarmLoadCsv, WritesEverySectionInWindows1251WithDecimalCommas) {
    // kT0 is 14.11.2023 22:13:20 UTC, 15.11.2023 01:13:20 in Moscow.
    int64_t id = 0;
    // Eleven appearances one second apart fill several sections at once: a flood, the most
    // frequent alarm and a chattering one with 11 in its minute.
    for (int n = 0; n < 11; ++n) {
        // A semicolon separates the cells and a line break ends the row, so the text has to come
        // out with a comma and a space in their place.
        id = Appear(kT0 + n, Sensor(7, 2), "порог; второй\nстрока");
    }
    // The id is that of the last alarm, which appeared at second 10, so its acknowledgement took
    // 15 seconds and the other ten stay open.
    store_.Acknowledge({id}, "Иванов", kT0 + 10 + 15);
    const std::vector<std::string> rows = AlarmLoadCsvRows(Load(kT0, kT0 + kHour - 1));
    // One hour has six windows, and 11 / 6 is written as 1,83. Sections with nothing to list keep
    // their title and column heads, as the standing and shelved ones do here.
    const std::vector<std::string> expected = {
        "Нагрузка тревог",
        "Период;15.11.2023 01:13:20;15.11.2023 02:13:19",
        "Тревог за период;11",
        "Из них без указания условия;0",
        "Тревог за 10 минут: в среднем;1,83",
        "худшее окно;11;15.11.2023 01:13:20",
        "",
        "Периоды лавины тревог",
        "Начало;Конец;Тревог",
        "15.11.2023 01:13:20;15.11.2023 01:13:30;11",
        "",
        "Самые частые тревоги",
        "Контроллер;Устройство;Тревога;Раз",
        "7 'Котельная 7';датчик 2;порог, второй строка;11",
        "",
        "Дребезжащие тревоги",
        "Контроллер;Устройство;Тревога;Минут с дребезгом;Наибольшее за минуту",
        "7 'Котельная 7';датчик 2;порог, второй строка;1;11",
        "",
        "Затянувшиеся тревоги",
        "Контроллер;Устройство;Тревога;С;Длительность, ч;Активна в конце периода",
        "",
        "Отложенные тревоги",
        "Контроллер;Устройство;Тревога;Раз;Отложена всего, ч",
        "",
        "Медианное время подтверждения",
        "Медиана, с;Подтверждено;Не подтверждено",
        "15,0;1;10",
    };
    EXPECT_EQ(rows, expected);
    const std::string bytes = CsvBytes(rows);
    // The title has 15 characters, one byte each in Windows-1251, and the line end adds two, which
    // makes 17.
    EXPECT_EQ(bytes.substr(0, 17), Utf8ToCp1251("Нагрузка тревог") + "\r\n");
    EXPECT_NE(bytes.find(Utf8ToCp1251("Медианное время подтверждения\r\n")), std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
