// The station's alarms against the simulated plant: the Engine polling it step by step on the
// fake clock, its journal on a file, and the station stopped and started again on that file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/engine.h"
#include "history/history_reader.h"
#include "history/history_store.h"
#include "publish/json_text.h"
#include "sim_plant.h"
#include "sim_scenario.h"
#include "support/poll_stepper.h"
#include "support/recording_poster.h"
#include "support/recording_publisher.h"
#include "support/stepped_engine.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

constexpr uint32_t kWaitMs = 10000;

// Controller 1 is the sole one in the plant, with two sensors and a relay. Settings that name
// another address have nothing behind them here.
const char* kPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=30
sensor slot=0 cas=630-08-0 name=H2S-02 base=4 noise=0
sensor slot=1 cas=630-08-0 name=CO-02  base=4 noise=0
relay number=1 name=Pump-1
)";

// What a journal entry is about, by the condition and the kind of device.
struct About {
    int32_t type;
    int32_t kind;
    // Address and device number are not compared, so a match may come from any controller or slot.
    // That is enough while a test sets at most one sensor and one relay at fault.
    bool operator()(const HistoryEntry& entry) const {
        return entry.alarmType == type && entry.deviceKind == kind;
    }
};
const About kSensorFault{kAlarmFaulty, kAlarmKindSensor};
const About kRelaySilent{kAlarmNotAnswering, kAlarmKindRelay};
// The two link conditions differ by what came before: this one follows a link that had been up,
// while the next is expected when a started station has not reached the controller at all.
const About kLinkLost{kAlarmConnectionLost, kAlarmKindController};
const About kNoLink{kAlarmCannotConnect, kAlarmKindController};

class StationAlarmsTest : public ::testing::Test {
protected:
    // Builds the plant but starts no station, so a test can set faults first and have them
    // standing at the first read.
    void SetUp() override {
        SimScenarioResult parsed = SimParseScenario(kPlant);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        SimBuildPlant(plant_, parsed.scenario);
    }
    // Runs after a failed ASSERT as well, so the engine is stopped before the plant and the clock
    // it uses are destroyed.
    void TearDown() override { StopStation(); }

    // The station starts on the journal's file and polls the controllers named.
    void StartStation(std::vector<uint8_t> addresses = {1}) {
        // Store, engine and stepper are new at each start, while the file, clock, plant and
        // publisher carry on. What a new station knows of earlier alarms therefore has to come
        // from the journal's file.
        store_ = std::make_unique<HistoryStore>(dir_ / "station-history.db", clock_);
        ASSERT_TRUE(store_->Open());
        engine_ = std::make_unique<SteppedEngine>(poster_, clock_, plant_);
        // The journal and the publisher are attached before Start, so they are in place for
        // whatever the start itself closes or reports, such as the alarms of a removed controller.
        engine_->AttachHistory(*store_);
        engine_->AttachPublisher(publisher_, false);
        stepper_ = std::make_unique<PollStepper>(clock_, plant_,
                                                 [this] { return engine_->Poll().PollStep(); });
        // The settings outlive a stop; without clearing them a restart would add its controllers
        // to those of the previous run.
        settings_.connections.clear();
        for (uint8_t address : addresses) {
            settings_.connections.push_back({address, "Котельная", "", 0, 502});
        }
        settings_.comPort = 1;
        settings_.recordingPath = dir_.Path().string();
        ASSERT_TRUE(engine_->Start(settings_));
    }
    // May be called with nothing running, as the first case of a loop and TearDown do. The stepper
    // goes first because its callback uses the engine, and the store goes last because the engine
    // is attached to it.
    void StopStation() {
        if (engine_) {
            engine_->Stop();
        }
        stepper_.reset();
        engine_.reset();
        store_.reset();
    }
    void RestartStation(std::vector<uint8_t> addresses = {1}) {
        StopStation();
        // A minute passes with no station running, so a time taken before the stop cannot be
        // mistaken for one taken after the start.
        clock_.Advance(60000);
        StartStation(std::move(addresses));
    }

