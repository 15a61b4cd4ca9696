// The Engine's CSV recording over lost links, on the simulated plant.
#include <map>
#include <set>

#include "engine_fixture.h"
#include "history/history_reader.h"
#include "platform/cp1251.h"
#include "recording/csv_format.h"
#include "recording/csv_rows.h"
#include "recording/journal_event_text.h"
#include "station/station_model.h"

namespace tavrin::test {
namespace {

// Records come into every journal while the link is down: sensor 02 crosses its thresholds,
// sensor 03 turns faulty now and then, and a measurement record is kept every minute.
const char* kJournalPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=30
timing journal-period=60
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
sensor slot=1 cas=630-08-0 name=CO-2 base=4 noise=0 excursion=100/20/150
sensor slot=2 cas=630-08-0 name=CO-3 base=4 noise=0 fault=110/30/faulty
relay number=1 name=Fan
)";

// Another controller at the same address, with a longer journal of its own.
const char* kOtherController = R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=80 seed=7
sensor slot=0 cas=630-08-0 name=NEW-1 base=4 noise=0
)";

// A recording file's rows as text.
std::vector<std::string> Rows(const std::filesystem::path& path) {
    std::vector<std::string> rows = CsvLines(path);
    for (std::string& row : rows) {
        row = Cp1251ToUtf8(row);
    }
    return rows;
}

// What each journal file of a controller must hold: its header, then one row per record of
// the controller's journal as the Engine has read it, in ring order.
struct JournalKindCase {
    const char* prefix;
    std::vector<std::string> (*rows)(const ControllerSnapshot& snapshot);
};

std::vector<std::string> EventRows(const ControllerData& image,
                                   const std::vector<ControllerJournalRecord>& records) {
    std::vector<std::string> rows{EventJournalHeader()};
    for (const ControllerJournalRecord& record : records) {
        std::string time;
        std::string text;
        if (FormatJournalEvent(image, record, time, text)) {
            rows.push_back(time + ";" + text);
        }
    }
    return rows;
}

const JournalKindCase kJournalKinds[] = {
    {"journal-001-",
     [](const ControllerSnapshot& s) {
         std::vector<ControllerJournalRecord> records;
         std::vector<uint32_t> numbers;
         s.GetEventJournal(records, numbers);
         return EventRows(s.data, records);
     }},
    {"tjournal-001-",
     [](const ControllerSnapshot& s) {
         std::vector<ControllerJournalRecord> records;
         std::vector<uint32_t> numbers;
         s.GetThresholdJournal(records, numbers);
         return EventRows(s.data, records);
     }},
    {"mejournal-001-",
     [](const ControllerSnapshot& s) {
         std::vector<ControllerMeJournalRecord> records;
         std::vector<uint32_t> numbers;
         s.GetMeasurementJournal(records, numbers);
         std::vector<std::string> rows{MeJournalHeader()};
         for (const ControllerMeJournalRecord& record : records) {
             rows.push_back(MeJournalRow(s.data, record));
         }
         return rows;
     }},
};

class RecordingOverLostLinksTest : public EngineTest {
protected:
    void Connect() {
        LoadPlant(kJournalPlant);
        Start({{1, "", "1234", 0, 502}}, true);
        ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
        RunFor(60000);  // the journals are read whole
    }

    // The link is lost for a while; `meanwhile` runs on the plant while it is down.
    void LoseTheLink(const std::function<void()>& meanwhile = {}) {
        plant.Find(1)->Faults().silent = true;
        ASSERT_TRUE(RunUntil([&] { return !engine.Snapshot(1).IsControllerReady(); }, 60000));
        RunFor(150000);
        if (meanwhile) {
            meanwhile();
        }
        plant.Find(1)->Faults().silent = false;
        ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
        RunFor(90000);
    }

    std::map<std::string, std::vector<std::string>> JournalFilesNow() {
        std::map<std::string, std::vector<std::string>> rows;
        for (const JournalKindCase& kind : kJournalKinds) {
            const auto files = FilesStartingWith(dir.Path(), kind.prefix);
            EXPECT_EQ(files.size(), 1u) << kind.prefix;
            if (!files.empty()) {
                rows[kind.prefix] = Rows(files[0]);
            }
        }
        return rows;
    }
};

