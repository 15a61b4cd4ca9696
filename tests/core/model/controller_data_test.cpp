/*
 * Checks the in-memory picture of a controller: what its resets forget or keep, how its journals
 * are sized and copied, and how a ring's positions turn into a record count. The fixture fills the
 * data as after a complete load, and both resets are then held against one shared list of cleared
 * fields before their differences are tested. Values and their read flags are separate, so a value
 * may outlive the connection it came from and counts as current only while its flag is set. The
 * last tests cover the starting state of a new controller image.
 */
#include "model/controller_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "model/controller_image.h"

namespace tavrin {
namespace {

// Uses only size and indexing, so it serves the chunked journal flags as well as plain arrays. An
// empty container passes, so check the size separately where it matters.
template <typename Array>
bool AllZero(const Array& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] != 0) {
            return false;
        }
    }
    return true;
}

// A model 3 controller after a complete load: every table read, journals mirrored.
class LoadedControllerData : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerData& d = data;
        d.firmwareNumber = 0x10002;
        d.firmwareNumberRead = 1;
        std::memcpy(d.firmwareText.data(), "v2.1 build 77", 13);
        d.firmwareTextRead = 1;
        d.controllerTime = 1700000000;
        d.hostTimeAtRead = 1700000005;
        d.controllerTimeRead = 1;
        d.measurementRunning = d.measurementStopping = d.sensorTableChanged = 1;
        d.relayTableChanged = d.displayBoardConnected = 1;
        d.statusRead = 1;
        d.ApplyModel(*FindModelProperties(kModel8));
        // Fills every slot, also those beyond the 8 sensors of this model, so that the resets are
        // tested over the whole table.
        for (int i = 0; i < kMaxSensorSlots; ++i) {
            std::memcpy(d.sensors[i].serial, "S0000001", 8);
            d.sensors[i].range = 100.0f;
            d.sensorStatus[i] = kSensorReadingValid;
            d.sensorValue[i] = 1.5f * static_cast<float>(i);
        }
        for (int i = 0; i < kMaxRelays; ++i) {
            std::memcpy(d.relays[i].serial, "R0000001", 8);
            d.relayStatus[i] = kRelayFaulty;
        }
        d.sensorRead.fill(1);
        d.relayRead.fill(1);
        d.sensorStatusRead.fill(1);
        d.sensorValueRead.fill(1);
        d.relayStatusRead.fill(1);
        // Seventeen bits set, one for each built-in relay of this model.
        d.builtInRelayStates = 0x1FFFF;
        d.builtInRelayStatesRead = 1;
        // The fields are oldest, next and capacity. The event ring has wrapped and holds 4096 - 5
        // = 4091 records, the threshold ring holds 10 and the measurement ring none. The journals
        // below get the same capacities.
        d.eventRing = {5, 0, 4096};
        d.thresholdRing = {0, 10, 8192};
        d.measurementRing = {0, 0, 32768};
        d.journalInfoRead = 1;
        d.journalRequestCount = 7;
        d.currentPage = 4096;
        d.eventJournal.MatchCapacity(4096);
        d.thresholdJournal.MatchCapacity(8192);
        d.measurementJournal.MatchCapacity(32768);
        d.eventJournal.readFlags[4095] = 1;
    }

    // Holds for both resets, so it checks only what each of them must clear; what happens to
    // tables and model values is left to the calling test.
    void ExpectReadStateCleared() const {
        const ControllerData& d = data;
        EXPECT_EQ(d.firmwareNumberRead, 0u);
        EXPECT_TRUE(AllZero(d.firmwareText));
        EXPECT_EQ(d.firmwareTextRead, 0u);
        EXPECT_EQ(d.controllerTimeRead, 0u);
        EXPECT_EQ(d.statusRead, 0u);
        EXPECT_TRUE(AllZero(d.sensorRead));
        EXPECT_TRUE(AllZero(d.relayRead));
        EXPECT_TRUE(AllZero(d.sensorStatusRead));
        EXPECT_TRUE(AllZero(d.sensorValueRead));
        EXPECT_TRUE(AllZero(d.relayStatusRead));
        EXPECT_EQ(d.builtInRelayStatesRead, 0u);
        EXPECT_EQ(d.journalInfoRead, 0u);
        EXPECT_EQ(d.journalRequestCount, 0u);
        EXPECT_EQ(d.currentPage, -1);
        EXPECT_EQ(d.eventJournal.EntryCount(), 0u);
        EXPECT_EQ(d.thresholdJournal.EntryCount(), 0u);
        EXPECT_EQ(d.measurementJournal.EntryCount(), 0u);
        // Freed, not merely emptied: an idle image should not hold megabytes of journal.
        EXPECT_EQ(d.measurementJournal.records.ChunkCount(), 0u);
        EXPECT_EQ(d.measurementJournal.readFlags.ChunkCount(), 0u);
        // ResetKeepingTables leaves the number 0x10002 in place, so the cleared read flag alone
        // has to make this false.
        EXPECT_FALSE(d.HasMeasurementJournal());
    }

    ControllerData data;
};

