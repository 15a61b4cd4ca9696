// tavrin-soak: runs the station's Engine headless against a simulated plant for a given time
// and prints what it cost: time to ready per controller against the pacing floor, CPU,
// memory, alarms, notifications, CSV rows and journal records, and the latency of one alarm.
#include <cmath>
#include <cstdio>
#include <thread>

#include "alarm_watch.h"
#include "counting_poster.h"
#include "csv_check.h"
#include "engine/notification_ids.h"
#include "measuring_engine.h"
#include "model/text_forms.h"
#include "sim_plant.h"
#include "soak_line.h"
#include "soak_options.h"
#include "soak_plant.h"
#include "soak_report.h"
#include "soak_sinks.h"

namespace tavrin::soak {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// RunSoak registers the poster's window for each id here; AlarmWatch depends on NOTIFY_NEW_ALARM
// and NOTIFY_ALARMS_CHANGED being among them.
constexpr uint32_t kNotificationIds[] = {
    NOTIFY_CONTROLLER_SEARCH,  NOTIFY_CONNECTING,          NOTIFY_JOURNAL_READING,
    NOTIFY_NEW_ALARM,          NOTIFY_ALARMS_CHANGED,      NOTIFY_CONTROLLER_STATE,
    NOTIFY_CONTROLLER_DATA,    NOTIFY_EVENT_JOURNAL,       NOTIFY_SENSOR_TABLE,
    NOTIFY_RELAY_TABLE,        NOTIFY_INVALID_PASSWORD,    NOTIFY_OPERATION_DONE,
    NOTIFY_OPERATION_PROGRESS, NOTIFY_OPERATION_CANCELLED, NOTIFY_INSERTED_DEVICES,
    NOTIFY_THRESHOLD_JOURNAL,  NOTIFY_MEASUREMENT_JOURNAL,
};

double SecondsSince(SteadyClock::time_point origin) {
    return std::chrono::duration<double>(SteadyClock::now() - origin).count();
}

// Everything the run loop touches.
struct Run {
    const SoakOptions& options;
    SimPlant& plant;
    MeasuringEngine& engine;
    AlarmWatch& watch;
    const ProbeSensor& probe;
    ProbeFigures& figures;
};

constexpr double kPushSpreadSeconds = 15;
constexpr double kGoldenRatio = 0.6180339887498949;

// Decides the first push only; later ones follow nextPushAt_. A set time of 0 or more wins, and
// otherwise the push waits until all controllers are ready, but no longer than half the run: 300 s
// of a 600 s run.
bool PushDue(const Run& run, double elapsed) {
    if (run.options.alarmAtSeconds >= 0) {
        return elapsed >= run.options.alarmAtSeconds;
    }
    return run.engine.AllReady() || elapsed >= run.options.seconds / 2;
}

void SetProbeScript(SimPlant& plant, const ProbeSensor& probe, const SimSensorScript& script) {
    // The plant's server threads use the same controllers, so the script is changed under the
    // plant's lock.
    auto hold = plant.Lock();
    if (SimController* controller = plant.Find(probe.address)) {
        controller->SetSensorScript(probe.slot, script);
    }
}

// Pushes the probe over threshold 1 when due and lets it back once its alarm arrived, so
// the alarm also clears; with --alarm-every, pushes it again once the alarm is gone, after
// the given time and a varying 0..15 s more (spread by the golden ratio), so the pushes fall
// on every phase of an alarm round of up to 15 s.
class ProbeRunner {
public:
    explicit ProbeRunner(Run& run) : run_(run) {}

    // Called about every 100 ms and moves at most one state per call. This coarse step does not
    // blur the latencies, because Push takes the start time and AlarmWatch takes the arrival time
    // on the posting thread.
    void Step(double elapsed) {
        switch (state_) {
            case State::kWaitingToPush:
                if (run_.figures.pushes == 0 ? PushDue(run_, elapsed) : elapsed >= nextPushAt_) {
                    Push(elapsed);
                }
                break;
            case State::kWaitingForAlarm:
                if (run_.watch.ProbeArrived()) {
                    run_.figures.latencies.push_back(run_.watch.ProbeLatencySeconds());
                    // ProbeArrived stays true until the next Expect, so the change of state here
                    // also keeps one arrival from being stored twice.
                    SetProbeScript(run_.plant, run_.probe, run_.probe.normal);
                    state_ = State::kWaitingForClear;
                }
                break;
            case State::kWaitingForClear:
                if (!run_.watch.ProbeListed()) {
                    if (run_.options.alarmEverySeconds <= 0) {
                        state_ = State::kDone;
                        break;
                    }
                    // The fraction of pushes times the ratio, scaled to 15 s: one push gives 0.618
                    // and 9.3 s, two give 0.236 and 3.5 s, three give 0.854 and 12.8 s.
                    const double jitter =
                        std::fmod(run_.figures.pushes * kGoldenRatio, 1.0) * kPushSpreadSeconds;
                    nextPushAt_ = elapsed + run_.options.alarmEverySeconds + jitter;
                    state_ = State::kWaitingToPush;
                }
                break;
            case State::kDone:
                break;
        }
    }
    bool WaitingForAlarm() const { return state_ == State::kWaitingForAlarm; }

private:
    enum class State { kWaitingToPush, kWaitingForAlarm, kWaitingForClear, kDone };