// The controller comes back with the journals it had: each file goes on from its last row
// with the records kept while the link was down, and holds every record once.
TEST_F(RecordingOverLostLinksTest, JournalFilesGoOnOverALostLink) {
    Connect();
    auto before = JournalFilesNow();
    // A second name of each file sees what is appended to it, and not a file put in its place
    // by a rewrite (which would write every record again).
    for (const JournalKindCase& kind : kJournalKinds) {
        std::filesystem::create_hard_link(FilesStartingWith(dir.Path(), kind.prefix).at(0),
                                          dir / (std::string("held-") + kind.prefix));
    }
    LoseTheLink();

    const ControllerSnapshot snapshot = engine.Snapshot(1);
    for (const JournalKindCase& kind : kJournalKinds) {
        const auto files = FilesStartingWith(dir.Path(), kind.prefix);
        ASSERT_EQ(files.size(), 1u) << kind.prefix << ": a file started again";
        const std::vector<std::string> rows = Rows(files[0]);
        EXPECT_EQ(rows, kind.rows(snapshot)) << kind.prefix;
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size())
            << kind.prefix << ": a record written twice";
        const std::vector<std::string>& old = before[kind.prefix];
        ASSERT_GT(rows.size(), old.size())
            << kind.prefix << ": nothing new after the link came back";
        EXPECT_TRUE(std::equal(old.begin(), old.end(), rows.begin())) << kind.prefix;
        EXPECT_EQ(Rows(dir / (std::string("held-") + kind.prefix)), rows)
            << kind.prefix << ": rewritten";
    }
    // Readings are a connection's own.
    EXPECT_EQ(FilesStartingWith(dir.Path(), "measurements-001-").size(), 2u);
}

// Another controller at the address: its journals do not go on from the files, which keep
// what they had; new files hold the new controller's journals.
TEST_F(RecordingOverLostLinksTest, AnotherControllerAtTheAddressStartsNewJournalFiles) {
    Connect();
    auto before = JournalFilesNow();
    LoseTheLink([&] { LoadPlant(kOtherController); });

    const ControllerSnapshot snapshot = engine.Snapshot(1);
    for (const JournalKindCase& kind : kJournalKinds) {
        const auto files = FilesStartingWith(dir.Path(), kind.prefix);
        ASSERT_EQ(files.size(), 2u) << kind.prefix;
        EXPECT_EQ(Rows(files[0]), before[kind.prefix]) << kind.prefix << ": old file touched";
        EXPECT_EQ(Rows(files[1]), kind.rows(snapshot)) << kind.prefix;
    }
}

// A journal cleared while the link was down starts a file of its own; the journals that were
// not cleared go on in theirs.
TEST_F(RecordingOverLostLinksTest, AClearedJournalStartsANewFileTheOthersGoOn) {
    Connect();
    auto before = JournalFilesNow();
    LoseTheLink([&] {
        SimControllerState& state = plant.Find(1)->State();
        state.events.Clear();
        state.LogEvent(kJournalMeasurement, 0, 1, 0);
    });

    const ControllerSnapshot snapshot = engine.Snapshot(1);
    const auto events = FilesStartingWith(dir.Path(), "journal-001-");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Rows(events[0]), before["journal-001-"]);
    EXPECT_EQ(Rows(events[1]), kJournalKinds[0].rows(snapshot));
    EXPECT_EQ(FilesStartingWith(dir.Path(), "tjournal-001-").size(), 1u);
    EXPECT_EQ(FilesStartingWith(dir.Path(), "mejournal-001-").size(), 1u);
}

// A controller whose journal gets no new record for long: a record that could not be written
// while the disk was full reaches the file at the next refresh once there is space again.
TEST(RecordingRetryTest, AJournalRecordMissedOnAFullDiskIsWrittenWhenSpaceReturns) {
    TempDir dir;
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    const SimScenarioResult parsed = SimParseScenario(R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=5
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
)");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    SimBuildPlant(plant, parsed.scenario);
    RecordingPoster poster;
    StationModel model(std::make_unique<SteppedEngine>(poster, clock, plant), clock);
    model.engine.SetLogSink([](const std::string&) {});
    PollStepper stepper{clock, plant, [&] { return model.engine.Poll().PollStep(); }};
    model.settings.connections = {{1, "", "1234", 0, 502}};
    model.settings.comPort = 1;
    model.settings.recordingPath = dir.Path().string();
    model.settings.recordJournals = 1;
    ASSERT_TRUE(model.engine.Start(model.settings));
    ASSERT_TRUE(stepper.RunUntil(
        [&] { return !FilesStartingWith(dir.Path(), "journal-001-").empty(); }, 300000));
    stepper.RunFor(60000);
    const std::filesystem::path file = FilesStartingWith(dir.Path(), "journal-001-")[0];
    const size_t rowsBefore = Rows(file).size();

    std::filesystem::rename(file, dir / "kept");
    std::filesystem::create_symlink("/dev/full", file);
    plant.Find(1)->State().LogEvent(kJournalMeasurement, 0, 1, 0);
    ASSERT_TRUE(stepper.RunUntil([&] { return !model.notices.Latest().empty(); }, 60000));
    std::filesystem::remove(file);
    std::filesystem::rename(dir / "kept", file);

    // No record comes meanwhile: the refreshes alone bring the missed one in.
    ASSERT_TRUE(stepper.RunUntil([&] { return model.notices.Latest().empty(); }, 30000));
    EXPECT_EQ(Rows(file).size(), rowsBefore + 1);
    model.engine.Stop();
}

