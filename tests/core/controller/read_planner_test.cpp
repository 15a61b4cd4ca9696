/*
 * Checks which read the planner picks for a set of controller images, without any read being
 * carried out. The fixture builds images by hand on a fake clock, and Load plays the part of the
 * line: it asks for a step, marks its data as read and asks again until the planner has none left.
 * The tests then set single flags, bits or ticks in an image and look at the step, read class or
 * line share that comes back. Planner, clock and images are shared by the cases within a test, so
 * the table-driven tests clear the images for each case.
 */
#include "controller/read_planner.h"

#include <gtest/gtest.h>

#include <vector>

#include "controller/controller_modbus_master.h"
#include "controller/journal_mirror.h"
#include "model/model_properties.h"
#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

// Marks what a step reads as read, as a successful read would.
void MarkRead(ControllerData& d, const ReadStep& step) {
    // No bounds check here: first plus count must stay within the array, or the fill writes past
    // its end.
    const auto mark = [&](auto& flags) { std::fill_n(flags.begin() + step.first, step.count, 1u); };
    switch (step.kind) {
        case ReadKind::kFirmwareNumber:
            d.firmwareNumberRead = 1;
            break;
        case ReadKind::kFirmwareText:
            d.firmwareTextRead = 1;
            break;
        case ReadKind::kClock:
            d.controllerTimeRead = 1;
            break;
        case ReadKind::kStatus:
            d.statusRead = 1;
            break;
        case ReadKind::kSensorRecords:
            mark(d.sensorRead);
            break;
        case ReadKind::kRelayRecords:
            mark(d.relayRead);
            break;
        case ReadKind::kSensorStatus:
            mark(d.sensorStatusRead);
            break;
        case ReadKind::kSensorValues:
            mark(d.sensorValueRead);
            break;
        case ReadKind::kRelayStatus:
            mark(d.relayStatusRead);
            break;
        case ReadKind::kBuiltInRelays:
            d.builtInRelayStatesRead = 1;
            break;
        case ReadKind::kJournalPointers:
            d.journalInfoRead = 1;
            break;
        // Other kinds, such as a probe, set no flag, so they bring a load no nearer to its end.
        default:
            break;
    }
}

class ReadPlannerTest : public testing::Test {
protected:
    // AddController hands out references into the vector and the tests compare addresses, so
    // growing past the reserved 32 would leave them dangling. The largest case adds 20, and
    // clear() keeps the capacity.
    ReadPlannerTest() { images.reserve(32); }  // the images stay where they are
    // A connected controller of the 64-sensor model with sensors in slots 5 and 40 and relay 3.
    ControllerImage& AddController(uint8_t address) {
        ControllerImage& image = images.emplace_back(address, clock.TickCount());
        image.data.ApplyModel(*FindModelProperties(kModel64));
        image.modelKind = kModel64;
        image.linkUp = 1;
        image.data.sensors[5].serial[0] = 0;
        image.data.sensors[40].serial[0] = 0;
        // Relays are counted from one but indexed from zero: relay 3 is index 2.
        image.data.relays[2].serial[0] = 0;
        return image;
    }
    // Loads the image as reads that all succeed would; the steps it took.
    std::vector<ReadStep> Load(ControllerImage& image) {
        std::vector<ReadStep> steps;
        // Only MarkRead moves this loop on; the planner gives an empty optional once the flags
        // leave nothing to load.
        while (auto step = planner.ChooseLoadStep(image)) {
            steps.push_back(*step);
            MarkRead(image.data, *step);
            if (steps.size() > 100) {
                ADD_FAILURE() << "the load never ends";
                break;
            }
        }
        // The planner only chooses, so the end of the load is recorded by hand, with refresh and
        // cycle stamped at the present tick.
        image.imageReady = image.everConnected = 1;
        image.refreshTick = image.cycleTick = clock.TickCount();
        return steps;
    }

    // Members are built in this order: the master needs the clock, the journals need the master
    // and events, and the planner needs the journals.
    FakeClock clock{1000, 1700000000};
    RecordingEvents events;
    ControllerModbusMaster master{clock};  // no line: the planner never reads
    JournalMirror journals{clock, master, events};
    ReadPlanner planner{clock, events, journals, kPollStepPacingMs};
    std::vector<ControllerImage> images;
};

TEST_F(ReadPlannerTest, TheInitialLoadReadsEachPartOnceInTheControllersOrder) {
    ControllerImage& image = AddController(1);
    const std::vector<ReadStep> steps = Load(image);
    std::vector<ReadKind> kinds;
    for (const ReadStep& step : steps) {
        // Joins consecutive steps of one kind, so a part read in many steps counts once, while a
        // kind the planner came back to later would show up twice and fail the comparison.
        if (kinds.empty() || kinds.back() != step.kind) {
            kinds.push_back(step.kind);
        }
    }
    EXPECT_EQ(kinds, (std::vector<ReadKind>{
                         ReadKind::kFirmwareNumber, ReadKind::kFirmwareText, ReadKind::kClock,
                         ReadKind::kStatus, ReadKind::kSensorRecords, ReadKind::kRelayRecords,
                         ReadKind::kSensorStatus, ReadKind::kSensorValues, ReadKind::kRelayStatus,
                         ReadKind::kBuiltInRelays, ReadKind::kJournalPointers}));
    // Records three sensors or fifteen relays at a time, every slot once.
    int sensorRecords = 0;
    int relayRecords = 0;
    for (const ReadStep& step : steps) {
        sensorRecords += step.kind == ReadKind::kSensorRecords ? step.count : 0;
        relayRecords += step.kind == ReadKind::kRelayRecords ? step.count : 0;
    }
    EXPECT_EQ(sensorRecords, kMaxSensorSlots);
    EXPECT_EQ(relayRecords, kMaxRelays);
    // States and readings only of occupied slots, from the first to the last of them; status
    // bytes go two to a register, so a single one takes its neighbour along.
    const auto find = [&](ReadKind kind) {
        // Gives the first step of the kind, so a range split over several steps would show too
        // small a count.
        for (const ReadStep& step : steps) {
            if (step.kind == kind) {
                return step;
            }
        }
        return ReadStep{};
    };
    // Slots 5 to 40 make 40 - 5 + 1 = 36, already even; the lone relay at index 2 is rounded up
    // from 1 to 2.
    EXPECT_EQ(find(ReadKind::kSensorStatus), (ReadStep{ReadKind::kSensorStatus, 5, 36}));
    EXPECT_EQ(find(ReadKind::kSensorValues), (ReadStep{ReadKind::kSensorValues, 5, 36}));
    EXPECT_EQ(find(ReadKind::kRelayStatus), (ReadStep{ReadKind::kRelayStatus, 2, 2}));
    EXPECT_FALSE(planner.ChooseLoadStep(image));
}

