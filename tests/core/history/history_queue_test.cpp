/*
 * Exercises the queue between the journal's callers and its writer on a single thread, with no
 * file involved. The tests push entries, trend batches and an acknowledgement against small
 * limits, then compare what TakeBatch hands over with what TakeLosses says was refused or
 * displaced. The last test builds the loss records by hand and checks the sentence made from them.
 */
#include "history/history_queue.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

HistoryEntry Entry(int64_t time) {
    HistoryEntry entry;
    entry.event = HistoryEvent::kAlarmAppeared;
    entry.time = time;
    return entry;
}

TrendBatch Readings(int64_t seconds, int count) {
    TrendBatch batch;
    for (int i = 0; i < count; ++i) {
        // Readings lie one second apart in milliseconds, while losses are told in seconds:
        // Readings(1000, 5) runs from 1000000 to 1004000 ms and is reported lost as 1000 to 1004.
        batch.readings.push_back({{1, 2}, (seconds + i) * 1000, 1.0, TrendState::kNormal});
    }
    return batch;
}

TEST(HistoryQueueTest, TrendsGiveWayOldestFirstAndEntriesAreNeverPushedOutByThem) {
    HistoryQueue queue(/*entryLimit=*/3, /*trendLimit=*/2);
    EXPECT_TRUE(queue.Push(Entry(100)).queued);
    EXPECT_TRUE(queue.Push(Readings(1000, 5)).queued);
    EXPECT_TRUE(queue.Push(Readings(2000, 3)).queued);
    // The trend limit counts batches, not readings: five readings and then three fit under a limit
    // of 2, and only this third batch displaces one.
    const HistoryQueue::PushResult third = queue.Push(Readings(3000, 1));
    EXPECT_TRUE(third.queued);
    // gaveWay counts batches, so it is 1 here, where the losses below count the 5 readings inside.
    EXPECT_EQ(third.gaveWay, 1u);  // the batch of 1000, the oldest
    EXPECT_TRUE(queue.Push(Entry(101)).queued);

    std::vector<HistoryItem> batch;
    queue.TakeBatch(batch, 100);
    ASSERT_EQ(batch.size(), 4u);
    // Entries first, in order, then the trends that stayed.
    EXPECT_EQ(std::get<HistoryEntry>(batch[0]).time, 100);
    EXPECT_EQ(std::get<HistoryEntry>(batch[1]).time, 101);
    EXPECT_EQ(std::get<TrendBatch>(batch[2]).readings.front().timeMs, 2000000);
    EXPECT_EQ(std::get<TrendBatch>(batch[3]).readings.front().timeMs, 3000000);

    const HistoryLosses losses = queue.TakeLosses();
    EXPECT_EQ(losses.entries, 0u);
    EXPECT_EQ(losses.readings, 5u);
    EXPECT_EQ(losses.from, 1000);
    EXPECT_EQ(losses.to, 1004);
    EXPECT_FALSE(queue.TakeLosses().Any());  // told once
}

TEST(HistoryQueueTest, AnEntryBeyondItsLimitIsRefusedAndCountedWithItsTime) {
    HistoryQueue queue(/*entryLimit=*/1, /*trendLimit=*/1);
    EXPECT_TRUE(queue.Push(Entry(100)).queued);
    EXPECT_FALSE(queue.Push(Entry(200)).queued);
    // An acknowledgement shares the entries' limit and counts as a lost entry, its time 300
    // closing the period.
    EXPECT_FALSE(queue.Push(HistoryAcknowledgement{{1}, std::nullopt, "ivanov", 300, 9}).queued);
    EXPECT_EQ(queue.Size(), 1u);
    const HistoryLosses losses = queue.TakeLosses();
    EXPECT_EQ(losses.entries, 2u);
    EXPECT_EQ(losses.from, 200);
    EXPECT_EQ(losses.to, 300);
}

TEST(HistoryQueueTest, DropAllCountsEverythingWaitingAsLost) {
    HistoryQueue queue;
    queue.Push(Entry(50));
    queue.Push(Readings(40, 2));
    // The result counts queued items, one entry and one batch, while the losses count both
    // readings. The period spans both kinds whatever the push order: 40 from the readings, 50 from
    // the entry.
    EXPECT_EQ(queue.DropAll(), 2u);
    EXPECT_TRUE(queue.Empty());
    const HistoryLosses losses = queue.TakeLosses();
    EXPECT_EQ(losses.entries, 1u);
    EXPECT_EQ(losses.readings, 2u);
    EXPECT_EQ(losses.from, 40);
    EXPECT_EQ(losses.to, 50);
}

TEST(HistoryLossesTest, TheTextSaysHowManyOfEachAndThePeriod) {
    struct Case {
        HistoryLosses losses;
        const char* starts;
        bool period;
    };
    // A count of zero is left out of the sentence: with no readings, "записей 3" is followed at
    // once by the period.
    const Case cases[] = {
        {{3, 0, 1700000000, 1700000060},
         "Не записано в журнал станции: записей 3 за период с ",
         true},
        {{0, 12, 1700000000, 1700000000},
         "Не записано в журнал станции: показаний трендов 12",
         true},
        {{2, 7, 1700000000, 1700003600},
         "Не записано в журнал станции: записей 2, показаний трендов 7 за период с ",
         true},
    };
    for (const Case& c : cases) {
        const std::string text = c.losses.Text();
        // Searching backwards from position 0 can match only there, so this tests the beginning of
        // the text.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        EXPECT_NE(text.find(" по "), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tavrin