    bool Ready() const { return engine_->Snapshot(1).IsControllerReady(); }
    // Counts the alarms the engine shows at the moment. Tests wait on it to know that the faults
    // have been read, and ask Open about the alarm that lasts across losses and restarts.
    size_t Strip() const { return engine_->Alarms().GetAlarms().size(); }
    // The limit is time on the fake clock, five minutes unless the caller says otherwise, so a
    // condition that is not met fails the test without real waiting.
    bool RunUntil(const std::function<bool()>& condition, uint32_t milliseconds = 300000) {
        return stepper_->RunUntil(condition, milliseconds);
    }
    // Leaves the controller silent: the caller sets the flag back when the link should return. The
    // 30 seconds of polling after readiness falls let a test look at a lasting loss and not at its
    // first moment.
    void LoseLink() {
        plant_.Find(1)->Faults().silent = true;
        ASSERT_TRUE(RunUntil([&] { return !Ready(); }, 60000));
        stepper_->RunFor(30000);
    }

    // Opens a new reader for each call, since a test may have replaced the journal's file since
    // the last one. The filter leaves the page's order as it is, newest first.
    std::vector<HistoryEntry> Entries(const About& about, HistoryEvent event) {
        EXPECT_TRUE(store_->Flush(kWaitMs));
        HistoryReader reader(dir_ / "station-history.db");
        std::vector<HistoryEntry> entries = reader.Page({}, std::nullopt, 10000);
        std::erase_if(entries,
                      [&](const HistoryEntry& e) { return e.event != event || !about(e); });
        return entries;
    }
    // What the station published on `topic` so far, oldest first, whose payload has all of
    // `parts`.
    std::vector<std::string> Published(const std::string& topic,
                                       const std::vector<std::string>& parts) {
        // Take empties the publisher, so its messages are moved into published_ first. Without
        // that a question about one topic would lose the messages of the others for later calls.
        for (RecordingPublisher::Message& m : publisher_.Take()) {
            published_.push_back(std::move(m));
        }
        std::vector<std::string> payloads;
        for (const RecordingPublisher::Message& m : published_) {
            // With no parts given the condition holds for any payload, which is how AlarmList gets
            // every list published on its topic.
            const bool all = std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                return m.payload.find(part) != std::string::npos;
            });
            if (m.topic == topic && all) {
                payloads.push_back(m.payload);
            }
        }
        return payloads;
    }
    // The fields are matched as raw text, without spaces around the colon, and both must stand in
    // the same payload.
    std::vector<std::string> Events(const std::string& action, const std::string& type) {
        return Published("plant/events",
                         {R"("action":")" + action + "\"", R"("type":")" + type + "\""});
    }
    // The published list's state fields of the alarm of `type`, or empty when it has none.
    static std::string StateIn(const std::string& list, const std::string& type) {
        const size_t at = list.find(R"("type":")" + type + "\"");
        if (at == std::string::npos) {
            return {};
        }
        // Takes the text from the first state field after the type up to the closing brace. This
        // relies on the state fields being the last in the alarm's object; an active alarm gives
        // "state":"active" and an unknown one adds its unknown_since.
        const size_t state = list.find(R"("state":)", at);
        return list.substr(state, list.find('}', state) - state);
    }
    std::string AlarmList() {
        const std::vector<std::string> lists = Published("plant/alarms", {});
        // The last list is the current one, as published_ keeps the order of publishing.
        return lists.empty() ? std::string() : lists.back();
    }

    // Returns a copy, so a record taken before further polling keeps the state it had then. Empty
    // means that no such alarm is open.
    std::optional<AlarmRecord> Open(const About& about) const {
        for (const AlarmRecord& alarm : engine_->StationAlarms()->Alarms()) {
            if (alarm.identity.type == about.type && alarm.identity.kind == about.kind) {
                return alarm;
            }
        }
        return std::nullopt;
    }

    TempDir dir_;
    FakeClock clock_{1000, 1700000000};
    SimPlant plant_{clock_};
    RecordingPoster poster_;
    Settings settings_;
    RecordingPublisher publisher_;  // the broker, across restarts of the station
    std::vector<RecordingPublisher::Message> published_;
    // These three are rebuilt by StartStation; the members above them last through restarts. In
    // this order the stepper is also destroyed before the engine, and the engine before the store.
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<SteppedEngine> engine_;
    std::unique_ptr<PollStepper> stepper_;
};

