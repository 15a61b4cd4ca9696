#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "controller/controller_registers.h"
#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

std::string FieldOf(const char* field, size_t width) {
    std::string text(field, strnlen(field, width));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Addresses 1..count.
std::vector<uint8_t> AddressesUpTo(int count) {
    std::vector<uint8_t> addresses;
    for (int address = 1; address <= count; ++address) {
        addresses.push_back(static_cast<uint8_t>(address));
    }
    return addresses;
}

// A plant of compact controllers at addresses 1..count: each gets `options` after its
// model, firmware and password, and the device lines `devices`.
std::string CompactPlant(int count, const std::string& options, const std::string& devices) {
    std::string text;
    for (int address = 1; address <= count; ++address) {
        text += "controller address=" + std::to_string(address) +
                " model=8 firmware=0x10004 password=1234 " + options + "\n" + devices;
    }
    return text;
}

// One sensor that moves a little, and one relay.
constexpr const char* kSensorAndFan =
    "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0.5\n"
    "relay number=1 name=Fan\n";

// The longest time between two requests to the same unit for the register block starting
// at `first`, from `from` on, per unit. Modbus TCP frames carry the unit after a six-byte
// header.
std::map<uint8_t, uint32_t> LongestGaps(const FrameLog& log, size_t from, uint16_t first,
                                        bool tcp = false) {
    const size_t at = tcp ? 6 : 0;
    std::map<uint8_t, uint32_t> last;
    std::map<uint8_t, uint32_t> longest;
    for (size_t i = from; i < log.frames.size(); ++i) {
        const auto& f = log.frames[i];
        const uint8_t unit = f[at];
        if (f[at + 1] != 0x04 || (f[at + 2] << 8 | f[at + 3]) != first) {
            continue;
        }
        if (auto seen = last.find(unit); seen != last.end()) {
            longest[unit] = std::max(longest[unit], TicksSince(seen->second, log.ticks[i]));
        }
        last[unit] = log.ticks[i];
    }
    return longest;
}

TEST_F(PollEngineTest, LoadsEveryControllerOfThePlantCompletely) {
    LoadPlant(SimDefaultScenarioText());
    Attach({1, 2, 3});
    RunFor(120000);

    for (uint8_t address : {1, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(address));
        EXPECT_EQ(events.Count("Ready(" + std::to_string(address) + ")"), 1);
        const ControllerImage& image = Image(address);
        EXPECT_TRUE(image.imageReady && image.everConnected && image.linkUp);
        const SimControllerState& sim = Sim(address);
        for (int slot = 0; slot < sim.sensorCount; ++slot) {
            EXPECT_EQ(std::memcmp(&image.data.sensors[slot], &sim.sensors[slot].record,
                                  sim.SensorRecordBytes()),
                      0)
                << "slot " << slot;
        }
        for (int i = 0; i < kMaxRelays; ++i) {
            EXPECT_EQ(
                std::memcmp(&image.data.relays[i], &sim.relays[i].record, sizeof(RelayRecord)), 0);
        }
        EXPECT_EQ(image.data.firmwareNumber, sim.config.firmwareNumber);
        EXPECT_EQ(
            std::string(image.data.firmwareText.data()).substr(0, sim.config.firmwareText.size()),
            sim.config.firmwareText);
        // The journals were read to the end, each record as the controller holds it.
        EXPECT_TRUE(image.journalsIdle);
        const auto& events = image.data.eventJournal;
        ASSERT_EQ(events.EntryCount(), sim.events.Capacity());
        for (uint32_t p = sim.events.Oldest(); p != sim.events.Next();
             p = (p + 1) % sim.events.Capacity()) {
            ASSERT_EQ(events.readFlags[p], 1u) << "event place " << p;
            ASSERT_EQ(std::memcmp(&events.records[p], &sim.events.At(p), 16), 0)
                << "event place " << p;
        }
    }
    EXPECT_EQ(Image(2).modelKind, kModel8);
    EXPECT_EQ(Image(2).data.sensorCount, 8u);
    // Old firmware keeps no measurement journal: it is neither read nor reported.
    EXPECT_EQ(Image(3).data.measurementJournal.EntryCount(), 0u);
    EXPECT_EQ(events.Count("MeasurementProgress(3,100)"), 0);
    EXPECT_GT(events.Count("MeasurementProgress(1,100)"), 0);
    EXPECT_EQ(FieldOf(Image(1).data.sensors[63].name, 8), "CO-65");
    // The 64-byte records end in four 0xFF bytes in the image.
    uint32_t tail;
    std::memcpy(&tail, &Image(1).data.sensors[0].extension, 4);
    EXPECT_EQ(tail, 0xFFFFFFFFu);
}

TEST_F(PollEngineTest, LoadingProgressRisesToTheEnd) {
    LoadPlant(kSmallPlant);
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    const std::vector<int>& progress = events.loading[1];
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);  // firmware number first
    int last = 0;
    for (int percent : progress) {
        EXPECT_LE(percent, 100);
        if (percent >= 0) {
            EXPECT_GE(percent, last);
            last = percent;
        }
    }
    EXPECT_GT(last, 90);
}

