/*
 * Runs the Engine against a simulated plant under a fake clock and checks what it holds and what
 * it posts. A test builds the plant from scenario text, may set faults, starts the Engine with a
 * list of connections, and then steps the poll by a fixed time or until a condition holds. Results
 * are read in two ways: from the Engine's own copy of controller data and from the notifications
 * collected by the poster. The collected messages are state shared between the steps of a test, so
 * older ones are taken out before the step whose messages matter.
 */
#include <cstring>
#include <functional>

#include "engine_fixture.h"

namespace tavrin::test {
namespace {

// Slots count from 0 but are not the numbers shown to the user: slot 63 appears as 65 in labels
// and alarms, while slots 0, 4 and 5 appear as 1, 5 and 6. Relay number 2 is reached by index 1.
// The tests rely on the password 1234 and on exactly three installed sensors.
const char* kPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=30
sensor slot=0  cas=630-08-0  name=CO-1  base=4 noise=0
sensor slot=1  cas=630-08-0  name=CO-2  base=4 noise=0
sensor slot=63 cas=630-08-0  name=CO-65 base=4 noise=0
relay number=1 name=Fan
relay number=2 name=Siren
)";

// All three fields must match in the same message; an empty list gives false.
bool Has(const std::vector<RecordingPoster::Message>& messages, uint32_t id, uintptr_t wParam,
         intptr_t lParam) {
    for (const auto& m : messages) {
        if (m.id == id && m.wParam == wParam && m.lParam == lParam) {
            return true;
        }
    }
    return false;
}

// 4035 comes right before every 4034.
void ExpectAlarmsChangedBeforeNewAlarm(const std::vector<RecordingPoster::Message>& messages) {
    // Only the direct neighbour counts, so two new-alarm messages in a row fail even if a change
    // message came before the first. A list with no new alarm passes.
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].id == NOTIFY_NEW_ALARM) {
            // With i at 0 the index i - 1 would wrap around to a huge value. A failed ASSERT
            // leaves only this helper, and the calling test goes on.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(messages[i - 1].id, NOTIFY_ALARMS_CHANGED);
        }
    }
}

// The controller is silent before Start, so no connection has ever existed and the alarm is
// "cannot connect", not "connection lost". The alarm must go by itself once the controller
// answers.
TEST_F(EngineTest, ANeverAnsweringControllerHasOneAlarmUntilItConnects) {
    LoadPlant(kPlant);
    plant.Find(1)->Faults().silent = true;
    // The second field is the name and the third the password. With an empty name the Engine falls
    // back to "ID(1)", which also appears in the alarm text.
    Start({{1, "", "", 0, 502}});
    EXPECT_EQ(engine.GetControllerName(1), "ID(1)");
    RunFor(20000);
    std::vector<AlarmMessage> alarms = AlarmsOf(1);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].type, kAlarmCannotConnect);
    EXPECT_EQ(alarms[0].text, "Не удается установить соединение с контроллером 'ID(1)'");
    auto messages = TakeMessages();
    int newAlarms = 0;
    for (const auto& m : messages) {
        newAlarms += m.id == NOTIFY_NEW_ALARM ? 1 : 0;
    }
    EXPECT_EQ(newAlarms, 1);  // repeated failures add nothing
    ExpectAlarmsChangedBeforeNewAlarm(messages);

    plant.Find(1)->Faults().silent = false;
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    EXPECT_TRUE(AlarmsOf(1).empty());
    // For a state message wParam is 1 for ready and 0 for not ready, and lParam is the controller
    // address.
    EXPECT_TRUE(Has(TakeMessages(), NOTIFY_CONTROLLER_STATE, 1, 1));
}