// Follows a sensor fault and a relay fault that stand throughout, through two lost links and then
// two restarts. The journal must end with a single appearance for each, no departure, and the
// acknowledgement given at the start still in force.
TEST_F(StationAlarmsTest, StandingFaultsAcrossTwoLinkLossesAndTwoRestartsAreOneAlarmEach) {
    plant_.Find(1)->SetSensorCondition(0, SimCondition::kFaulty);
    plant_.Find(1)->SetRelayCondition(0, SimCondition::kNotAnswering);
    StartStation();
    ASSERT_TRUE(RunUntil([&] { return Ready() && Strip() == 2; }));
    // Acknowledged before the first loss: a fault raised anew later would bring a second entry,
    // unacknowledged, and upset both the count and the flag checked below.
    store_->AcknowledgeAll({}, "operator", clock_.Now());
    for (int round = 0; round < 2; ++round) {
        LoseLink();
        EXPECT_EQ(Open(kSensorFault)->presence, AlarmPresence::kUnknown);
        plant_.Find(1)->Faults().silent = false;
        ASSERT_TRUE(RunUntil([&] { return Ready() && Strip() == 2; }));
    }
    for (int round = 0; round < 2; ++round) {
        RestartStation();
        // Checked before any polling after the restart: the alarm is already open, taken from the
        // journal, but not yet confirmed by a read.
        EXPECT_EQ(Open(kSensorFault)->presence, AlarmPresence::kUnknown);
        ASSERT_TRUE(RunUntil([&] { return Ready() && Strip() == 2; }));
        // Twelve more seconds of polling give a late second appearance the chance to show itself.
        stepper_->RunFor(12000);
    }
    for (const About& fault : {kSensorFault, kRelaySilent}) {
        const auto appeared = Entries(fault, HistoryEvent::kAlarmAppeared);
        ASSERT_EQ(appeared.size(), 1u);
        EXPECT_TRUE(appeared[0].acknowledged);  // acknowledged once, before it all
        EXPECT_TRUE(Entries(fault, HistoryEvent::kAlarmWent).empty());
        EXPECT_EQ(Open(fault)->presence, AlarmPresence::kActive);
        // The open alarm still points at its first journal entry, although the engine and the
        // store have been rebuilt twice since.
        EXPECT_EQ(Open(fault)->entryId, appeared[0].id);
    }
    // One entry for each round of LoseLink; the two restarts add none, because the controller
    // answers after them.
    EXPECT_EQ(Entries(kLinkLost, HistoryEvent::kAlarmAppeared).size(), 2u);
    for (const HistoryEntry& went : Entries(kLinkLost, HistoryEvent::kAlarmWent)) {
        // The station was running when the link came back, so the departure needs no mark of
        // having happened out of sight.
        EXPECT_EQ(went.clearance, AlarmClearance::kSeen);
    }
    // The two left open are the sensor's and the relay's; the lost links have gone.
    EXPECT_EQ(engine_->StationAlarms()->OpenCount(), 2u);
    EXPECT_EQ(store_->UnacknowledgedCount(), 2);  // the two lost links, gone unacknowledged
}

// Out of sight a standing fault is neither cleared nor raised again: the published list holds
// it as unknown since the link was lost, and active once the controller has been read again.
// The lost link is published as an alarm of its own.
TEST_F(StationAlarmsTest, AStandingFaultAcrossALinkLossIsPublishedOnceAndHeldUnknown) {
    plant_.Find(1)->SetSensorCondition(0, SimCondition::kFaulty);
    StartStation();
    ASSERT_TRUE(RunUntil([&] { return Ready() && Strip() == 1; }));
    EXPECT_EQ(StateIn(AlarmList(), "faulty"), R"("state":"active")");
    LoseLink();
    const auto lost = Entries(kLinkLost, HistoryEvent::kAlarmAppeared);
    ASSERT_EQ(lost.size(), 1u);
    const std::string during = AlarmList();
    // Two alarms are open during the loss: the fault now held unknown and the lost link itself.
    EXPECT_NE(during.find(R"("count":2)"), std::string::npos) << during;
    // The time since which the fault is unknown must be the very time of the journal's entry for
    // the lost link, so the list and the journal agree on when sight was lost.
    EXPECT_EQ(StateIn(during, "faulty"),
              R"("state":"unknown","unknown_since":")" + JsonUtcTime(lost[0].time) + "\"")
        << during;
    EXPECT_EQ(StateIn(during, "connection_lost"), R"("state":"active")") << during;

    plant_.Find(1)->Faults().silent = false;
    ASSERT_TRUE(RunUntil([&] { return Ready() && Strip() == 1; }));
    // Polling goes on past readiness so that a repeated raise or a late clearing would be among
    // the events counted below.
    stepper_->RunFor(12000);
    EXPECT_EQ(Events("raised", "faulty").size(), 1u);
    EXPECT_TRUE(Events("cleared", "faulty").empty());
    EXPECT_EQ(Events("raised", "connection_lost").size(), 1u);
    const std::vector<std::string> linkBack = Events("cleared", "connection_lost");
    ASSERT_EQ(linkBack.size(), 1u);
    // The link's return was seen by the running station, and such an event carries no clearance
    // field.
    EXPECT_EQ(linkBack[0].find("clearance"), std::string::npos) << linkBack[0];
    const std::string after = AlarmList();
    EXPECT_NE(after.find(R"("count":1)"), std::string::npos) << after;
    EXPECT_EQ(StateIn(after, "faulty"), R"("state":"active")") << after;
}

