// The reads a window that stays open makes: what was committed since it looked, and entries
// read again by id after an acknowledgement.
#include <gtest/gtest.h>

#include "history_fixture.h"

namespace tavrin::test {
namespace {

using HistoryReaderTest = HistoryFixture;

// Keeps the order of the entries, so comparing the ids checks the sorting as well as the
// selection.
std::vector<int64_t> IdsOf(const std::vector<HistoryEntry>& entries) {
    std::vector<int64_t> ids;
    for (const auto& entry : entries) {
        ids.push_back(entry.id);
    }
    return ids;
}

TEST_F(HistoryReaderTest, SinceGivesTheMatchingEntriesAboveAnIdLowestFirst) {
    // Times out of order with the ids: an entry committed later may carry an earlier time.
    const int64_t a = store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0 + 50, 1));
    const int64_t b = store_.Append(Entry(HistoryEvent::kOperationStarted, kT0 + 60, 1));
    const int64_t c = store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0 + 10, 2));
    const int64_t d = store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0 + 70, 1));
    ASSERT_TRUE(store_.Flush(kWaitMs));

    HistoryFilter firstController;
    firstController.address = 1;
    HistoryFilter alarms;
    // With operations and station entries switched off only alarms remain, which drops b from the
    // four.
    alarms.operations = alarms.station = false;
    struct Case {
        const char* name;
        HistoryFilter filter;
        int64_t after;
        int limit;
        std::vector<int64_t> ids;
    };
    // The id given is itself excluded: above b come c and d, and the controller case leaves out a
    // although its address matches. A limit keeps the lowest ids, so a window can go on from the
    // last one it received without a gap.
    const Case cases[] = {
        {"everything", {}, 0, 100, {a, b, c, d}},
        {"above an id", {}, b, 100, {c, d}},
        {"limited", {}, 0, 2, {a, b}},
        {"controller", firstController, a, 100, {b, d}},
        {"kind", alarms, 0, 100, {a, c, d}},
        {"nothing new", {}, d, 100, {}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(IdsOf(reader_.Since(k.filter, k.after, k.limit)), k.ids) << k.name;
    }
}

TEST_F(HistoryReaderTest, EntriesReadAgainShowTheirAcknowledgementAndSkipRemovedOnes) {
    // This appends two entries, and the test counts on consecutive ids: the went entry is alarm +
    // 1.
    const int64_t alarm = AlarmCameAndWent(kT0, kT0 + 5);
    const int64_t station = store_.Append(Entry(HistoryEvent::kStationStarted, kT0 + 6, 0));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    auto before = reader_.Entries({alarm + 1, alarm});
    ASSERT_EQ(IdsOf(before), (std::vector<int64_t>{alarm + 1, alarm}));  // the order asked
    EXPECT_FALSE(before[0].acknowledged);

    store_.Acknowledge({alarm}, "operator", kT0 + 9);
    ASSERT_TRUE(store_.Flush(kWaitMs));
    // No entry has the id 999999, and it leaves no placeholder, so the result can be shorter than
    // the request. Callers have to match by id, not by position.
    const auto after = reader_.Entries({alarm, 999999, station});
    ASSERT_EQ(IdsOf(after), (std::vector<int64_t>{alarm, station}));
    EXPECT_TRUE(after[0].acknowledged);
    EXPECT_EQ(after[0].acknowledgedBy, "operator");
    EXPECT_EQ(after[0].acknowledgedTime, kT0 + 9);
    EXPECT_TRUE(reader_.Entries({}).empty());
}

TEST_F(HistoryReaderTest, ChangesSinceTellTheLastIdAndTheLastAcknowledgement) {
    EXPECT_EQ(reader_.LastId(), 0);
    // An empty journal still gives a value, with zeros for nothing found. An absent value is kept
    // for a read that failed, as with the missing file below.
    const auto empty = reader_.ChangesSince(0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->lastId, 0);
    EXPECT_EQ(empty->lastAcknowledgement, 0);

    const int64_t alarm = AlarmCameAndWent(kT0, kT0 + 5);
    ASSERT_TRUE(store_.Flush(kWaitMs));
    auto changes = reader_.ChangesSince(0);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->lastId, alarm + 1);
    EXPECT_EQ(changes->lastAcknowledgement, 0);

    store_.Acknowledge({alarm}, "operator", kT0 + 9);
    // The acknowledgement is an entry with an id of its own, taken just before this one, which is
    // why later - 1 is expected as the last acknowledgement.
    const int64_t later = store_.Append(Entry(HistoryEvent::kStationEnded, kT0 + 10, 0));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    changes = reader_.ChangesSince(alarm + 1);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->lastId, later);
    EXPECT_EQ(changes->lastAcknowledgement, later - 1);
    // Asked from the newest id, lastId comes back as 0 and not as that id. A window must keep the
    // id it had instead of storing the 0, or it would read the whole journal again.
    changes = reader_.ChangesSince(later);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->lastId, 0);
    // LastId does not depend on what the caller has already seen, so it still gives the newest id.
    EXPECT_EQ(reader_.LastId(), later);
}

TEST(HistoryReaderWithoutFile, SaysSoAndGivesNothing) {
    TempDir dir;
    HistoryReader reader(dir / "missing.db");
    EXPECT_FALSE(reader.ChangesSince(0).has_value());
    // -1 tells an unreadable file from an empty journal, whose last id is 0.
    EXPECT_EQ(reader.LastId(), -1);
    EXPECT_TRUE(reader.Since({}, 0, 10).empty());
    EXPECT_TRUE(reader.Entries({1}).empty());
    // Since and Entries return an empty list both for a failure and for no matches, so the error
    // code is what tells the two apart.
    EXPECT_NE(reader.LastError().code, 0);
}

}  // namespace
}  // namespace tavrin::test