TEST_F(PollEngineTest, LoadingPercentFollowsThePositionOfTheStep) {
    const std::pair<ReadStep, int> cases[] = {
        {{ReadKind::kFirmwareNumber}, 0},        {{ReadKind::kClock}, -1},
        {{ReadKind::kSensorRecords, 3, 3}, 2},    // (3*68+16)/(73*64+4215)
        {{ReadKind::kRelayRecords, 240, 7}, 92},  // (3840+4352+16)/8887
        {{ReadKind::kSensorStatus, 0, 64}, 93},   // (4352+3968)/8887
        {{ReadKind::kRelayStatus, 246, 1}, 99},   // (246+4672+3968)/8887
    };
    for (const auto& [step, percent] : cases) {
        EXPECT_EQ(ControllersPollEngine::LoadingPercent(step, 64), percent)
            << static_cast<int>(step.kind);
    }
    EXPECT_EQ(ControllersPollEngine::LoadingPercent({ReadKind::kSensorValues, 4, 4}, 8),
              94);  // (552+16+3968)/4799
}

TEST_F(PollEngineTest, ASilentAddressIsProbedEveryFiveSecondsAndNeverLost) {
    LoadPlant(kSmallPlant);
    Attach({9});  // nothing answers at 9
    RunFor(30000);
    int failures = events.Count("NotAnswering(9)");
    EXPECT_GE(failures, 4);
    EXPECT_LE(failures, 6);
    EXPECT_EQ(events.Count("Lost(9)"), 0);
    EXPECT_FALSE(Image(9).linkUp);
}

TEST_F(PollEngineTest, AForeignDeviceIsReportedOnceAndNeverAskedAgain) {
    LoadPlant(kSmallPlant);
    plant.Find(1)->Faults().foreignSignature = true;
    Attach({1});
    RunFor(2000);
    EXPECT_EQ(events.Count("Foreign(1)"), 1);
    size_t sent = frames->frames.size();
    RunFor(30000);
    EXPECT_EQ(frames->frames.size(), sent);
    EXPECT_EQ(events.Count("Foreign(1)"), 1);
    EXPECT_EQ(Image(1).modelKind, kModelForeign);
}

TEST_F(PollEngineTest, ALostControllerKeepsItsTablesAndIsReloaded) {
    LoadPlant(kSmallPlant);
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    plant.Find(1)->Faults().silent = true;
    ASSERT_TRUE(RunUntil("Lost(1)", 60000));
    EXPECT_EQ(events.Count("NotAnswering(1)"), 0);
    EXPECT_FALSE(Image(1).linkUp);
    EXPECT_EQ(FieldOf(Image(1).data.sensors[0].name, 8), "CO-1");  // still on show
    EXPECT_FALSE(Image(1).data.sensorRead[0]);                     // but to be read again

    events.Clear();
    plant.Find(1)->Faults().silent = false;
    ASSERT_TRUE(RunUntil("Ready(1)", 60000));
    EXPECT_TRUE(Image(1).data.sensorRead[0]);
    EXPECT_EQ(events.Count("Lost(1)"), 0);
}

TEST_F(PollEngineTest, AChangedSensorTableIsReadAgainAndAnnouncedOnce) {
    LoadPlant(kSmallPlant);
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    RunFor(1000);
    std::strcpy(Sim(1).sensors[1].record.name, "Renamed");
    Sim(1).sensorTableChanged = true;
    ASSERT_TRUE(RunUntil("SensorTableChanged(1)", 20000));
    EXPECT_EQ(FieldOf(Image(1).data.sensors[1].name, 8), "Renamed");
    RunFor(20000);
    EXPECT_EQ(events.Count("SensorTableChanged(1)"), 1);
    EXPECT_EQ(events.Count("RelayTableChanged(1)"), 0);
}