TEST_F(ReadPlannerTest, TheAlarmShareFollowsWhatTheLineHasToCarry) {
    struct Case {
        int controllers;
        int ready;
        uint8_t requestsPerTick;
        bool fits;
        double alarmShare;
    } cases[] = {
        // Whole refreshes fit in the period: every class gets its turn, alarm reads first.
        {2, 2, 1, true, 1.0},
        {20, 1, 1, true, 1.0},  // only ready controllers count
        // 20 compact controllers: 60 alarm and 40 cycle reads a refresh.
        {20, 20, 1, false, 60 * 300.0 / ReadPlanner::kAlarmRoundAimMs},
        {20, 20, 4, false, 60 * 75.0 / ReadPlanner::kAlarmRoundAimMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.controllers << " " << c.ready << " " << int(c.requestsPerTick));
        images.clear();
        for (int i = 0; i < c.controllers; ++i) {
            ControllerImage& image = AddController(static_cast<uint8_t>(i + 1));
            // No load is run here; readiness alone decides whether a controller counts.
            image.imageReady = i < c.ready ? 1 : 0;
        }
        planner.SetRequestsPerTick(c.requestsPerTick);
        const ReadPlanner::LineNeed need = planner.MeasureLineNeed(images);
        EXPECT_EQ(need.refreshesFit, c.fits);
        EXPECT_NEAR(need.alarmShare, c.alarmShare, 1e-9);
    }
}

TEST_F(ReadPlannerTest, AReadingAChangedStatePulledGoesBeforeEverythingElse) {
    ControllerImage& first = AddController(1);
    ControllerImage& second = AddController(2);
    Load(first);
    Load(second);
    first.data.statusRead = 0;  // alarm reads wait on the first controller
    // One bit per sensor slot, here slot 40. The 64-bit type is needed because shifting a plain
    // int that far is undefined.
    second.readingsPulled = uint64_t{1} << 40;
    const ReadChoice choice = planner.ChooseNext(images);
    ASSERT_EQ(choice.image, &second);
    EXPECT_EQ(choice.step, (ReadStep{ReadKind::kSensorValues, 40, 1, true}));
    // The pulled reading is still booked as a cycle read, though it overtakes the alarm read that
    // is reported as waiting.
    EXPECT_EQ(choice.readClass, ReadClass::kCycle);
    EXPECT_TRUE(choice.waiting[static_cast<size_t>(ReadClass::kAlarm)]);

    // No read is carried out, so the test clears the bit itself; the first controller's status is
    // then next.
    second.readingsPulled = 0;
    const ReadChoice next = planner.ChooseNext(images);
    ASSERT_EQ(next.image, &first);
    EXPECT_EQ(next.step.kind, ReadKind::kStatus);
}

TEST_F(ReadPlannerTest, AControllerNotConnectedIsProbedWhenItsProbeIsDue) {
    struct Case {
        const char* name;
        uint32_t notAnswering;
        uint32_t model;
        int32_t dueInMs;
        std::optional<ReadClass> probedAs;
    } cases[] = {
        {"never asked", 0, kModelUnknown, 0, ReadClass::kAlarm},
        {"silent, due", 1, kModelUnknown, -1, ReadClass::kSilentProbe},
        {"silent, not yet due", 1, kModelUnknown, 1000, std::nullopt},
        {"another make's device", 0, kModelForeign, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        images.clear();
        // Built without AddController, which would set the link up and the model known.
        ControllerImage& image = images.emplace_back(7, clock.TickCount());
        image.notAnswering = c.notAnswering;
        image.modelKind = c.model;
        image.nextProbeTick = clock.TickCount() + c.dueInMs;
        // Due times of 0 and -1 end up 1 and 2 ms in the past; the 1000 ms case keeps its full
        // wait. The foreign device is therefore overdue as well, and only its model keeps it from
        // being probed.
        clock.Advance(c.dueInMs <= 0 ? 1 : 0);
        // Restarted after the clock has moved, so that each case begins at the present tick and
        // not with what the previous case left in the shared planner.
        planner.Restart(clock.TickCount());
        const ReadChoice choice = planner.ChooseNext(images);
        if (!c.probedAs) {
            EXPECT_EQ(choice.image, nullptr);
            continue;
        }
        ASSERT_EQ(choice.image, &image);
        EXPECT_EQ(choice.step.kind, ReadKind::kProbe);
        EXPECT_EQ(choice.readClass, *c.probedAs);
    }
}

}  // namespace
}  // namespace tavrin::test