    void Push(double elapsed) {
        // Expected first: the poll thread may see the excess before the push returns.
        const SteadyClock::time_point pushedAt = SteadyClock::now();
        // The alarm is matched by sensor number, while the script below is set by slot.
        run_.watch.Expect(run_.probe.address, static_cast<uint8_t>(run_.figures.sensorNumber),
                          pushedAt);
        SetProbeScript(run_.plant, run_.probe, run_.probe.over);
        if (run_.figures.pushes++ == 0) {
            run_.figures.pushed = true;
            run_.figures.pushedAtSeconds = elapsed;
        }
        state_ = State::kWaitingForAlarm;
    }

    Run& run_;
    State state_ = State::kWaitingToPush;
    double nextPushAt_ = 0;
};

void RunFor(Run& run) {
    // Begin set the origin inside StartMeasured, so the time the Engine took to start is part of
    // the run's seconds.
    const SteadyClock::time_point origin = run.engine.Origin();
    const auto deadline = origin + std::chrono::duration_cast<SteadyClock::duration>(
                                       std::chrono::duration<double>(run.options.seconds));
    ProbeRunner probe(run);
    for (auto now = SteadyClock::now(); now < deadline; now = SteadyClock::now()) {
        // The last sleep is cut to the time left, so it does not add up to 100 ms past the
        // deadline.
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(100ms, deadline - now));
        if (run.probe.Valid()) {
            probe.Step(SecondsSince(origin));
        }
    }
    // A push whose alarm had not been seen when time ran out is kept as pending, apart from the
    // measured latencies.
    run.figures.pending = probe.WaitingForAlarm();
}

// Sums what the Engine read and what the plant holds over the same controllers. The plant stays
// locked throughout, so its journals do not change while they are counted.
void CountJournals(const MeasuringEngine& engine, SimPlant& plant,
                   const std::vector<uint8_t>& addresses, SoakFigures& figures) {
    std::vector<ControllerJournalRecord> records;
    std::vector<ControllerMeJournalRecord> meRecords;
    std::vector<uint32_t> numbers;
    auto hold = plant.Lock();
    for (uint8_t address : addresses) {
        engine.GetEventJournal(address, records, numbers);
        figures.journalRecordsRead += records.size();
        engine.GetThresholdJournal(address, records, numbers);
        figures.journalRecordsRead += records.size();
        engine.GetMeasurementJournal(address, meRecords, numbers);
        figures.journalRecordsRead += meRecords.size();
        if (SimController* controller = plant.Find(address)) {
            const SimControllerState& s = controller->State();
            figures.journalRecordsPresent += s.events.Count() + s.thresholds.Count() +
                                             (s.hasMeJournal ? s.measurements.Count() : 0);
        }
    }
}

// Must run before engine.Stop, since the poll thread's CPU clock is readable only while that
// thread lives. The end mark comes first and closes the ages and alarm rounds below, so the
// controllers are measured up to the same moment.
void CollectFigures(const MeasuringEngine& engine, SimPlant& plant, const SoakSetup& setup,
                    const CountingPoster& poster, const AlarmWatch& watch, SoakFigures& figures) {
    figures.end = engine.MarkNow();
    figures.allReadyReached = engine.AllReady();
    if (figures.allReadyReached) {
        figures.allReady = engine.AllReadyMark();
    }
    // The silent controllers are the last ones: 20 addresses with 3 silent make 17 the first
    // silent index. RunSoak silences the tail of the same list.
    const size_t firstSilent = setup.addresses.size() - static_cast<size_t>(setup.silent);
    for (size_t i = 0; i < setup.addresses.size(); ++i) {
        const uint8_t address = setup.addresses[i];
        figures.controllers.push_back({address, engine.Ready(address), i >= firstSilent,
                                       engine.ReadingsAgeSeconds(address, figures.end.at),
                                       engine.AlarmRoundSeconds(address, figures.end.at)});
    }
    figures.stepsPerTick = engine.StepsPerTick();
    figures.pacingMs = engine.PacingMs();
    figures.lineSteps = engine.LineSteps();
    figures.linksLost = engine.LinksLost();
    figures.stateToReading = engine.StateToReadingSeconds();
    figures.firstReadingsRound = engine.FirstReadingsRoundSeconds();
    figures.notifications = poster.Counts();
    figures.alarmsRaised = watch.Raised();
    figures.alarmsCleared = watch.Cleared();
    CountJournals(engine, plant, setup.addresses, figures);
}

// Exit status 2 marks a run that could not be made, as opposed to 1 for one that finished with
// failures.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tavrin-soak: %s\n", message.c_str());
    return 2;
}