TEST_F(PollEngineTest, StoppedMeasurementReportsEverySensorNormalAndStopsReadings) {
    LoadPlant(kSmallPlant);
    Sim(1).sensors[1].script.condition = SimCondition::kFaulty;
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    RunFor(6000);
    EXPECT_GT(events.Count("SensorFaulty(1,1)"), 0);

    Sim(1).running = false;
    Sim(1).stopping = false;
    RunFor(6000);  // the refresh sees the stop
    events.Clear();
    size_t sentBefore = frames->frames.size();
    RunFor(11000);
    EXPECT_EQ(events.Count("SensorFaulty(1,1)"), 0);
    // Only the status word and the journal pointers are refreshed now: no readings.
    for (size_t i = sentBefore; i < frames->frames.size(); ++i) {
        uint16_t address = static_cast<uint16_t>(frames->frames[i][2] << 8 | frames->frames[i][3]);
        EXPECT_NE(address, reg::kSensorValues) << "frame " << i;
        EXPECT_NE(address, reg::kSensorStatus) << "frame " << i;
    }
}

TEST_F(PollEngineTest, OddStatusBlocksAreReadInOneRequestARound) {
    // Five sensors and three relays: each refresh reads the status bytes of each kind in one
    // request, taking the byte of the empty slot after the last device.
    LoadPlant(R"(
controller address=1 model=8 firmware=0x10004 password=1234
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
sensor slot=1 cas=630-08-0 name=CO-2 base=4 noise=0
sensor slot=2 cas=630-08-0 name=CO-3 base=4 noise=0
sensor slot=3 cas=630-08-0 name=CO-4 base=4 noise=0
sensor slot=4 cas=630-08-0 name=CO-5 base=4 noise=0 condition=faulty
relay number=1 name=R1
relay number=2 name=R2
relay number=3 name=R3
)");
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    RunFor(6000);
    const size_t from = frames->frames.size();
    events.Clear();
    RunFor(20000);  // four refreshes
    int sensorReads = 0;
    int relayReads = 0;
    for (size_t i = from; i < frames->frames.size(); ++i) {
        const std::vector<uint8_t>& f = frames->frames[i];
        const auto address = static_cast<uint16_t>(f[2] << 8 | f[3]);
        const auto count = static_cast<uint16_t>(f[4] << 8 | f[5]);
        if (address >= reg::kSensorStatus && address < reg::kSensorStatus + 64) {
            ++sensorReads;
            EXPECT_EQ(address, reg::kSensorStatus) << "frame " << i;
            EXPECT_EQ(count, 3) << "frame " << i;  // six bytes: slots 0..5
        } else if (address >= reg::kRelayStatus && address < reg::kRelayStatus + 247) {
            ++relayReads;
            EXPECT_EQ(address, reg::kRelayStatus) << "frame " << i;
            EXPECT_EQ(count, 2) << "frame " << i;  // four bytes: relays 1..4
        }
    }
    EXPECT_GE(sensorReads, 3);
    EXPECT_LE(sensorReads, 5);
    EXPECT_EQ(relayReads, sensorReads);
    // The last sensor's state still comes with every read.
    EXPECT_EQ(events.Count("SensorFaulty(1,4)"), sensorReads);
}

TEST_F(PollEngineTest, SensorStatePriorityPerModel) {
    struct Case {
        uint8_t status;
        const char* model64;
        const char* model8;
    };
    const Case cases[] = {
        {0x00, "SensorNormal", "SensorNormal"},
        {0x04, "SensorNormal", "SensorNormal"},
        {0x10, "SensorThreshold1", "SensorThreshold1"},
        {0x30, "SensorThreshold2", "SensorThreshold2"},
        {0x70, "SensorSerialChanged", "SensorOverflow"},
        {0xF0, "SensorNew", "SensorShortCircuit"},
        {0xF2, "SensorFaulty", "SensorFaulty"},
        {0xF3, "SensorNotAnswering", "SensorNotAnswering"},
    };
    for (const Case& c : cases) {
        for (uint32_t model : {kModel64, kModel8}) {
            ControllerImage image(4, 0);
            image.modelKind = model;
            image.data.measurementRunning = 1;
            image.data.sensors[2].serial[0] = 'S';
            image.data.sensorStatus[2] = c.status;
            events.Clear();
            RaiseSensorState(events, image, 2);
            ASSERT_EQ(events.events.size(), 1u);
            EXPECT_EQ(events.events[0],
                      std::string(model == kModel64 ? c.model64 : c.model8) + "(4,2)")
                << "status " << static_cast<int>(c.status);

            // An empty slot, or any slot while measurement is stopped, is normal.
            image.data.measurementRunning = 0;
            events.Clear();
            RaiseSensorState(events, image, 2);
            EXPECT_EQ(events.events, std::vector<std::string>{"SensorNormal(4,2)"});
        }
    }
}

