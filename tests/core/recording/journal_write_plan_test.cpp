/*
 * Drives PlanJournalWrite directly, with no files on disk: a ring, a store of numbered records
 * with read flags and the progress of earlier writes go in, and the places to write and the
 * progress to save come out. A table checks single decisions, another test passes rings that do
 * not fit the store, and the last one calls the planner in a loop, handing each plan's progress to
 * the next call as if its write had worked.
 */
#include "recording/journal_write_plan.h"

#include <gtest/gtest.h>

#include "recording_fixtures.h"

namespace tavrin {
namespace {

using Store = JournalStore<ControllerJournalRecord>;

// An empty `before` stands for a journal with nothing written yet. The last two numbers of a
// progress are the first and last sequence numbers it covers. `rewrite`, `places` and `after` are
// compared only when `planned` is true.
struct PlanCase {
    const char* name;
    uint32_t oldest;
    uint32_t next;
    std::vector<uint32_t> read;  // places marked read
    JournalProgress before;
    bool planned;
    bool rewrite;
    std::vector<uint32_t> places;
    JournalProgress after;
};

// Ring of 8 places; place p holds sequence number 100 + its distance from oldest.
TEST(PlanJournalWriteTest, Cases) {
    // Numbers follow ring order, not place order: with oldest 5, places 5, 6, 7, 0, 1, 2 hold 100
    // to 105, so progress ending at 102 leaves places 0, 1, 2 to append. An unread place ends the
    // run: with 105 unread, 106 stays out and the last number stays 104. With oldest 3, place 3
    // holds 100, so a saved start of 97 moves up to 100.
    const PlanCase cases[] = {
        {"empty ring", 3, 3, {}, {}, false, false, {}, {}},
        {"nothing read yet", 0, 5, {}, {}, false, false, {}, {}},
        {"first write rewrites from the first read record",
         0,
         5,
         {3, 4},
         {},
         true,
         true,
         {3, 4},
         {1, 103, 104}},
        {"older records read later rewrite again",
         0,
         5,
         {1, 2, 3, 4},
         {1, 103, 104},
         true,
         true,
         {1, 2, 3, 4},
         {1, 101, 104}},
        {"new records are appended",
         0,
         7,
         {0, 1, 2, 3, 4, 5, 6},
         {1, 100, 104},
         true,
         false,
         {5, 6},
         {1, 100, 106}},
        {"nothing new appends nothing",
         0,
         5,
         {0, 1, 2, 3, 4},
         {1, 100, 104},
         true,
         false,
         {},
         {1, 100, 104}},
        {"wrapping ring appends in ring order",
         5,
         3,
         {5, 6, 7, 0, 1, 2},
         {1, 100, 102},
         true,
         false,
         {0, 1, 2},
         {1, 100, 105}},
        {"the newest read first waits for the gap before it",
         0,
         7,
         {0, 1, 2, 3, 4, 6},
         {1, 100, 104},
         true,
         false,
         {},
         {1, 100, 104}},
        {"a filled gap goes out with what follows",
         0,
         7,
         {0, 1, 2, 3, 4, 5, 6},
         {1, 100, 104},
         true,
         false,
         {5, 6},
         {1, 100, 106}},
        {"rewrite stops at a gap too", 0, 7, {2, 3, 5, 6}, {}, true, true, {2, 3}, {1, 102, 103}},
        {"rows of the file not read again yet keep its start",
         0,
         7,
         {4, 5, 6},
         {1, 100, 104},
         true,
         false,
         {5, 6},
         {1, 100, 106}},
        {"the start follows the ring's oldest record",
         3,
         7,
         {3, 4, 5, 6},
         {1, 97, 101},
         true,
         false,
         {5, 6},
         {1, 100, 103}},
    };
    for (const PlanCase& c : cases) {
        JournalRing ring;
        Store store;
        test::SetRing(ring, store, 8, c.oldest, c.next, 100);
        for (uint32_t place : c.read) {
            store.readFlags[place] = 1;
        }
        const auto plan = PlanJournalWrite(ring, store, c.before);
        ASSERT_EQ(plan.has_value(), c.planned) << c.name;
        // Without a plan there is nothing more to compare, and reading through an empty optional
        // would be undefined.
        if (!plan) {
            continue;
        }
        EXPECT_EQ(plan->rewrite, c.rewrite) << c.name;
        EXPECT_EQ(plan->places, c.places) << c.name;
        EXPECT_EQ(plan->progress, c.after) << c.name;
    }
}

TEST(PlanJournalWriteTest, PointersOutsideTheMirrorAreNotWalked) {
    Store store;
    store.MatchCapacity(8);
    // With every place marked read, a refusal can only come from the ring: oldest 9 or next 8 lies
    // outside places 0..7, and capacities 16 and 0 differ from the store's 8.
    store.readFlags.assign(store.readFlags.size(), 1);
    const JournalRing bad[] = {{9, 2, 8}, {0, 8, 8}, {0, 5, 16}, {0, 1, 0}};
    for (const JournalRing& ring : bad) {
        EXPECT_FALSE(PlanJournalWrite(ring, store, {}).has_value())
            << ring.oldest << " " << ring.next << " " << ring.capacity;
    }
}

// The reader fetches a long journal newest first, batch after batch. The rows written to the
// file over the whole load stay proportional to the journal (they once grew with its square),
// and the file ends with every record in ring order.
TEST(PlanJournalWriteTest, FillingNewestFirstWritesLinearly) {
    // The 4095 records come in 273 batches of 15. Rewriting all rows read so far after each batch
    // would make 15 * (1 + ... + 273) = 561015 rows, far above the allowed 3 * 4096 = 12288.
    constexpr uint32_t kCapacity = 4096;
    constexpr uint32_t kBatch = 15;
    JournalRing ring;
    Store store;
    test::SetRing(ring, store, kCapacity, 0, kCapacity - 1, 0);
    JournalProgress progress;
    uint64_t rowsWritten = 0;
    uint32_t place = ring.next;
    while (place > 0) {
        const uint32_t first = place > kBatch ? place - kBatch : 0;
        test::MarkRead(store, first, place);
        place = first;
        const auto plan = PlanJournalWrite(ring, store, progress);
        ASSERT_TRUE(plan.has_value());
        rowsWritten += plan->places.size();
        progress = plan->progress;
    }
    // Place 4095 is where next stands and holds no record, so the last number is 4094.
    EXPECT_EQ(progress, (JournalProgress{1, 0, kCapacity - 2}));
    EXPECT_LE(rowsWritten, 3u * kCapacity);
}

}  // namespace
}  // namespace tavrin