// Sets up the plant, the line, the sinks, the poster and the Engine in that order, runs them, and
// takes them down from the Engine outwards. Figures that need a live Engine are collected before
// the shutdown, the CSV and memory figures after it.
int RunSoak(const SoakOptions& options) {
    SoakSetup setup;
    std::string error;
    if (!PrepareSetup(options, setup, error)) {
        return Fail(error);
    }
    // Lives to the end of the function, because the CSV check reads the directory after the run.
    TempDirectory temporaryRecording;
    std::filesystem::path recording = options.recordDirectory;
    if (recording.empty()) {
        if (!temporaryRecording.Create("tavrin-soak-record")) {
            return Fail("cannot create a temporary recording directory");
        }
        recording = temporaryRecording.Path();
    }
    std::error_code created;
    std::filesystem::create_directories(recording, created);
    Settings& settings = setup.settings;
    settings.recordingPath = recording.string();
    settings.recordMeasurements = settings.recordJournals = 1;
    settings.recordThresholdJournals = settings.recordMeasurementJournals = 1;

    SimPlant plant(SystemClock::Instance());
    SimBuildPlant(plant, setup.scenario);
    // Done before line.Start, after which server threads share the plant.
    for (size_t i = setup.addresses.size() - static_cast<size_t>(options.silent);
         i < setup.addresses.size(); ++i) {
        if (SimController* controller = plant.Find(setup.addresses[i])) {
            controller->Faults().silent = true;
        }
    }
    const ProbeSensor probe = FindProbeSensor(setup.scenario, setup.addresses);
    SoakLine line(plant);
    // On TCP this writes the endpoints into settings, so it has to come before StartMeasured uses
    // them.
    if (!line.Start(settings, error)) {
        return Fail("cannot serve the plant: " + error);
    }

    // Declared before the Engine, which must not outlive them.
    SoakSinks sinks;
    if (!options.historyFile.empty() && !sinks.OpenHistory(options.historyFile, error)) {
        return Fail(error);
    }
    if (!options.mqttHost.empty()) {
        sinks.StartPublisher(options.mqttHost, options.mqttPort);
    }
    CountingPoster poster;
    // Silent controllers are left out of the count, because AllReady would otherwise wait for
    // controllers that do not answer: 20 addresses with 3 silent wait for 17.
    MeasuringEngine engine(poster, line.StationDirectory(), options.pacingMs,
                           setup.addresses.size() - static_cast<size_t>(options.silent));
    for (uint32_t id : kNotificationIds) {
        engine.Notifications().RegisterWindow(CountingPoster::kWindow, id);
    }
    // Runs on the plant's server thread and holds a reference to engine, so it is removed below
    // once line.Stop has joined the servers.
    plant.ObserveRequests([&engine](uint8_t unit, const std::vector<uint8_t>& pdu) {
        engine.NoteRequest(unit, pdu);
    });
    sinks.AttachTo(engine);
    AlarmWatch watch(engine.Alarms());
    poster.SetListener([&watch](uint32_t id) { watch.OnPosted(id); });

    SoakFigures figures;
    figures.line = line.Description();
    figures.recordDirectory =
        recording.string() + (options.recordDirectory.empty() ? " (removed)" : "");
    figures.probe.used = probe.Valid();
    figures.probe.address = probe.address;
    figures.probe.sensorNumber =
        probe.Valid() ? SensorNumber(static_cast<unsigned>(probe.slot)) : 0;
    figures.residentAtStartMb = CurrentResidentMb();
    std::printf("tavrin-soak: %zu controllers, %s, pacing %u ms, %.0f s\n", setup.addresses.size(),
                figures.line.c_str(), options.pacingMs, options.seconds);
    // Shows the heading at once, even when stdout is buffered into a file or pipe for a long run.
    std::fflush(stdout);
    figures.start = engine.MarkNow();
    if (!engine.StartMeasured(settings)) {
        return Fail("the Engine did not start (port or endpoints refused)");
    }
    Run run{options, plant, engine, watch, probe, figures.probe};
    RunFor(run);
    CollectFigures(engine, plant, setup, poster, watch, figures);

    // Muted first, so what the shutdown posts reaches neither the counts nor the watch.
    poster.Mute();
    engine.Stop();
    sinks.Finish(figures.history, figures.publish);
    line.Stop();
    plant.ObserveRequests(nullptr);
    // Checked after engine.Stop, because a file still being written could end in mid-line and be
    // reported as cut short.
    figures.csv = CheckCsvDirectory(recording);
    figures.peakResidentMb = PeakResidentMb();
    PrintReport(figures, stdout);
    const std::vector<std::string> failures = Failures(figures);
    for (const std::string& failure : failures) {
        std::printf("FAILED: %s\n", failure.c_str());
    }
    if (failures.empty()) {
        std::printf("ok\n");
    }
    return failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace tavrin::soak

// Bad options print the message and the usage to stderr and give the same status 2 as a run that
// cannot start.
int main(int argc, char** argv) {
    tavrin::soak::SoakOptions options;
    std::string error;
    if (!tavrin::soak::ParseSoakOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tavrin-soak: %s\n%s", error.c_str(), tavrin::soak::kSoakUsage);
        return 2;
    }
    return tavrin::soak::RunSoak(options);
}