TEST_F(PollEngineTest, BusyAnswersRepeatTheStepAndOtherRefusalsTakeTheImageOffline) {
    LoadPlant(kSmallPlant);
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    plant.Find(1)->Faults().busyAnswers = 6;  // about one attempt's worth of refusals
    RunFor(15000);
    EXPECT_EQ(events.Count("Lost(1)"), 0);
    EXPECT_TRUE(Image(1).linkUp);

    plant.Find(1)->Faults().exceptions.push_back({reg::kSensorStatus, reg::kSensorStatus + 63, 2});
    ASSERT_TRUE(RunUntil("Lost(1)", 20000));
    EXPECT_FALSE(Image(1).imageReady);
}

ControllerJournalRecord EventAt(uint32_t time) {
    return ControllerJournalRecord{time, kJournalSettingChanged, 0, 1, time * 7};
}

// A ready controller that answers busy for ever on one block of registers keeps every other
// read: its sensor statuses are read every period (and its faulty sensor reported each
// time), its cycles end, and it is never dropped.
TEST_F(PollEngineTest, ARegisterBusyForEverHoldsBackNothingElse) {
    struct Case {
        const char* name;
        uint16_t first;
        uint16_t last;
    };
    const Case cases[] = {
        {"journal pointers", reg::kJournalPointers, reg::kJournalPointers + 5},
        {"built-in relays", reg::kBuiltInRelays, reg::kBuiltInRelays + 1},
        {"readings", reg::kSensorValues, reg::kSensorValues + 127},
        {"relay status", reg::kRelayStatus, reg::kRelayStatus + 127},
        {"event journal", reg::kEventJournal, reg::kEventJournal + 0x0FFF},
    };
    for (const Case& c : cases) {
        for (uint8_t code : {5, 6}) {
            SCOPED_TRACE(std::string(c.name) + " answering " + std::to_string(code));
            SimPlant casePlant{clock};
            RecordingEvents caseEvents;
            ControllersPollEngine caseEngine{clock,
                                             caseEvents,
                                             {},
                                             {.line =
                                                  [&](const ConnectionSettings&) {
                                                      return std::make_unique<InProcessConnector>(
                                                          casePlant, SimFraming::kRtu);
                                                  },
                                              .pollThread = false}};
            SimScenarioResult parsed = SimParseScenario(kSmallPlant);
            ASSERT_TRUE(parsed.ok);
            SimBuildPlant(casePlant, parsed.scenario);
            for (uint32_t i = 0; i < 300; ++i) {
                casePlant.Find(1)->State().events.Append(EventAt(i));
            }
            ConnectionSettings settings;
            settings.rate = 115200;  // four requests a step
            settings.connections.push_back({1, "", ""});
            ASSERT_TRUE(caseEngine.StartPolling(settings));
            PollStepper caseStepper{clock, casePlant, [&] { return caseEngine.PollStep(); }};
            ASSERT_TRUE(
                caseStepper.RunUntil([&] { return caseEvents.Count("Ready(1)") > 0; }, 60000));
            casePlant.Find(1)->Faults().exceptions.push_back({c.first, c.last, code});
            casePlant.Find(1)->State().sensors[1].script.condition = SimCondition::kFaulty;
            caseStepper.RunFor(10000);
            caseEvents.Clear();
            caseStepper.RunFor(60000);
            EXPECT_GE(caseEvents.Count("SensorFaulty(1,1)"), 11);  // every 5 s period
            EXPECT_EQ(caseEvents.Count("Lost(1)"), 0);
            EXPECT_TRUE(caseEngine.PolledImage(1)->imageReady);
            // Every cycle ends with its pointer read, answered or not, so recording goes on.
            EXPECT_GE(caseEvents.Count("PollCycleRead(1)"), 11);
        }
    }
}

// Controllers that do not answer are still probed, but a probe waits for the moment it
// delays the fewest alarm reads and probes take no more than a fixed share of the line: the
// healthy ones keep their alarm reads every period, over TCP even though a silent unit holds
// the line for the whole 5 s receive time-out.
class SilentControllersTest : public PollEngineTest, public testing::WithParamInterface<bool> {};

