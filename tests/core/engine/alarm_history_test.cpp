/*
 * Feeds an alarm history complete lists of current alarms at given times and checks the entries
 * that reach a journal file. Each update is compared with the alarms still open from earlier ones:
 * an alarm new to the list gets an appeared entry, one missing from it gets a went entry. The
 * entries are read back from the same file by a separate reader, so the store has to be flushed
 * first.
 */
#include "engine/alarm_history.h"

#include <gtest/gtest.h>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

constexpr int64_t kT0 = 1700000000;

AlarmMessage Alarm(int32_t type, uint8_t address, int32_t kind, uint8_t device) {
    return {type, address, kind, device, "текст " + std::to_string(type)};
}

class AlarmHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store_.Open()); }

    // Flushes before reading, since an entry still waiting to be written would be missing from the
    // page.
    std::vector<HistoryEntry> Entries() {
        EXPECT_TRUE(store_.Flush(10000));
        auto page = reader_.Page({}, std::nullopt, 100);
        std::reverse(page.begin(), page.end());  // oldest first
        return page;
    }

    // Members are built in this order and destroyed in reverse, so the directory exists before the
    // store opens its file and outlives both store and reader.
    TempDir dir_;
    HistoryStore store_{dir_ / "h.db"};
    HistoryReader reader_{dir_ / "h.db"};
    AlarmHistory history_{store_, [](uint8_t address) { return "К" + std::to_string(address); }};
};

TEST_F(AlarmHistoryTest, AnAlarmThatComesAndGoesLeavesTwoLinkedEntries) {
    const AlarmMessage t1 = Alarm(kAlarmThreshold1, 3, kAlarmKindSensor, 5);
    history_.Update({t1}, kT0);
    history_.Update({t1}, kT0 + 5);  // still there: nothing new
    history_.Update({}, kT0 + 15);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].event, HistoryEvent::kAlarmAppeared);
    EXPECT_EQ(entries[0].address, 3);
    EXPECT_EQ(entries[0].title, "К3");
    EXPECT_EQ(entries[0].alarmType, kAlarmThreshold1);
    EXPECT_EQ(entries[0].deviceKind, kAlarmKindSensor);
    EXPECT_EQ(entries[0].device, 5);
    EXPECT_EQ(entries[0].text, t1.text);
    EXPECT_EQ(entries[0].goneTime, kT0 + 15);
    EXPECT_EQ(entries[1].event, HistoryEvent::kAlarmWent);
    EXPECT_EQ(entries[1].origin, entries[0].id);
    EXPECT_EQ(entries[1].time, kT0 + 15);
    // The appeared and went entries count as one alarm to acknowledge, not two.
    EXPECT_EQ(store_.UnacknowledgedCount(), 1);
    EXPECT_EQ(history_.OpenCount(), 0u);
}

TEST_F(AlarmHistoryTest, AThresholdThatRisesClosesTheFirstAndOpensTheSecond) {
    const AlarmMessage t1 = Alarm(kAlarmThreshold1, 1, kAlarmKindSensor, 2);
    const AlarmMessage t2 = Alarm(kAlarmThreshold2, 1, kAlarmKindSensor, 2);
    const AlarmMessage link = Alarm(kAlarmConnectionLost, 4, kAlarmKindController, 0);
    history_.Update({link, t1}, kT0);
    // The link alarm is in both lists and gets no second entry, so the four entries are two
    // appearances, then threshold 1 going and threshold 2 appearing. The link and threshold 2 stay
    // open.
    history_.Update({link, t2}, kT0 + 1);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].event, HistoryEvent::kAlarmWent);
    EXPECT_EQ(entries[2].alarmType, kAlarmThreshold1);
    EXPECT_EQ(entries[3].event, HistoryEvent::kAlarmAppeared);
    EXPECT_EQ(entries[3].alarmType, kAlarmThreshold2);
    EXPECT_EQ(history_.OpenCount(), 2u);
}

}  // namespace
}  // namespace tavrin::test