// The station's model hands the Engine its notices and journal. A measurements file on a full
// disk is told in the log, on the status line and, once rows go in again, in the journal, with
// the period whose rows the file misses.
TEST(StationRecordingTest, AFullDiskIsLoggedNoticedAndJournalled) {
    TempDir dir;
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    const SimScenarioResult parsed = SimParseScenario(kJournalPlant);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    SimBuildPlant(plant, parsed.scenario);
    RecordingPoster poster;
    StationModel model(std::make_unique<SteppedEngine>(poster, clock, plant), clock);
    std::vector<std::string> log;
    model.engine.SetLogSink([&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(model.OpenHistory(dir / "station-history.db"));
    PollStepper stepper{clock, plant, [&] { return model.engine.Poll().PollStep(); }};
    model.settings.connections = {{1, "", "1234", 0, 502}};
    model.settings.comPort = 1;
    model.settings.recordingPath = dir.Path().string();
    model.settings.recordMeasurements = 1;
    ASSERT_TRUE(model.engine.Start(model.settings));
    ASSERT_TRUE(stepper.RunUntil(
        [&] { return !FilesStartingWith(dir.Path(), "measurements-001-").empty(); }, 300000));
    const std::filesystem::path file = FilesStartingWith(dir.Path(), "measurements-001-")[0];
    const std::string name = file.filename().string();

    // The disk fills up: /dev/full takes no byte and says ENOSPC.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    std::filesystem::rename(file, dir / "kept");
    std::filesystem::create_symlink("/dev/full", file);
    ASSERT_TRUE(stepper.RunUntil([&] { return !model.notices.Latest().empty(); }, 60000));
    const int64_t failedAt = clock.Now();
    EXPECT_EQ(model.notices.Latest(), "Запись в " + name + " не удалась: нет места на диске");
    stepper.RunFor(90000);
    ASSERT_EQ(log.size(), 2u) << "the first failure, then once a minute";
    EXPECT_EQ(log[0], "recording " + name + ": No space left on device");
    EXPECT_EQ(log[1].rfind(log[0] + " (repeated ", 0), 0u);

    // Space again.
    std::filesystem::remove(file);
    std::filesystem::rename(dir / "kept", file);
    ASSERT_TRUE(stepper.RunUntil([&] { return model.notices.Latest().empty(); }, 60000));
    const int64_t resumedAt = clock.Now();
    EXPECT_TRUE(model.notices.Current().empty());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].rfind("recording " + name + ": resumed", 0), 0u);

    ASSERT_TRUE(model.history->Flush(10000));
    std::vector<HistoryEntry> gaps;
    for (const HistoryEntry& entry : HistoryReader(dir / "station-history.db").Page({}, {}, 100)) {
        if (entry.event == HistoryEvent::kRecordingInterrupted) {
            gaps.push_back(entry);
        }
    }
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].address, 1);
    EXPECT_EQ(gaps[0].text, "Запись в " + name + " прервана с " +
                                FormatTime(failedAt, kCsvTimePattern) + " по " +
                                FormatTime(resumedAt, kCsvTimePattern) + ": нет места на диске");
    // The file misses the rows of the period, and only those.
    const std::vector<std::string> rows = Rows(file);
    ASSERT_GT(rows.size(), 1u);
    size_t before = 0;
    size_t after = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::string time = rows[i].substr(0, 19);
        EXPECT_TRUE(time < FormatTime(failedAt, kCsvTimePattern) ||
                    time >= FormatTime(resumedAt, kCsvTimePattern))
            << rows[i];
        ++(time < FormatTime(failedAt, kCsvTimePattern) ? before : after);
    }
    EXPECT_GT(before, 0u);
    EXPECT_GT(after, 0u);
    model.engine.Stop();
}

}  // namespace
}  // namespace tavrin::test