TEST_P(SilentControllersTest, DoNotStallTheOthers) {
    // The refresh period and the time a round of alarm reads takes, which a probe right after
    // the round pushes the next one back by.
    constexpr uint32_t kLongestRoundMs = 6000;
    const bool tcp = GetParam();
    LoadPlant(
        CompactPlant(6, "history=3000", "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0\n"));
    plant.Find(5)->Faults().silent = true;
    plant.Find(6)->Faults().silent = true;
    Attach(AddressesUpTo(6), tcp, 115200);
    line->SetTcpReceiveTimeout(5000);
    ASSERT_TRUE(RunUntil("Ready(4)", 120000));
    RunFor(5000);
    events.Clear();
    const size_t from = frames->frames.size();
    RunFor(60000);
    // The longest time between two reads of each healthy controller's sensor statuses.
    const auto alarmGaps = LongestGaps(*frames, from, reg::kSensorStatus, tcp);
    for (int address = 1; address <= 4; ++address) {
        ASSERT_GE(events.Count("SensorNormal(" + std::to_string(address) + ",0)"), 11) << address;
        EXPECT_LE(alarmGaps.at(static_cast<uint8_t>(address)), kLongestRoundMs) << address;
    }
    for (int address = 5; address <= 6; ++address) {
        const int probes = events.Count("NotAnswering(" + std::to_string(address) + ")");
        EXPECT_GE(probes, 1) << address;   // still asked
        EXPECT_LE(probes, 12) << address;  // at most every 5 s
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, SilentControllersTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& line) {
                             return line.param ? "Tcp" : "Rtu";
                         });

TEST_F(PollEngineTest, RequestsPerTickFollowTheLineSpeed) {
    const std::tuple<int, int, int> cases[] = {
        {0, 9600, 1},   {0, 19200, 1},  {0, 38400, 2}, {0, 57600, 1},
        {0, 115200, 4}, {1, 115200, 4}, {1, 38400, 2}, {1, 9600, 1},
    };
    for (const auto& [tcp, rate, expected] : cases) {
        ConnectionSettings settings;
        settings.tcp = tcp;
        settings.rate = rate;
        EXPECT_EQ(ControllersPollEngine::RequestsPerTickFor(settings), expected) << rate;
    }
}

TEST_F(PollEngineTest, StepsArePacedAndCarryUpToRequestsPerTick) {
    LoadPlant(kSmallPlant);
    Attach({1}, false, 115200);
    EXPECT_EQ(engine.PollStep(), 50u);  // the first probe is due once the tick has moved on
    EXPECT_TRUE(frames->frames.empty());
    clock.Advance(50);
    EXPECT_EQ(engine.PollStep(), 300u);  // probe, then firmware, text and clock in the same step
    EXPECT_EQ(frames->frames.size(), 4u);
    size_t sent = frames->frames.size();
    clock.Advance(120);
    EXPECT_EQ(engine.PollStep(), 180u);  // paced: the rest of the 300 ms
    EXPECT_EQ(frames->frames.size(), sent);
}

// Answers that are there at once cost no time: while the line has work (the load, then a
// journal backlog) each step starts exactly 300 ms after the previous one, its requests
// together, over RTU and over TCP alike.
class ExactPacingTest : public PollEngineTest, public testing::WithParamInterface<bool> {};

