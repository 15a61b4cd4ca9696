/*
 * Runs the Engine on a small simulated plant and checks what engine.Snapshot returns: a picture of
 * one controller that stays as it was while polling goes on. Each test loads the plant, starts the
 * Engine and steps simulated time until the controller is ready. One test compares an old snapshot
 * with newer ones, one looks at shared journal storage, and one asks for an address that is not in
 * the connection list.
 */
#include <cstring>

#include "engine_fixture.h"

namespace tavrin::test {
namespace {

const char* kPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=30
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
sensor slot=1 cas=630-08-0 name=CO-2 base=4 noise=0
relay number=1 name=Fan
)";

// The snapshot hands out the reading as 32 raw bits, and memcpy turns them into a float without
// breaking aliasing rules. A slot without a value fails the test, but the function still returns.
float Reading(const ControllerSnapshot& snapshot, int slot) {
    uint32_t bits = 0;
    EXPECT_TRUE(snapshot.GetSensorValue(slot, bits));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct Journal {
    std::vector<ControllerJournalRecord> records;
    std::vector<uint32_t> numbers;
};

Journal EventsOf(const ControllerSnapshot& snapshot) {
    Journal journal;
    EXPECT_TRUE(snapshot.GetEventJournal(journal.records, journal.numbers));
    return journal;
}

// The sizes are compared before memcmp, which would otherwise read past the end of the shorter
// journal.
bool SameRecords(const Journal& a, const Journal& b) {
    return a.numbers == b.numbers && a.records.size() == b.records.size() &&
           std::memcmp(a.records.data(), b.records.data(),
                       a.records.size() * sizeof(ControllerJournalRecord)) == 0;
}

TEST_F(EngineTest, ASnapshotKeepsItsMomentWhileLaterImagesArrive) {
    LoadPlant(kPlant);
    Start({{1, "Котельная", "1234", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    RunFor(30000);

    const ControllerSnapshot before = engine.Snapshot(1);
    ASSERT_TRUE(before.listed);
    EXPECT_EQ(before.name, "Котельная");
    EXPECT_TRUE(before.IsControllerReady());
    EXPECT_FLOAT_EQ(Reading(before, 0), 4.0f);
    const Journal eventsBefore = EventsOf(before);
    ASSERT_FALSE(eventsBefore.records.empty());

    // A new reading and new journal records reach the Engine in later images.
    SimSensorScript higher;
    higher.base = 9;
    plant.Find(1)->SetSensorScript(0, higher);
    plant.Find(1)->SetSensorCondition(1, SimCondition::kFaulty);
    // Each step takes a fresh snapshot, since `before` can never show the change. Comparing with
    // 9.0f exactly works because the script has no noise set in the plant text and 9 has an exact
    // float value.
    ASSERT_TRUE(RunUntil([&] {
        const ControllerSnapshot now = engine.Snapshot(1);
        return Reading(now, 0) == 9.0f &&
               EventsOf(now).records.size() > eventsBefore.records.size();
    }));

    // The snapshot taken before still shows its own moment, journal included.
    EXPECT_FLOAT_EQ(Reading(before, 0), 4.0f);
    uint8_t state = 0;
    ASSERT_TRUE(before.GetSensorState(1, state));
    // Slot 1 was made faulty in the plant only after `before` was taken, so the bit must still be
    // clear here.
    EXPECT_EQ(state & kSensorFaulty, 0);
    EXPECT_TRUE(SameRecords(EventsOf(before), eventsBefore));
}

TEST_F(EngineTest, SnapshotsShareTheJournalsTheEngineHolds) {
    LoadPlant(kPlant);
    Start({{1, "", "1234", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    RunFor(30000);

    // Two snapshots of one image refer to the same journal storage: taking one copies no
    // journal, however long.
    const ControllerSnapshot first = engine.Snapshot(1);
    const ControllerSnapshot second = engine.Snapshot(1);
    const auto& a = first.data.thresholdJournal.records;
    // With no chunks the loop below would run zero times and the test would pass without checking
    // anything.
    ASSERT_GT(a.ChunkCount(), 0u);
    for (size_t place = 0; place < a.size(); place += 1024) {
        EXPECT_TRUE(a.SharesChunkWith(second.data.thresholdJournal.records, place)) << place;
    }
}

TEST_F(EngineTest, AControllerOutsideTheListGivesAnEmptySnapshot) {
    LoadPlant(kPlant);
    Start({{1, "", "1234", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));

    const ControllerSnapshot absent = engine.Snapshot(9);
    EXPECT_FALSE(absent.listed);
    EXPECT_FALSE(absent.IsControllerReady());
    EXPECT_FALSE(absent.IsSensorInstalled(0));
    EXPECT_FALSE(absent.HasRelays());
    EXPECT_FALSE(absent.passwordRequired);
    EXPECT_EQ(absent.GetSensorCount(), kMaxSensorSlots);
    EXPECT_EQ(absent.GetBuiltInRelayCount(), 17);
    // Slots count from 0 and labels from 1, but sensor number 64 is skipped, so slot 63 is
    // labelled 65 and not 64.
    EXPECT_EQ(absent.FormatSensorLabel(63), "65");
    EXPECT_EQ(absent.FormatRelayLabel(0), "001");
    Journal journal;
    EXPECT_FALSE(absent.GetEventJournal(journal.records, journal.numbers));
}

}  // namespace
}  // namespace tavrin::test