TEST_F(LoadedControllerData, ResetKeepingTablesForgetsWhatWasReadButKeepsTheTables) {
    const ControllerData before = data;
    data.ResetKeepingTables();
    ExpectReadStateCleared();

    EXPECT_EQ(data.firmwareNumber, 0x10002u);
    EXPECT_EQ(data.measurementRunning, 1u);
    EXPECT_EQ(data.displayBoardConnected, 1u);
    EXPECT_EQ(data.recordFormat68, 1u);
    EXPECT_EQ(data.sensorCount, 8u);
    EXPECT_EQ(data.builtInRelayCount, 17u);
    EXPECT_EQ(data.pagedJournals, 1u);
    EXPECT_EQ(data.builtInRelayStates, 0x1FFFFu);
    EXPECT_EQ(std::memcmp(&data.sensors, &before.sensors, sizeof data.sensors), 0);
    EXPECT_EQ(std::memcmp(&data.relays, &before.relays, sizeof data.relays), 0);
    // Last values survive while their read flags are cleared: they can still be looked at but no
    // longer count as read.
    EXPECT_EQ(data.sensorStatus, before.sensorStatus);
    EXPECT_EQ(data.sensorValue, before.sensorValue);
    EXPECT_EQ(data.relayStatus, before.relayStatus);
}

TEST_F(LoadedControllerData, ResetWithSlotClearingEmptiesEverySlotAndForgetsTheModel) {
    data.ResetWithSlotClearing();
    ExpectReadStateCleared();

    EXPECT_EQ(data.measurementRunning, 0u);
    EXPECT_EQ(data.measurementStopping, 0u);
    EXPECT_EQ(data.sensorTableChanged, 0u);
    EXPECT_EQ(data.relayTableChanged, 0u);
    EXPECT_EQ(data.displayBoardConnected, 0u);
    EXPECT_EQ(data.recordFormat68, 0u);
    // The counts fall to 0 with the model, so ApplyModel has to run again before they describe a
    // controller.
    EXPECT_EQ(data.sensorCount, 0u);
    EXPECT_EQ(data.builtInRelayCount, 0u);
    EXPECT_EQ(data.pagedJournals, 0u);
    for (const SensorRecord& sensor : data.sensors) {
        EXPECT_TRUE(sensor.IsEmpty());
    }
    for (const RelayRecord& relay : data.relays) {
        EXPECT_TRUE(relay.IsEmpty());
    }
}

TEST_F(LoadedControllerData, CopyOwnsItsJournals) {
    ControllerData copy = data;
    // A copy shares the journal storage until one side writes; then only that chunk parts.
    EXPECT_TRUE(copy.eventJournal.readFlags.SharesChunkWith(data.eventJournal.readFlags, 4095));
    // The write separates only the chunk that holds entry 4095. Entry 0 lies in another chunk,
    // which both sides go on sharing, and the original keeps its flag.
    copy.eventJournal.readFlags[4095] = 0;
    EXPECT_FALSE(copy.eventJournal.readFlags.SharesChunkWith(data.eventJournal.readFlags, 4095));
    EXPECT_TRUE(copy.eventJournal.readFlags.SharesChunkWith(data.eventJournal.readFlags, 0));
    EXPECT_EQ(data.eventJournal.readFlags[4095], 1u);
    // Freeing the copy's journals must only drop its share of the storage; the original still has
    // all 4096 entries.
    copy.ResetKeepingTables();
    EXPECT_EQ(data.eventJournal.EntryCount(), 4096u);
    EXPECT_EQ(data.eventJournal.readFlags[4095], 1u);
}

TEST(ControllerDataTest, NewDataHasEmptySlotsAndNoPage) {
    const ControllerData data;
    EXPECT_TRUE(data.sensors[0].IsEmpty());
    EXPECT_TRUE(data.sensors[63].IsEmpty());
    EXPECT_TRUE(data.relays[246].IsEmpty());
    EXPECT_EQ(data.currentPage, -1);
    EXPECT_EQ(data.eventJournal.EntryCount(), 0u);
}

TEST(ControllerDataTest, MeasurementJournalNeedsAReadFirmwareAbove10001) {
    // Both conditions are needed: the number was read on this connection, and it is strictly above
    // 0x10001.
    const struct {
        uint32_t read;
        uint32_t number;
        bool expected;
    } cases[] = {
        {0, 0x20000, false},  // a number left from the last connection does not count
        {1, 0x10001, false},
        {1, 0x10002, true},
        {1, 0, false},
    };
    for (const auto& c : cases) {
        ControllerData data;
        data.firmwareNumberRead = c.read;
        data.firmwareNumber = c.number;
        EXPECT_EQ(data.HasMeasurementJournal(), c.expected) << std::hex << c.number;
    }
}