// A fault that clears while the station cannot see it goes at the read that finds it gone,
// marked; while the controller stays out of reach it stays open, neither gone nor repeated.
TEST_F(StationAlarmsTest, AFaultThatClearsOutOfSightGoesAtTheFirstReadWithItsMark) {
    enum class Sight { kLinkLost, kStationRestarted, kPollingRestarted, kNeverBack };
    struct Case {
        const char* name;
        Sight sight;
        // Empty when the controller does not come back: then no departure may be written at all.
        std::optional<AlarmClearance> mark;
        const char* published;  // the mark's code in the cleared event
    };
    const Case cases[] = {
        {"link lost", Sight::kLinkLost, AlarmClearance::kAfterLinkLoss, "after_link_loss"},
        {"station restarted", Sight::kStationRestarted, AlarmClearance::kAfterRestart,
         "after_restart"},
        {"polling restarted", Sight::kPollingRestarted, AlarmClearance::kAfterRestart,
         "after_restart"},
        {"never back", Sight::kNeverBack, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case starts from nothing: the store is closed before its file is removed, and messages
        // are dropped both from the publisher and from those already taken. Otherwise the counts
        // of one would include the alarms of the previous case.
        StopStation();
        std::filesystem::remove(dir_ / "station-history.db");
        publisher_.Take();
        published_.clear();
        // The plant carries over between the cases too, so its link and its fault are set again
        // before the start.
        plant_.Find(1)->Faults().silent = false;
        plant_.Find(1)->SetSensorCondition(0, SimCondition::kFaulty);
        StartStation();
        ASSERT_TRUE(RunUntil([&] { return Ready() && Strip() == 1; }));

        // The earliest time at which the station could find the fault gone; the journal's
        // departure must not be dated before it.
        int64_t back = 0;
        switch (c.sight) {
            case Sight::kLinkLost:
                LoseLink();
                // Cleared while the controller is still silent, so the change cannot be read as it
                // happens.
                plant_.Find(1)->SetSensorCondition(0, SimCondition::kNormal);
                plant_.Find(1)->Faults().silent = false;
                back = clock_.Now();
                break;
            case Sight::kStationRestarted:
            // Both stop the station and clear the fault meanwhile. They differ in whether the
            // controller answers afterwards, which the silent flag decides two lines further on.
            case Sight::kNeverBack:
                StopStation();
                plant_.Find(1)->SetSensorCondition(0, SimCondition::kNormal);
                plant_.Find(1)->Faults().silent = c.sight == Sight::kNeverBack;
                clock_.Advance(60000);
                back = clock_.Now();
                StartStation();
                break;
            case Sight::kPollingRestarted:
                // Here the engine and the store stay alive and just the polling stops, yet the
                // mark expected is the same as after a full restart.
                engine_->Stop();
                // Stopped, the station sees nothing: unknown, whatever the strip shows.
                EXPECT_EQ(Open(kSensorFault)->presence, AlarmPresence::kUnknown);
                plant_.Find(1)->SetSensorCondition(0, SimCondition::kNormal);
                clock_.Advance(60000);
                back = clock_.Now();
                ASSERT_TRUE(engine_->Start(settings_));
                break;
        }
        // Two minutes of polling a silent controller must change nothing about the fault: it stays
        // open and unknown, with its one appearance and one raised event. The new start adds a
        // "cannot connect" alarm of its own, since this run never had a link to lose.
        if (!c.mark) {
            stepper_->RunFor(120000);
            EXPECT_EQ(Entries(kSensorFault, HistoryEvent::kAlarmAppeared).size(), 1u);
            EXPECT_TRUE(Entries(kSensorFault, HistoryEvent::kAlarmWent).empty());
            ASSERT_TRUE(Open(kSensorFault));
            EXPECT_EQ(Open(kSensorFault)->presence, AlarmPresence::kUnknown);
            EXPECT_EQ(Entries(kNoLink, HistoryEvent::kAlarmAppeared).size(), 1u);
            EXPECT_EQ(Events("raised", "faulty").size(), 1u);
            EXPECT_TRUE(Events("cleared", "faulty").empty());
            // A prefix is enough here, because the time since which the alarm is unknown follows
            // the state.
            EXPECT_TRUE(StateIn(AlarmList(), "faulty").starts_with(R"("state":"unknown")"))
                << AlarmList();
            continue;
        }
        // Waits for readiness alone and looks at the journal at once: the departure must have been
        // written by the time the controller counts as read.
        ASSERT_TRUE(RunUntil([&] { return Ready(); }));
        const int64_t readyAt = clock_.Now();
        const auto went = Entries(kSensorFault, HistoryEvent::kAlarmWent);
        ASSERT_EQ(went.size(), 1u);
        // The departure is dated between the moment the controller could be read again and the
        // moment it was ready, not by the unseen moment when the fault cleared.
        EXPECT_GE(went[0].time, back);
        EXPECT_LE(went[0].time, readyAt);
        EXPECT_EQ(went[0].clearance, *c.mark);
        // The mark closes the text in parentheses. In the published event the same text is a JSON
        // string, so a quote has to follow the mark directly there.
        const std::string mark = std::string(" (") + AlarmClearanceText(*c.mark) + ")";
        EXPECT_TRUE(went[0].text.ends_with(mark)) << went[0].text;
        EXPECT_EQ(Entries(kSensorFault, HistoryEvent::kAlarmAppeared).size(), 1u);
        EXPECT_FALSE(Open(kSensorFault));

        EXPECT_EQ(Events("raised", "faulty").size(), 1u);
        const std::vector<std::string> cleared = Events("cleared", "faulty");
        ASSERT_EQ(cleared.size(), 1u);
        EXPECT_NE(cleared[0].find(std::string(R"("clearance":")") + c.published + "\""),
                  std::string::npos)
            << cleared[0];
        EXPECT_NE(cleared[0].find(mark + "\""), std::string::npos) << cleared[0];
        EXPECT_EQ(StateIn(AlarmList(), "faulty"), "") << AlarmList();
    }
}

// The lost link is an alarm of its own: open when the station stopped, it goes once the
// controller has been read through after the start, marked, and not before.
TEST_F(StationAlarmsTest, ALostLinkOpenAtTheStopGoesAtTheFirstCompleteReadAfterTheStart) {
    StartStation();
    ASSERT_TRUE(RunUntil([&] { return Ready(); }));
    LoseLink();
    // The controller is still silent when the station starts again, so the lost link is carried
    // over open and the first attempts find no answer.
    RestartStation();
    plant_.Find(1)->Faults().silent = false;
    // The link comes up before the controller is ready. This stop between the two shows that an
    // answer alone does not close the alarm.
    ASSERT_TRUE(RunUntil([&] { return engine_->Snapshot(1).linkUp; }));
    EXPECT_TRUE(Entries(kLinkLost, HistoryEvent::kAlarmWent).empty());  // read, not through
    ASSERT_TRUE(RunUntil([&] { return Ready(); }));
    const auto went = Entries(kLinkLost, HistoryEvent::kAlarmWent);
    ASSERT_EQ(went.size(), 1u);
    // No time passes between readiness and the departure: both belong to the same step of polling.
    EXPECT_EQ(went[0].time, clock_.Now());
    EXPECT_EQ(went[0].clearance, AlarmClearance::kAfterRestart);
    EXPECT_EQ(engine_->StationAlarms()->OpenCount(), 0u);
}

TEST_F(StationAlarmsTest, AlarmsOfAControllerTakenOutOfTheSettingsGoAtTheStart) {
    plant_.Find(1)->SetSensorCondition(0, SimCondition::kFaulty);
    StartStation();
    ASSERT_TRUE(RunUntil([&] { return Ready() && Strip() == 1; }));
    // Controller 1 is missing from the new settings, so no read could ever close its fault. No
    // polling is done after the start, which shows that the start itself closes it.
    RestartStation({2});
    const auto went = Entries(kSensorFault, HistoryEvent::kAlarmWent);
    ASSERT_EQ(went.size(), 1u);
    // The clock has not moved since the start, so the departure bears the time of the start and
    // not that of the stop.
    EXPECT_EQ(went[0].time, clock_.Now());
    EXPECT_EQ(went[0].clearance, AlarmClearance::kControllerRemoved);
    // The entry has a title although the controller it concerns is no longer among the
    // connections.
    EXPECT_EQ(went[0].title, "Котельная");
    EXPECT_EQ(engine_->StationAlarms()->OpenCount(), 0u);
}

}  // namespace
}  // namespace tavrin::test