TEST_P(ExactPacingTest, StepsStartExactlyOnTheirPacing) {
    LoadPlant(kSmallPlant);
    for (uint32_t i = 0; i < 1000; ++i) {
        Sim(1).events.Append(EventAt(i));
    }
    Attach({1}, GetParam(), 115200);
    RunFor(30000);
    std::map<uint32_t, int> perTick;
    for (uint32_t tick : frames->ticks) {
        ++perTick[tick];
    }
    // The load and the backlog of 1000 events (67 batches) keep the line busy for 30 steps.
    ASSERT_GT(perTick.size(), 30u);
    auto step = perTick.begin();
    for (int n = 1; n < 30; ++n) {
        const auto [tick, requests] = *step;
        EXPECT_EQ(requests, 4) << tick;
        ++step;
        EXPECT_EQ(step->first - tick, 300u) << tick;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ExactPacingTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Tcp" : "Rtu"; });

// Every record present in the controller's event ring is in the image, read and equal.
void ExpectEventsMirrored(const ControllerImage& image, const SimControllerState& sim) {
    const auto& events = image.data.eventJournal;
    ASSERT_EQ(events.EntryCount(), sim.events.Capacity());
    for (uint32_t p = sim.events.Oldest(); p != sim.events.Next();
         p = (p + 1) % sim.events.Capacity()) {
        ASSERT_EQ(events.readFlags[p], 1u) << "place " << p;
        ASSERT_EQ(
            std::memcmp(&events.records[p], &sim.events.At(p), sizeof(ControllerJournalRecord)), 0)
            << "place " << p;
    }
}

// A journal backlog on every controller drains steadily, while every controller's alarm
// reads still come every refresh period.
TEST_F(PollEngineTest, JournalBacklogsDrainWhileAlarmReadsKeepTheirPeriod) {
    const std::vector<uint8_t> addresses = AddressesUpTo(8);
    LoadPlant(CompactPlant(8,
                           "history=6000 event-capacity=1024 threshold-capacity=2048"
                           " measurement-capacity=2048",
                           "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0\n"));
    Attach(addresses);
    ASSERT_TRUE(RunUntil("Ready(8)", 120000));
    RunFor(5000);
    events.Clear();
    const size_t from = frames->frames.size();
    RunFor(60000);
    size_t journalReads = 0;
    for (size_t i = from; i < frames->frames.size(); ++i) {
        const auto& f = frames->frames[i];
        const uint16_t address = static_cast<uint16_t>(f[2] << 8 | f[3]);
        journalReads += f[1] == 0x04 && address >= reg::kEventJournal ? 1 : 0;
    }
    const size_t requests = frames->frames.size() - from;
    EXPECT_GE(journalReads * 4, requests) << journalReads << " of " << requests;
    for (uint8_t address : addresses) {
        SCOPED_TRACE(static_cast<int>(address));
        // Sensor 0 is reported at every status read: once per 5 s period.
        EXPECT_GE(events.Count("SensorNormal(" + std::to_string(address) + ",0)"), 11);
        EXPECT_GE(events.Count("PollCycleRead(" + std::to_string(address) + ")"), 6);
    }
}

// The line's time follows the need. 32 compact controllers on one 115200 line carry more
// refresh work than the line can take every 5 s (5 requests each against about 12 a
// second): the alarm reads take what keeps their round under 12 s, the readings and built-in
// relays (every second cycle on such a line) what is left but the journals' floor, which is
// a tenth of the line while they have a backlog and a sliver for the pointers and the few
// new records of a mirrored plant: readings within 30 s with a backlog, 20 s without. 24
// controllers leave time over for readings within 15 s; 8 fit in the refresh period: alarm
// reads and readings every refresh. Every controller's journal pointers are still read.
struct ShareCase {
    const char* name;
    int controllers;
    bool backlog;
    uint32_t longestAlarmRoundMs;
    uint32_t longestReadingsMs;
};

class LineSharesTest : public PollEngineTest, public testing::WithParamInterface<ShareCase> {};

TEST_P(LineSharesTest, FollowTheNeed) {
    const ShareCase& c = GetParam();
    const std::vector<uint8_t> addresses = AddressesUpTo(c.controllers);
    LoadPlant(CompactPlant(c.controllers,
                           std::string(c.backlog ? "history=6200" : "history=0") +
                               " event-capacity=1024 threshold-capacity=2048"
                               " measurement-capacity=2048",
                           kSensorAndFan));
    Attach(addresses);
    ASSERT_TRUE(RunUntil("Ready(" + std::to_string(c.controllers) + ")", 300000));
    RunFor(20000);
    events.Clear();
    const size_t from = frames->frames.size();
    RunFor(180000);

    size_t batches = 0;
    size_t pointers = 0;
    std::map<uint8_t, int> pointerReads;
    for (size_t i = from; i < frames->frames.size(); ++i) {
        const auto& f = frames->frames[i];
        const int address = f[2] << 8 | f[3];
        batches += f[1] == 0x04 && address >= reg::kEventJournal ? 1 : 0;
        pointers += f[1] == 0x04 && address == reg::kJournalPointers ? 1 : 0;
        pointerReads[f[0]] += f[1] == 0x04 && address == reg::kJournalPointers ? 1 : 0;
    }
    const size_t requests = frames->frames.size() - from;
    if (c.backlog) {
        // The floor, give or take the page switches that go with the batches, and most of
        // it for the batches.
        EXPECT_GE((batches + pointers) * 12, requests) << batches << "+" << pointers;
        EXPECT_GE(batches * 15, requests) << batches << " of " << requests;
    } else {
        EXPECT_LE(batches * 20, requests);  // new records only
    }
    const auto alarmGaps = LongestGaps(*frames, from, reg::kSensorStatus);
    const auto readingGaps = LongestGaps(*frames, from, reg::kSensorValues);
    for (uint8_t address : addresses) {
        SCOPED_TRACE(static_cast<int>(address));
        EXPECT_LE(alarmGaps.at(address), c.longestAlarmRoundMs);
        EXPECT_LE(readingGaps.at(address), c.longestReadingsMs);
        EXPECT_GE(events.Count("PollCycleRead(" + std::to_string(address) + ")"), 4);
        EXPECT_GE(pointerReads[address], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, LineSharesTest,
                         testing::Values(ShareCase{"Full32Backlog", 32, true, 12000, 30000},
                                         ShareCase{"Full32Mirrored", 32, false, 12000, 20000},
                                         ShareCase{"Mirrored24", 24, false, 12000, 15000},
                                         ShareCase{"Eight", 8, true, 6000, 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether a request frame (RTU) reads from the 128-register block at `block` of `unit`.
bool ReadsBlock(const std::vector<uint8_t>& frame, uint8_t unit, uint16_t block) {
    const int address = frame[2] << 8 | frame[3];
    return frame[0] == unit && frame[1] == 0x04 && address >= block && address < block + 0x80;
}

// On a full line a round of readings takes far longer than a round of alarm reads, yet the
// number shown beside a new state is read right after the state: the status read that finds
// a sensor's new state is followed on the line by that controller's readings, then by its
// built-in relays (read only every second cycle on such a line).
TEST_F(PollEngineTest, AStateChangePullsItsReadingNext) {
    LoadPlant(CompactPlant(32,
                           "history=6200 event-capacity=1024 threshold-capacity=2048"
                           " measurement-capacity=2048",
                           kSensorAndFan));
    Attach(AddressesUpTo(32));
    ASSERT_TRUE(RunUntil("Ready(32)", 300000));
    RunFor(20000);
    constexpr uint8_t kUnit = 5;
    const float threshold = Sim(kUnit).sensors[0].record.threshold1;
    SimSensorScript normal;
    normal.base = 4;
    SimSensorScript over = normal;
    over.base = threshold * 1.5f + 1;
    SimSensorScript faulty = normal;
    faulty.condition = SimCondition::kFaulty;
    struct Change {
        const char* name;
        SimSensorScript script;
        std::string state;
        std::optional<bool> overThreshold;  // where the reading read next must lie
    };
    const Change changes[] = {
        {"threshold crossed", over, "SensorThreshold1(5,0)", true},
        {"threshold cleared", normal, "SensorNormal(5,0)", false},
        {"fault", faulty, "SensorFaulty(5,0)", std::nullopt},
        {"recovery", normal, "SensorNormal(5,0)", false},
    };
    const size_t from = frames->frames.size();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        RunFor(7000);  // a few rounds in the old state, so the change lands anywhere in one
        plant.Find(kUnit)->SetSensorScript(0, change.script);
        events.Clear();
        ASSERT_TRUE(RunUntil(change.state, 30000));
        size_t found = frames->frames.size();
        while (found > 0 && !ReadsBlock(frames->frames[--found], kUnit, reg::kSensorStatus)) {
        }
        ASSERT_TRUE(ReadsBlock(frames->frames[found], kUnit, reg::kSensorStatus));
        Tick();
        Tick();
        ASSERT_GT(frames->frames.size(), found + 2);
        EXPECT_TRUE(ReadsBlock(frames->frames[found + 1], kUnit, reg::kSensorValues))
            << testing::PrintToString(Wire(found, true));
        // and then the built-in relays the new state may have switched
        EXPECT_TRUE(ReadsBlock(frames->frames[found + 2], kUnit, reg::kBuiltInRelays))
            << testing::PrintToString(Wire(found, true));
        if (change.overThreshold) {
            EXPECT_EQ(Image(kUnit).data.sensorValue[0] > threshold, *change.overThreshold);
        }
    }
    // A pulled read comes on top of the cycle's own: the reading is not left a whole cycle
    // older at the end of the next one (the full line's bound with a backlog).
    RunFor(30000);
    EXPECT_LE(LongestGaps(*frames, from, reg::kSensorValues).at(kUnit), 30000u);
}

// Where alarm reads never leave the line, a probe of a controller that does not answer has
// no quiet moment to wait for: it still goes, within its share, and the healthy controllers'
// alarm rounds grow by no more than that share.
TEST_F(PollEngineTest, OnAFullLineSilentControllersAreStillProbed) {
    LoadPlant(CompactPlant(32, "history=6200", kSensorAndFan));
    plant.Find(31)->Faults().silent = true;
    plant.Find(32)->Faults().silent = true;
    Attach(AddressesUpTo(32));
    ASSERT_TRUE(stepper.RunUntil(
        [&] { return events.Count("Ready(1)") > 0 && events.Count("Ready(30)") > 0; }, 300000));
    RunFor(20000);
    events.Clear();
    const size_t from = frames->frames.size();
    RunFor(180000);

    const auto alarmGaps = LongestGaps(*frames, from, reg::kSensorStatus);
    for (int address = 1; address <= 30; ++address) {
        EXPECT_LE(alarmGaps.at(static_cast<uint8_t>(address)), 13000u) << address;
    }
    for (int address = 31; address <= 32; ++address) {
        EXPECT_GE(events.Count("NotAnswering(" + std::to_string(address) + ")"), 4) << address;
    }
}

TEST_F(PollEngineTest, JournalFollowsNewAndOverwrittenRecords) {
    LoadPlant(kSmallPlant);
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    RunFor(60000);
    // More than a ring's worth: the ring wraps and every old place is overwritten.
    for (uint32_t i = 0; i < 1100; ++i) {
        Sim(1).events.Append(EventAt(5000 + i));
    }
    events.Clear();
    RunFor(400000);
    EXPECT_GT(events.Count("DataRefreshed(1)"), 0);
    ExpectEventsMirrored(Image(1), Sim(1));
    // Sequence numbers keep growing through the ring, newest last.
    const auto& events = Image(1).data.eventJournal;
    uint32_t newest = (Sim(1).events.Next() + 1023) % 1024;
    uint32_t before = (newest + 1023) % 1024;
    EXPECT_EQ(events.sequenceNumbers[newest], events.sequenceNumbers[before] + 1);
}

TEST_F(PollEngineTest, PagedJournalSelectsThePageBeforeReading) {
    LoadPlant(R"(
controller address=1 model=8 firmware=0x10004 password=1234 event-capacity=8192
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
)");
    SimControllerState& sim = Sim(1);
    while (sim.events.Next() < 4105) {
        sim.events.Append(EventAt(sim.events.Next()));
    }
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    ASSERT_TRUE(RunUntil("EventJournalChanged(1)"));
    // The page write (function 16 at 0x4002, page 4096 little-endian) precedes the first
    // event read, which addresses the place within the page.
    const auto& sent = frames->frames;
    size_t pageWrite = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i][1] == 0x10 && sent[i][2] == 0x40 && sent[i][3] == 0x02) {
            pageWrite = i;
            break;
        }
    }
    ASSERT_GT(pageWrite, 0u);
    EXPECT_EQ(std::vector<uint8_t>(sent[pageWrite].begin() + 7, sent[pageWrite].begin() + 11),
              (std::vector<uint8_t>{0x00, 0x10, 0x00, 0x00}));
    const std::vector<uint8_t>& read = sent[pageWrite + 1];
    EXPECT_EQ(read[1], 0x04);
    EXPECT_EQ(read[2] << 8 | read[3], reg::kEventJournal + (4096 + 0 - 4096));
    EXPECT_EQ(read[4] << 8 | read[5], 9 * 8);  // places 4096..4104

    RunFor(600000);
    ExpectEventsMirrored(Image(1), sim);
}

TEST_F(PollEngineTest, ABusyLineStillCompletesEveryRefreshCycle) {
    // Twenty controllers at 9600 baud: one request per step, so a refresh cycle of all of
    // them takes far longer than the 5 s refresh period.
    const std::vector<uint8_t> addresses = AddressesUpTo(20);
    LoadPlant(
        CompactPlant(20, "history=200", "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0\n"));
    Attach(addresses, false, 9600);
    ASSERT_TRUE(RunUntil("Ready(20)", 900000));
    events.Clear();
    RunFor(1200000);
    for (uint8_t address : addresses) {
        SCOPED_TRACE(static_cast<int>(address));
        EXPECT_GE(events.Count("PollCycleRead(" + std::to_string(address) + ")"), 2);
        ExpectEventsMirrored(Image(address), Sim(address));
    }
}

TEST_F(PollEngineTest, KeepsPollingAcrossTheTickWrap) {
    clock.SetTick(0xFFFFFFFFu - 20000);
    LoadPlant(kSmallPlant);
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    plant.Find(1)->Faults().silent = true;
    ASSERT_TRUE(RunUntil("Lost(1)"));
    plant.Find(1)->Faults().silent = false;
    events.Clear();
    ASSERT_TRUE(RunUntil("Ready(1)", 60000));
    EXPECT_LT(clock.TickCount(), 0x80000000u);  // the tick has wrapped meanwhile
    RunFor(12000);
    EXPECT_GT(events.Count("PollCycleRead(1)"), 1);  // refreshes go on after the wrap
}

}  // namespace
}  // namespace tavrin::test