TEST(ControllerDataTest, ApplyModelTakesTheModelsValues) {
    ControllerData data;
    data.ApplyModel(*FindModelProperties(kModel64));
    EXPECT_EQ(data.recordFormat68, 0u);
    EXPECT_EQ(data.sensorCount, 64u);
    EXPECT_EQ(data.builtInRelayCount, 16u);
    EXPECT_EQ(data.pagedJournals, 0u);
    // Applied over the other model on purpose: each value has to be replaced, with nothing left
    // from the first call.
    data.ApplyModel(*FindModelProperties(kModel8));
    EXPECT_EQ(data.recordFormat68, 1u);
    EXPECT_EQ(data.sensorCount, 8u);
    EXPECT_EQ(data.builtInRelayCount, 17u);
    EXPECT_EQ(data.pagedJournals, 1u);
}

TEST(JournalStoreTest, AllocatesZeroedAndKeepsContentsWhileTheCapacityHolds) {
    JournalStore<ControllerJournalRecord> store;
    ASSERT_TRUE(store.MatchCapacity(1024));
    EXPECT_EQ(store.EntryCount(), 1024u);
    EXPECT_EQ(store.sequenceNumbers.size(), 1024u);
    EXPECT_EQ(store.readFlags.size(), 1024u);
    EXPECT_TRUE(AllZero(store.readFlags));
    EXPECT_EQ(store.records[1023].time, 0u);

    store.records[3].time = 42;
    store.readFlags[3] = 1;
    store.sequenceNumbers[3] = 9;
    // The same capacity again must be harmless, or a repeated call would throw away records
    // already read.
    ASSERT_TRUE(store.MatchCapacity(1024));
    EXPECT_EQ(store.records[3].time, 42u);
    EXPECT_EQ(store.readFlags[3], 1u);
    EXPECT_EQ(store.sequenceNumbers[3], 9u);

    // Another capacity starts afresh, even a larger one: a record's place depends on the ring
    // size, so old entries are zeroed and not carried over.
    ASSERT_TRUE(store.MatchCapacity(2048));
    EXPECT_EQ(store.records[3].time, 0u);
    EXPECT_EQ(store.readFlags[3], 0u);
    EXPECT_EQ(store.sequenceNumbers[3], 0u);
}

TEST(JournalStoreTest, RefusesACorruptCapacity) {
    JournalStore<ControllerMeJournalRecord> store;
    ASSERT_TRUE(store.MatchCapacity(2048));
    // The refusal also drops the 2048 entries held before, so a caller that goes by EntryCount
    // walks nothing.
    EXPECT_FALSE(store.MatchCapacity(0xFFFFFFFFu));
    EXPECT_EQ(store.EntryCount(), 0u);
    EXPECT_EQ(store.readFlags.size(), 0u);
}

// If next is below oldest the ring has wrapped and the count is capacity - oldest + next: 1024 -
// 1023 + 1022 = 1023. Equal positions mean empty, so a ring holds at most one record less than its
// capacity. A position outside the ring gives 0.
TEST(JournalRingTest, CountsRecordsPresent) {
    const struct {
        JournalRing ring;
        uint32_t count;
    } cases[] = {
        {{5, 0, 1024}, 1019},  // wrapped: places 5..1023
        {{0, 10, 1024}, 10},  {{7, 7, 1024}, 0}, {{1023, 1022, 1024}, 1023},
        {{0, 1024, 1024}, 0},  // next outside the ring: not walked
        {{0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ring.Count(), c.count)
            << c.ring.oldest << ".." << c.ring.next << " of " << c.ring.capacity;
    }
}

// 0xFFFFEC77 lies 5000 below 0xFFFFFFFF, the largest 32-bit tick. From there on the first probe is
// set to tick 0, while one tick earlier, at 0xFFFFEC76, the given tick is still used as it is.
TEST(ControllerImageTest, FirstProbeTickAvoidsTheWrap) {
    const struct {
        uint32_t tick;
        uint32_t probe;
    } cases[] = {
        {0, 0}, {1000, 1000}, {0xFFFFEC76u, 0xFFFFEC76u}, {0xFFFFEC77u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControllerImage(5, c.tick).nextProbeTick, c.probe) << std::hex << c.tick;
    }
}

TEST(ControllerImageTest, NewImageKnowsNothingYet) {
    const ControllerImage image(17, 5000);
    EXPECT_EQ(image.address, 17);
    EXPECT_EQ(image.modelKind, kModelUnknown);
    EXPECT_EQ(image.linkUp, 0u);
    EXPECT_EQ(image.imageReady, 0u);
    EXPECT_EQ(image.everConnected, 0u);
    EXPECT_TRUE(image.data.sensors[5].IsEmpty());
    EXPECT_TRUE(image.data.relays[5].IsEmpty());
    EXPECT_EQ(image.data.currentPage, -1);
}

}  // namespace
}  // namespace tavrin