// Moves one sensor from normal past threshold 1 and then past threshold 2. The second alarm has to
// replace the first, not join it.
TEST_F(EngineTest, AThresholdGoingUpLeavesOneAlarmForTheSensor) {
    LoadPlant(kPlant);
    Start({{1, "Котельная", "", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    // Lets the start settle, so that the messages dropped next are those of connecting and the
    // later order check covers only the threshold alarms.
    RunFor(6000);
    TakeMessages();

    SimControllerState& sim = plant.Find(1)->State();
    SensorRecord& record = sim.sensors[63].record;
    // This is a copy, so a changed base has no effect on the simulated sensor until
    // SetSensorScript hands it back.
    SimSensorScript script = sim.sensors[63].script;
    script.base = (record.threshold1 + record.threshold2) / 2;  // above threshold 1 only
    plant.Find(1)->SetSensorScript(63, script);
    ASSERT_TRUE(RunUntil(
        [&] { return AlarmsOf(1).size() == 1 && AlarmsOf(1)[0].type == kAlarmThreshold1; }, 30000));
    EXPECT_EQ(AlarmsOf(1)[0].text,
              "Контроллер 'Котельная', на датчике 65 'CO-65' превышен порог 1");
    // The alarm carries the displayed number 65, not slot 63.
    EXPECT_EQ(AlarmsOf(1)[0].device, 65);

    script.base = record.threshold2 * 1.5f;
    plant.Find(1)->SetSensorScript(63, script);
    // The number of alarms is left out of this condition on purpose. It is checked after a further
    // 11000 of running, so a threshold 1 alarm that lingers or comes back is caught there.
    ASSERT_TRUE(RunUntil(
        [&] { return !AlarmsOf(1).empty() && AlarmsOf(1)[0].type == kAlarmThreshold2; }, 30000));
    RunFor(11000);
    std::vector<AlarmMessage> alarms = AlarmsOf(1);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].type, kAlarmThreshold2);
    ExpectAlarmsChangedBeforeNewAlarm(TakeMessages());
}

// One sensor fault and one relay fault give two alarms. When the controller falls silent, both
// must give way to a single connection alarm, since a list of size 1 leaves no room for either.
TEST_F(EngineTest, ConnectionLossReplacesDeviceAlarmsWithOne) {
    LoadPlant(kPlant);
    plant.Find(1)->SetSensorCondition(0, SimCondition::kFaulty);
    plant.Find(1)->SetRelayCondition(1, SimCondition::kNotAnswering);
    Start({{1, "", "", 0, 502}});
    ASSERT_TRUE(RunUntil(
        [&] { return engine.Snapshot(1).IsControllerReady() && AlarmsOf(1).size() == 2; }));
    TakeMessages();

    // Silence starts only after the controller was ready, which is what makes this a lost
    // connection.
    plant.Find(1)->Faults().silent = true;
    ASSERT_TRUE(RunUntil([&] { return !engine.Snapshot(1).IsControllerReady(); }, 60000));
    std::vector<AlarmMessage> alarms = AlarmsOf(1);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].type, kAlarmConnectionLost);
    EXPECT_TRUE(Has(TakeMessages(), NOTIFY_CONTROLLER_STATE, 0, 1));
    // The last received values stay readable.
    SensorRecord record;
    EXPECT_TRUE(engine.Snapshot(1).GetSensorRecord(0, record));
    // Only the first four characters are compared, so the check does not depend on how the rest of
    // the name field is filled.
    EXPECT_EQ(std::string(record.name, 4), "CO-1");
}

// The faults set on the sensor and the relay are not repaired, so the alarms can only go because
// the measurement stopped.
TEST_F(EngineTest, StoppedMeasurementClearsSensorAndRelayAlarms) {
    LoadPlant(kPlant);
    plant.Find(1)->SetSensorCondition(1, SimCondition::kNotAnswering);
    plant.Find(1)->SetRelayCondition(0, SimCondition::kFaulty);
    Start({{1, "", "", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return AlarmsOf(1).size() == 2; }));
    { plant.Find(1)->State().running = false; }
    ASSERT_TRUE(RunUntil([&] { return AlarmsOf(1).empty(); }, 20000));
    EXPECT_FALSE(engine.Snapshot(1).IsMeasurementRunning());
}

// Address 2 has no controller in the plant: password state belongs to the configured connection
// and needs no answer from a device. No RunFor follows the clock moves, so expiry must show in the
// next snapshot without a poll step.
TEST_F(EngineTest, PasswordsFromSettingsNeverExpireTypedOnesDo) {
    LoadPlant(kPlant);
    Start({{1, "", "1234", 0, 502}, {2, "", "", 0, 502}});
    EXPECT_FALSE(engine.Snapshot(1).passwordRequired);
    EXPECT_TRUE(engine.Snapshot(2).passwordRequired);
    EXPECT_FALSE(engine.Snapshot(77).passwordRequired);  // not configured
    clock.Advance(10'000'000);
    EXPECT_FALSE(engine.Snapshot(1).passwordRequired);

    engine.SetEnteredPassword(2, "пароль");
    EXPECT_TRUE(engine.Snapshot(2).passwordEntered);
    EXPECT_FALSE(engine.Snapshot(2).passwordRequired);
    PasswordBytes bytes;
    ASSERT_TRUE(engine.GetPassword(2, bytes));
    // Six Cyrillic letters take 12 bytes in UTF-8 but 6 in Windows-1251, so a password left
    // unconverted would fail here.
    EXPECT_EQ(std::string(bytes.data(), 6), "\xEF\xE0\xF0\xEE\xEB\xFC");  // sent as Windows-1251
    // The age counts from entry, so the earlier 10,000,000 does not matter. At 900,000 the
    // password is still held, and at 901,000 it has expired.
    clock.Advance(900'000);
    EXPECT_FALSE(engine.Snapshot(2).passwordRequired);
    clock.Advance(1'000);
    EXPECT_TRUE(engine.Snapshot(2).passwordRequired);
}

// A wrong password does not prevent connecting, because it is first tested by a command that needs
// it. After a refusal, or after a successful change, the Engine must forget the password and ask
// again.
TEST_F(EngineTest, ARefusedPasswordAndAChangedOneAreErased) {
    LoadPlant(kPlant);
    Start({{1, "", "9999", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    PasswordBytes password;
    ASSERT_TRUE(engine.GetPassword(1, password));
    // A true result means only that the request was taken. The refusal arrives later, while the
    // poll runs.
    ASSERT_TRUE(engine.Poll().RequestResetRelays(1, password));
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).passwordRequired; }, 20000));
    EXPECT_TRUE(Has(TakeMessages(), NOTIFY_INVALID_PASSWORD, 0, 1));

    engine.SetEnteredPassword(1, "1234");
    ASSERT_TRUE(engine.GetPassword(1, password));
    // The new password equals the old one, so the stored value would still work; it must be erased
    // all the same. The array has no terminating zero, so sizeof gives exactly 4.
    const uint8_t same[] = {'1', '2', '3', '4'};
    ASSERT_TRUE(engine.Poll().RequestSetNetworkPassword(1, same, sizeof same, password));
    // Messages() is read without taking anything out, because the condition is evaluated again and
    // again until the message appears.
    ASSERT_TRUE(
        RunUntil([&] { return Has(poster.Messages(), NOTIFY_OPERATION_DONE, 1, 1); }, 20000));
    EXPECT_TRUE(engine.Snapshot(1).passwordRequired);
    EXPECT_FALSE(engine.GetPassword(1, password));
}

// Set and Remove return whether something changed, which is why repeating the same call gives
// false. With 40 under key 3 and 10 under key 5 the minimum is 10; removing key 5 brings it back
// to 40. A value of 101 is outside the percent range and leaves nothing to report.
TEST_F(EngineTest, ProgressMapsReportTheLeastAndEmptyAsMinusOne) {
    ProgressMap map;
    EXPECT_EQ(map.Minimum(), -1);
    EXPECT_TRUE(map.Set(3, 40));
    EXPECT_FALSE(map.Set(3, 40));
    EXPECT_TRUE(map.Set(5, 10));
    EXPECT_EQ(map.Minimum(), 10);
    EXPECT_TRUE(map.Remove(5));
    EXPECT_FALSE(map.Remove(5));
    EXPECT_EQ(map.Minimum(), 40);
    EXPECT_TRUE(map.Set(3, 101));
    EXPECT_EQ(map.Minimum(), -1);

    LoadPlant(kPlant);
    Start({{1, "", "", 0, 502}});
    // Start alone reports no progress; it appears only once the poll has run.
    EXPECT_EQ(engine.GetConnectingProgress(), -1);
    Tick();
    RunFor(1000);
    int connecting = engine.GetConnectingProgress();
    EXPECT_GE(connecting, 0);
    EXPECT_LE(connecting, 100);
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    EXPECT_EQ(engine.GetConnectingProgress(), -1);  // gone once connected
    RunFor(60000);
    EXPECT_EQ(engine.GetJournalReadingProgress(), -1);  // gone at 100 %
    engine.Stop();
    auto messages = TakeMessages();
    // The sizes are unsigned, so the subtractions below would wrap around on a shorter list.
    ASSERT_GE(messages.size(), 3u);
    // Stop ends with these three messages in this order, so listeners are told that alarms and
    // both progress values have changed.
    EXPECT_EQ(messages[messages.size() - 3].id, NOTIFY_ALARMS_CHANGED);
    EXPECT_EQ(messages[messages.size() - 2].id, NOTIFY_CONNECTING);
    EXPECT_EQ(messages[messages.size() - 1].id, NOTIFY_JOURNAL_READING);
}

TEST_F(EngineTest, AccessorsCopyTheImageAndJournals) {
    LoadPlant(kPlant);
    EXPECT_FALSE(engine.Snapshot(1).IsControllerReady());  // before Start: nothing
    Start({{1, "", "", 0, 502}});
    std::vector<uint8_t> addresses;
    engine.GetControllerAddresses(addresses);
    EXPECT_EQ(addresses, std::vector<uint8_t>{1});
    std::string version;
    EXPECT_FALSE(engine.Snapshot(1).GetControllerVersion(version));  // never received
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    // Being ready does not mean that all tables and journals have been read, so the poll gets more
    // time before the copies are compared with the simulator.
    RunFor(30000);

    EXPECT_TRUE(engine.Snapshot(1).GetControllerVersion(version));
    // This is the capacity of the model, not the number of sensors installed, which is three.
    EXPECT_EQ(engine.Snapshot(1).GetSensorCount(), 64);
    EXPECT_EQ(engine.Snapshot(1).GetBuiltInRelayCount(), 16);
    EXPECT_FALSE(engine.Snapshot(1).IsCompactModel());
    EXPECT_TRUE(engine.Snapshot(1).HasMeasurementJournal());
    EXPECT_TRUE(engine.Snapshot(1).IsSensorInstalled(63));
    EXPECT_FALSE(engine.Snapshot(1).IsSensorInstalled(5));
    // Slot 64 is one past the last valid slot and must give false instead of reading beyond the
    // table.
    EXPECT_FALSE(engine.Snapshot(1).IsSensorInstalled(64));
    EXPECT_TRUE(engine.Snapshot(1).HasSensors());
    EXPECT_TRUE(engine.Snapshot(1).HasRelays());
    EXPECT_TRUE(engine.Snapshot(1).IsRelayInstalled(1));
    EXPECT_EQ(engine.FormatSensorLabel(1, 63), "65 'CO-65'");
    EXPECT_EQ(engine.FormatRelayLabel(1, 1), "002 'Siren'");

    std::vector<ControllerJournalRecord> records;
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(engine.GetEventJournal(1, records, numbers));
    const SimControllerState& sim = plant.Find(1)->State();
    ASSERT_EQ(records.size(), sim.events.Count());
    // Starting at 1 keeps i - 1 valid. Record numbers must rise by exactly one, so a gap or a
    // duplicate fails.
    for (size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    }
    // The journal is ordered from oldest to newest, and its last record must equal the simulator's
    // byte for byte. No poll step runs between fetching the copy and comparing it.
    EXPECT_EQ(std::memcmp(&records.back(), &sim.events.Newest(), sizeof records.back()), 0);
    // For an address that is not configured the call fails and also empties the vectors, so
    // records from the previous call cannot be mistaken for its result.
    EXPECT_FALSE(engine.GetEventJournal(9, records, numbers));
    EXPECT_TRUE(records.empty());
}

TEST_F(EngineTest, DiagnosticsFlagsConfigurationErrors) {
    // A has neither threshold. B lacks threshold 2 but assigns relay 2 to it; relay 12 exists, so
    // it is not reported missing. C is correct, and its relay1=i3 needs no relay line. D names
    // fault relay 7, which is not in the plant.
    LoadPlant(R"(
controller address=1 model=64 firmware=0x10003 password=1234
sensor slot=4 cas=630-08-0 name=A base=1 noise=0 t1=-1 t2=-1
sensor slot=5 cas=630-08-0 name=B base=1 noise=0 t1=5 t2=-1 relay1=1 relay2=12
sensor slot=6 cas=630-08-0 name=C base=1 noise=0 t1=5 t2=9 relay1=i3 relay2=1
sensor slot=0 cas=630-08-0 name=D base=1 noise=0 t1=5 t2=9 relay1=1 relay2=1 fault-relay=7
relay number=1 name=Fan
relay number=12 name=Pump
)");
    Start({{1, "", "", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    std::vector<DiagnosticsError> errors;
    ASSERT_TRUE(engine.DiagnoseNetwork(1, errors));
    // Each entry holds the slot, the displayed number and the combined flags. The list is ordered
    // by slot: D, in slot 0, comes first although the scenario names it last.
    EXPECT_EQ(errors, (std::vector<DiagnosticsError>{
                          {0, 1, kDiagAlarmRelayMissing},
                          {4, 5, kDiagThreshold1NotSet | kDiagThreshold2NotSet},
                          {5, 6, kDiagThreshold2NotSet | kDiagRelay2NoThreshold},
                      }));
    EXPECT_FALSE(engine.DiagnoseNetwork(9, errors));
}

// Byte b, bit n of the bitmap stands for address b * 8 + n, so byte 30 with bit 7 is 30 * 8 + 7 =
// 247. Only 1 to 247 are kept; 0 and 248 fall away.
TEST_F(EngineTest, FoundDeviceListsIgnoreAddressesOutsideTheBus) {
    LoadPlant(kPlant);
    Start({{1, "", "1234", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    DeviceBitmap bitmap{};
    bitmap[0] = 0x03;                           // 0 and 1
    bitmap[30] = 0x80;                          // 247
    bitmap[31] = 0x01;                          // 248
    engine.Events().OnDevicesSearched(1, true, bitmap);  // as a finished search raises it
    std::vector<uint8_t> found;
    ASSERT_TRUE(engine.GetFoundDevices(1, true, found));
    EXPECT_EQ(found, (std::vector<uint8_t>{1, 247}));
    // Nothing was searched for the other kind of device. The call still succeeds, and it must
    // clear the vector, which holds 1 and 247 from the call before.
    EXPECT_TRUE(engine.GetFoundDevices(1, false, found));
    EXPECT_TRUE(found.empty());
    // An empty list leaves nothing to read, so the request is refused.
    EXPECT_FALSE(engine.RequestReadFoundDevices(1, true, std::vector<uint8_t>{}));

    engine.SetInsertedDevices(1, {5}, {});
    EXPECT_TRUE(engine.HasInsertedSensors(1));
    EXPECT_FALSE(engine.HasInsertedRelays(1));
    engine.ClearInsertedDevices(1);
    EXPECT_FALSE(engine.HasInsertedSensors(1));
}

}  // namespace
}  // namespace tavrin::test

namespace tavrin::test {
namespace {

TEST_F(EngineTest, RecordsTheFourKindsOfFilesPerConnection) {
    // The std::string is needed because two character pointers cannot be added.
    LoadPlant(std::string(kPlant) + R"(
controller address=3 model=64 firmware=0x10001 password=1234 history=10
sensor slot=0 cas=630-08-0 name=Old base=4 noise=0
)");
    Start({{1, "", "", 0, 502}, {3, "", "", 0, 502}}, true);
    ASSERT_TRUE(RunUntil([&] {
        return engine.Snapshot(1).IsControllerReady() && engine.Snapshot(3).IsControllerReady();
    }));
    RunFor(120000);

    ASSERT_EQ(FilesStartingWith(dir.Path(), "measurements-001-").size(), 1u);
    ASSERT_EQ(FilesStartingWith(dir.Path(), "journal-001-").size(), 1u);
    ASSERT_EQ(FilesStartingWith(dir.Path(), "tjournal-001-").size(), 1u);
    ASSERT_EQ(FilesStartingWith(dir.Path(), "mejournal-001-").size(), 1u);
    EXPECT_TRUE(FilesStartingWith(dir.Path(), "mejournal-003-").empty());  // old firmware

    // Three sensors per refresh cycle, every row as wide as the header.
    std::vector<std::string> rows = CsvLines(FilesStartingWith(dir.Path(), "measurements-001-")[0]);
    // One header and more than 30 rows: with three sensors per cycle, more than ten cycles were
    // recorded.
    ASSERT_GT(rows.size(), 1u + 3 * 10);
    // Counts separators, not cells, which is enough for comparing the width of two rows.
    const auto cells = [](const std::string& line) {
        return std::count(line.begin(), line.end(), ';');
    };
    for (const std::string& row : rows) {
        EXPECT_EQ(cells(row), cells(rows[0])) << row;
    }
    // A remainder would mean that a cycle was written only in part or that a sensor was left out.
    EXPECT_EQ((rows.size() - 1) % 3, 0u);
    std::vector<std::string> events = CsvLines(FilesStartingWith(dir.Path(), "journal-001-")[0]);
    EXPECT_GE(events.size(), plant.Find(1)->State().events.Count());
}

// A station given its directory (tavrin-stationd --station-dir) records there when the
// settings name no directory, as the desktop records beside its settings.
TEST(EngineRecording, RecordsInTheGivenStationDirectoryWhenTheSettingsNameNone) {
    // Built without the fixture, because the directory must reach the Engine through its
    // constructor while the settings leave it unset. The clock, plant and poster are declared
    // before the Engine that is given them, so they are destroyed after it.
    TempDir stationDir;
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    SimScenarioResult parsed = SimParseScenario(kPlant);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    SimBuildPlant(plant, parsed.scenario);
    RecordingPoster poster;
    SteppedEngine engine{poster, clock, plant, stationDir.Path()};
    PollStepper stepper{clock, plant, [&] { return engine.Poll().PollStep(); }};
    Settings settings;
    settings.connections = {{1, "", "", 0, 502}};
    settings.comPort = 1;
    settings.recordMeasurements = 1;
    ASSERT_TRUE(engine.Start(settings));
    ASSERT_TRUE(stepper.RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }, 300000));
    stepper.RunFor(10000);
    EXPECT_EQ(FilesStartingWith(stationDir.Path(), "measurements-001-").size(), 1u);
}

// Clearing the controller's journal numbers its records afresh from 0; the rows already in
// the file stay and the records after the clear follow them.
TEST_F(EngineTest, AClearedJournalKeepsItsRowsAndAppendsTheNewOnes) {
    LoadPlant(kPlant);
    Start({{1, "", "1234", 0, 502}}, true);
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    RunFor(60000);
    // at(0) throws when no file was written and so fails the test, where [0] would be undefined.
    const std::filesystem::path file = FilesStartingWith(dir.Path(), "journal-001-").at(0);
    const std::vector<std::string> before = CsvLines(file);
    ASSERT_GT(before.size(), 30u);

    // Old messages are dropped so that the completion awaited below can only belong to the clear
    // request.
    TakeMessages();
    ASSERT_TRUE(engine.Poll().RequestClearJournals(
        1, true, false, false, ControllerModbusMaster::MakePasswordBytes("1234")));
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& m : poster.Messages()) {
            if (m.id == NOTIFY_OPERATION_DONE) {
                return true;
            }
        }
        return false;
    }));
    // The clear is done, but its new journal records still have to be read and written to the
    // file.
    RunFor(60000);

    const std::vector<std::string> after = CsvLines(file);
    // Besides showing that rows were added, this keeps the three-iterator std::equal below from
    // running past the end of the new rows.
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "rows lost";
    std::vector<ControllerJournalRecord> records;
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(engine.GetEventJournal(1, records, numbers));
    // After the clear the Engine's journal holds only new records. With 31 rows before and 2 new
    // records the file must have 33; more would mean duplicates, fewer a loss.
    EXPECT_EQ(after.size(), before.size() + records.size());
}

// A window that reacts to a notification reads the Engine at once: what it announces must
// already be in the Engine's copy.
TEST_F(EngineTest, NotificationsComeAfterTheCopyTheyAnnounce) {
    LoadPlant(kPlant);
    bool readyAtPost = false;
    size_t recordsAtLastPost = 0;
    // Runs while the message is being posted, so it sees the Engine exactly as a listener reacting
    // at once would.
    poster.onPost = [&](const RecordingPoster::Message& m) {
        if (m.id == NOTIFY_CONTROLLER_STATE && m.wParam == 1) {
            readyAtPost = engine.Snapshot(1).IsControllerReady();
        }
        if (m.id == NOTIFY_EVENT_JOURNAL) {
            std::vector<ControllerJournalRecord> records;
            std::vector<uint32_t> numbers;
            engine.GetEventJournal(1, records, numbers);
            // Overwritten on each journal message, so the value left is the one seen at the last
            // post. If that post came before its copy, it would fall short of the final count.
            recordsAtLastPost = records.size();
        }
    };
    Start({{1, "", "", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    RunFor(60000);
    // The callback refers to local variables of this test, while the poster belongs to the fixture
    // and can still be used after they are gone.
    poster.onPost = nullptr;

    EXPECT_TRUE(readyAtPost);
    std::vector<ControllerJournalRecord> records;
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(engine.GetEventJournal(1, records, numbers));
    ASSERT_EQ(records.size(), plant.Find(1)->State().events.Count());
    EXPECT_EQ(recordsAtLastPost, records.size());
}

// Every notification about a controller carries that controller's address in lParam,
// whichever way it was raised. The address is not 1, so neither a constant nor a default
// passes for it. (4053 is posted by the exploration dialog, not by the Engine.)
TEST_F(EngineTest, ControllerNotificationsCarryTheControllerAddress) {
    constexpr uint8_t kAddress = 37;
    // Marks a case whose wParam varies, such as a progress value, so it is not compared.
    constexpr intptr_t kAnyWParam = -1;
    LoadPlant(R"(
controller address=37 model=64 firmware=0x10003 password=1234 history=30
timing command-ms=600 search-ms=3000
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
relay number=1 name=Fan
)");
    const PasswordBytes password = ControllerModbusMaster::MakePasswordBytes("1234");
    // The messages about one controller, each checked for the address; how many had `id`.
    const auto countAddressed = [&](uint32_t id) {
        int count = 0;
        for (const auto& m : TakeMessages()) {
            // Relies on the ids of controller notifications forming one unbroken range. Alarm
            // messages and others outside it carry different parameters.
            if (m.id < NOTIFY_CONTROLLER_STATE || m.id > NOTIFY_MEASUREMENT_JOURNAL) {
                continue;  // not about one controller
            }
            EXPECT_EQ(m.lParam, intptr_t{kAddress}) << "notification " << m.id;
            EXPECT_LE(m.wParam, 100u) << "notification " << m.id;
            count += m.id == id ? 1 : 0;
        }
        return count;
    };

    Start({{kAddress, "", "1234", 0, 502}});
    ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(kAddress).IsControllerReady(); }));
    RunFor(60000);  // the tables and journals read once
    EXPECT_GT(countAddressed(NOTIFY_CONTROLLER_STATE), 0);

    // Looks without taking messages out, unlike countAddressed, so it can serve as a RunUntil
    // condition.
    const auto posted = [&](uint32_t id) {
        for (const auto& m : poster.Messages()) {
            if (m.id == id) {
                return true;
            }
        }
        return false;
    };
    // The write cases send these records back as they were read, which gives them valid content
    // without building any by hand.
    SensorRecord sensor{};
    ASSERT_TRUE(engine.Snapshot(kAddress).GetSensorRecord(0, sensor));
    RelayRecord relay{};
    ASSERT_TRUE(engine.Snapshot(kAddress).GetRelayRecord(0, relay));

    struct Case {
        uint32_t id;
        intptr_t wParam;
        const char* what;
        std::function<void()> trigger;  // the poll runs afterwards until the id is posted
    };
    // A failed ASSERT inside a trigger leaves only that lambda; the loop below carries on with the
    // case and then fails or times out there.
    const Case cases[] = {
        {NOTIFY_CONTROLLER_DATA, 0, "a poll cycle ends", [] {}},
        {NOTIFY_EVENT_JOURNAL, 0, "the event journal is cleared",
         [&] {
             ASSERT_TRUE(
                 engine.Poll().RequestClearJournals(kAddress, true, false, false, password));
         }},
        {NOTIFY_SENSOR_TABLE, 0, "a sensor record is written",
         [&] {
             ASSERT_TRUE(engine.Poll().RequestWriteSensorRecord(kAddress, 0, sensor, password));
         }},
        {NOTIFY_RELAY_TABLE, 0, "a relay record is written",
         [&] { ASSERT_TRUE(engine.Poll().RequestWriteRelayRecord(kAddress, 0, relay, password)); }},
        {NOTIFY_OPERATION_DONE, 1, "the clock is set",
         [&] { ASSERT_TRUE(engine.Poll().RequestSetClock(kAddress, clock.Now(), password)); }},
        {NOTIFY_OPERATION_PROGRESS, kAnyWParam, "a search runs",
         [&] { ASSERT_TRUE(engine.Poll().RequestSearchDevices(kAddress, true, password)); }},
        {NOTIFY_OPERATION_CANCELLED, 0, "a search is cancelled",
         [&] {
             ASSERT_TRUE(engine.Poll().RequestSearchDevices(kAddress, true, password));
             // Progress shows that the search is really running. Cancelling sooner might catch it
             // before it had begun.
             ASSERT_TRUE(RunUntil([&] { return posted(NOTIFY_OPERATION_PROGRESS); }, 60000));
             ASSERT_TRUE(engine.Poll().CancelSearchDevices(kAddress));
         }},
        {NOTIFY_THRESHOLD_JOURNAL, 0, "the threshold journal is cleared",
         [&] {
             ASSERT_TRUE(
                 engine.Poll().RequestClearJournals(kAddress, false, true, false, password));
         }},
        {NOTIFY_MEASUREMENT_JOURNAL, 0, "the measurement journal is cleared",
         [&] {
             ASSERT_TRUE(
                 engine.Poll().RequestClearJournals(kAddress, false, false, true, password));
         }},
        {NOTIFY_INVALID_PASSWORD, 0, "the controller refuses the password",
         [&] {
             ASSERT_TRUE(engine.Poll().RequestResetRelays(
                 kAddress, ControllerModbusMaster::MakePasswordBytes("9999")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TakeMessages();
        c.trigger();
        ASSERT_TRUE(RunUntil([&] { return posted(c.id); }, 60000));
        // An operation ends (done, or dropped on a refused password) before the next case.
        ASSERT_TRUE(RunUntil(
            [&] {
                // The end of a poll cycle starts no operation, so there is no completion to wait
                // for. A cancelled search must still report done as well, or its case would time
                // out here.
                return c.id == NOTIFY_CONTROLLER_DATA || posted(NOTIFY_OPERATION_DONE) ||
                       posted(NOTIFY_INVALID_PASSWORD);
            },
            60000));
        for (const auto& m : poster.Messages()) {
            if (m.id == c.id && c.wParam != kAnyWParam) {
                EXPECT_EQ(m.wParam, static_cast<uintptr_t>(c.wParam));
            }
        }
        // Comes last because it takes the messages out, and the loop above still needs them.
        EXPECT_GT(countAddressed(c.id), 0);
    }
}

}  // namespace
}  // namespace tavrin::test
