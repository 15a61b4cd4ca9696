// The alarm model through its own interface, on a journal file, with the Engine's calls played
// by a small stand-in: what goes, what appears and what stays across lost links, restarts and
// files left by earlier runs.
#include "engine/alarm_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "platform/clock.h"
#include "support/journal_files.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

constexpr int64_t kT0 = 1700000000;
constexpr uint32_t kWaitMs = 10000;

AlarmMessage Alarm(int32_t type, uint8_t address, int32_t kind = kAlarmKindController,
                   uint8_t device = 0) {
    return {type, address, kind, device,
            "тревога " + std::to_string(type) + " на " + std::to_string(address) + "/" +
                std::to_string(device)};
}

const AlarmMessage kFault = Alarm(kAlarmFaulty, 1, kAlarmKindSensor, 5);
const AlarmMessage kStanding = Alarm(kAlarmThreshold1, 1, kAlarmKindSensor, 7);
const AlarmMessage kRelayFault = Alarm(kAlarmNotAnswering, 1, kAlarmKindRelay, 2);
const AlarmMessage kElsewhere = Alarm(kAlarmFaulty, 2, kAlarmKindRelay, 3);

// Waits for the journal's writer thread, in real time: it is the writer that finds damage.
bool WaitFor(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

bool Is(const HistoryEntry& entry, const AlarmMessage& alarm) {
    return AlarmIdentity::Of(entry) == AlarmIdentity::Of(alarm);
}

std::string Marked(const AlarmMessage& alarm, AlarmClearance clearance) {
    return alarm.text + " (" + AlarmClearanceText(clearance) + ")";
}

// A station as the model sees it: the journal on its file, the model on the journal, and the
// strip's alarm list, changed the way the Engine changes it.
class AlarmModelTest : public ::testing::Test {
protected:
    void SetUp() override { StartStation(); }
    void TearDown() override { StopStation(); }

    // The model takes up the journal's open alarms, and polling starts on the controllers.
    void StartStation() {
        store_ = std::make_unique<HistoryStore>(file_, clock_);
        ASSERT_TRUE(store_->Open()) << store_->Status().problem;
        model_ = std::make_unique<AlarmModel>(
            *store_, [this](uint8_t address) { return Title(address); }, Now());
        model_->Start(controllers_, Now());
    }
    void StopStation() {
        strip_.clear();
        model_.reset();
        store_.reset();
    }
    void Restart() {
        StopStation();
        Wait(60);
        StartStation();
    }
    // Killed: the file as its last commit left it (copied aside with its WAL), the queue
    // never written, the model never told; the station starts again on that file.
    void Kill() {
        ASSERT_TRUE(store_->Flush(kWaitMs));
        std::filesystem::path killed = dir_ / ("killed-" + std::to_string(++kills_) + ".db");
        for (const char* part : {"", "-wal"}) {
            std::filesystem::copy_file(file_.string() + part, killed.string() + part);
        }
        StopStation();
        file_ = killed;
        Wait(60);
        StartStation();
    }
    // A new station on a file of its own.
    void StartAfresh(const std::string& name) {
        StopStation();
        file_ = dir_ / name;
        StartStation();
    }

    std::string Title(uint8_t address) const {
        const bool listed =
            std::find(controllers_.begin(), controllers_.end(), address) != controllers_.end();
        return listed ? "К" + std::to_string(address) : "";
    }
    int64_t Now() const { return clock_.Now(); }
    void Wait(int seconds) { clock_.Advance(static_cast<uint32_t>(seconds) * 1000); }

    // A device's state read (kAlarmNone: normal), as the Engine's state events hand it on.
    void ReadDevice(uint8_t address, int32_t kind, uint8_t device, int32_t type) {
        model_->DeviceRead(address, kind, device, type, Now());
        std::erase_if(strip_, [&](const AlarmMessage& a) {
            return a.address == address && a.kind == kind && a.device == device && a.type != type;
        });
        const AlarmMessage alarm = Alarm(type, address, kind, device);
        if (type != kAlarmNone && std::find(strip_.begin(), strip_.end(), alarm) == strip_.end()) {
            strip_.push_back(alarm);
        }
        model_->Update(strip_, Now());
    }
    void Read(const AlarmMessage& alarm) {
        ReadDevice(alarm.address, alarm.kind, alarm.device, alarm.type);
    }
    void ReadNormal(const AlarmMessage& alarm) {
        ReadDevice(alarm.address, alarm.kind, alarm.device, kAlarmNone);
    }
    // The link lost: the controller's alarms leave the strip for the link's own.
    void LoseLink(uint8_t address) {
        model_->LinkLost(address, Now());
        std::erase_if(strip_, [&](const AlarmMessage& a) { return a.address == address; });
        strip_.push_back(Alarm(kAlarmConnectionLost, address));
        model_->Update(strip_, Now());
    }
    // Every state of the controller read: its link alarms leave the strip.
    void ReadThrough(uint8_t address) {
        model_->ControllerRead(address, Now());
        std::erase_if(strip_, [&](const AlarmMessage& a) {
            return a.address == address &&
                   (a.type == kAlarmConnectionLost || a.type == kAlarmCannotConnect);
        });
        model_->Update(strip_, Now());
    }
    // Polling stopped and started again in the same run (the bus search does it).
    void RestartPolling() {
        model_->Stop(Now());
        strip_.clear();
        Wait(30);
        model_->Start(controllers_, Now());
    }

    // The journal's alarm entries, oldest first.
    std::vector<HistoryEntry> Journal() {
        EXPECT_TRUE(store_->Flush(kWaitMs));
        HistoryReader reader(file_);
        HistoryFilter alarms;
        alarms.operations = alarms.station = false;
        auto page = reader.Page(alarms, std::nullopt, 1000);
        std::erase_if(page, [](const HistoryEntry& e) {
            return e.event != HistoryEvent::kAlarmAppeared && e.event != HistoryEvent::kAlarmWent;
        });
        std::reverse(page.begin(), page.end());
        return page;
    }
    std::vector<HistoryEntry> EntriesOf(const AlarmMessage& alarm) {
        auto entries = Journal();
        std::erase_if(entries, [&](const HistoryEntry& e) { return !Is(e, alarm); });
        return entries;
    }
    std::optional<AlarmRecord> Open(const AlarmMessage& alarm) const {
        for (const AlarmRecord& record : model_->Alarms()) {
            if (record.identity == AlarmIdentity::Of(alarm)) {
                return record;
            }
        }
        return std::nullopt;
    }
    int64_t Unacknowledged() {
        EXPECT_TRUE(store_->Flush(kWaitMs));
        return store_->UnacknowledgedCount();
    }

    TempDir dir_;
    FakeClock clock_{1000, kT0};
    std::filesystem::path file_ = dir_ / "station-history.db";
    std::vector<uint8_t> controllers_ = {1, 2};
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<AlarmModel> model_;
    std::vector<AlarmMessage> strip_;
    int kills_ = 0;
};

TEST_F(AlarmModelTest, AnAlarmThatComesAndGoesLeavesTwoLinkedEntries) {
    Read(kStanding);
    Wait(5);
    Read(kStanding);  // still there: nothing new
    Wait(10);
    ReadNormal(kStanding);
    const auto entries = Journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].event, HistoryEvent::kAlarmAppeared);
    EXPECT_EQ(entries[0].address, 1);
    EXPECT_EQ(entries[0].title, "К1");
    EXPECT_EQ(entries[0].alarmType, kAlarmThreshold1);
    EXPECT_EQ(entries[0].deviceKind, kAlarmKindSensor);
    EXPECT_EQ(entries[0].device, 7);
    EXPECT_EQ(entries[0].text, kStanding.text);
    EXPECT_EQ(entries[0].goneTime, kT0 + 15);
    EXPECT_EQ(entries[1].event, HistoryEvent::kAlarmWent);
    EXPECT_EQ(entries[1].origin, entries[0].id);
    EXPECT_EQ(entries[1].time, kT0 + 15);
    EXPECT_EQ(entries[1].text, kStanding.text);  // seen to go: no mark
    EXPECT_EQ(entries[1].clearance, AlarmClearance::kSeen);
    EXPECT_EQ(model_->OpenCount(), 0u);
}

TEST_F(AlarmModelTest, AThresholdThatRisesClosesTheFirstAndOpensTheSecond) {
    const AlarmMessage second = Alarm(kAlarmThreshold2, 1, kAlarmKindSensor, 7);
    LoseLink(2);
    Read(kStanding);
    Wait(1);
    Read(second);
    const auto entries = Journal();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].event, HistoryEvent::kAlarmWent);
    EXPECT_EQ(entries[2].alarmType, kAlarmThreshold1);
    EXPECT_EQ(entries[3].event, HistoryEvent::kAlarmAppeared);
    EXPECT_EQ(entries[3].alarmType, kAlarmThreshold2);
    EXPECT_EQ(model_->OpenCount(), 2u);
}

// However the station lost sight of a fault, nothing is written while it cannot see it, and
// the read that sees the device again decides: the same alarm goes on, or it goes then with
// the mark of how the station lost sight of it.
TEST_F(AlarmModelTest, AnAlarmOutOfSightGoesOnlyAtTheReadThatNoLongerFindsIt) {
    enum class Sight { kLinkLost, kLinkLostTwice, kRestart, kPollingRestarted };
    enum class Found { kSame, kNormal, kOtherType, kNotRead };
    const AlarmMessage otherType = Alarm(kAlarmNotAnswering, 1, kAlarmKindSensor, 5);
    int n = 0;
    for (Sight sight :
         {Sight::kLinkLost, Sight::kLinkLostTwice, Sight::kRestart, Sight::kPollingRestarted}) {
        for (Found found : {Found::kSame, Found::kNormal, Found::kOtherType, Found::kNotRead}) {
            SCOPED_TRACE("sight " + std::to_string(static_cast<int>(sight)) + ", found " +
                         std::to_string(static_cast<int>(found)));
            StartAfresh("case-" + std::to_string(++n) + ".db");
            Read(kFault);
            Read(kStanding);
            Wait(10);
            const bool linkLost = sight == Sight::kLinkLost || sight == Sight::kLinkLostTwice;
            if (linkLost) {
                LoseLink(1);
            } else if (sight == Sight::kRestart) {
                Restart();
            } else {
                RestartPolling();
            }
            if (sight == Sight::kLinkLostTwice) {
                Wait(5);
                Read(kStanding);  // back for a moment, lost before its states were all read
                LoseLink(1);
            }
            // Time passes and other controllers' alarms come and go meanwhile.
            Wait(600);
            Read(kElsewhere);
            Wait(10);
            ReadNormal(kElsewhere);
            ASSERT_EQ(EntriesOf(kFault).size(), 1u);
            ASSERT_TRUE(Open(kFault));
            EXPECT_EQ(Open(kFault)->presence, AlarmPresence::kUnknown);

            Wait(5);
            const int64_t readAt = Now();
            Read(kStanding);
            if (found == Found::kSame) {
                Read(kFault);
            } else if (found == Found::kNormal) {
                ReadNormal(kFault);
            } else if (found == Found::kOtherType) {
                Read(otherType);
            }
            ReadThrough(1);

            const auto fault = EntriesOf(kFault);
            EXPECT_EQ(fault[0].event, HistoryEvent::kAlarmAppeared);
            EXPECT_EQ(EntriesOf(kStanding).size(), 1u);
            if (found == Found::kSame) {
                EXPECT_EQ(fault.size(), 1u);
                ASSERT_TRUE(Open(kFault));
                EXPECT_EQ(Open(kFault)->presence, AlarmPresence::kActive);
                EXPECT_EQ(Open(kFault)->entryId, fault[0].id);
            } else {
                const AlarmClearance mark =
                    linkLost ? AlarmClearance::kAfterLinkLoss : AlarmClearance::kAfterRestart;
                ASSERT_EQ(fault.size(), 2u);
                EXPECT_EQ(fault[1].event, HistoryEvent::kAlarmWent);
                EXPECT_EQ(fault[1].time, readAt);
                EXPECT_EQ(fault[1].origin, fault[0].id);
                EXPECT_EQ(fault[1].clearance, mark);
                EXPECT_EQ(fault[1].text, Marked(kFault, mark));
                EXPECT_FALSE(Open(kFault));
            }
            if (found == Found::kOtherType) {
                const auto other = EntriesOf(otherType);
                ASSERT_EQ(other.size(), 1u);
                EXPECT_GT(other[0].id, fault.back().id);  // went, then appeared
            }
            const auto link = EntriesOf(Alarm(kAlarmConnectionLost, 1));
            EXPECT_EQ(link.size(), linkLost ? 2u : 0u);  // lost twice before read: one alarm
            for (const AlarmRecord& alarm : model_->Alarms()) {
                EXPECT_EQ(alarm.presence, AlarmPresence::kActive);
            }
        }
    }
}

TEST_F(AlarmModelTest, AStandingFaultAcrossTwoLinkLossesAndTwoRestartsIsOneAlarm) {
    Read(kFault);
    Read(kRelayFault);
    for (int round = 0; round < 2; ++round) {
        Wait(30);
        LoseLink(1);
        Wait(120);
        Read(kFault);
        Read(kRelayFault);
        ReadThrough(1);
    }
    for (int round = 0; round < 2; ++round) {
        Restart();
        Read(kRelayFault);
        Read(kFault);
        ReadThrough(1);
    }
    for (const AlarmMessage& alarm : {kFault, kRelayFault}) {
        const auto entries = EntriesOf(alarm);
        ASSERT_EQ(entries.size(), 1u) << alarm.text;
        EXPECT_EQ(entries[0].time, kT0);
        EXPECT_FALSE(entries[0].goneTime);
    }
    EXPECT_EQ(model_->OpenCount(), 2u);
}

TEST_F(AlarmModelTest, AnAcknowledgementStandsAcrossARestartAndGoesWithItsAlarm) {
    Read(kFault);
    Read(kStanding);
    store_->Acknowledge({Open(kFault)->entryId}, "operator", Now() + 1);
    EXPECT_EQ(Unacknowledged(), 1);  // kStanding
    Restart();
    EXPECT_EQ(Unacknowledged(), 1);
    Read(kFault);
    Read(kStanding);
    ReadThrough(1);
    EXPECT_EQ(Unacknowledged(), 1);
    Wait(10);
    ReadNormal(kFault);
    const auto fault = EntriesOf(kFault);
    ASSERT_EQ(fault.size(), 2u);
    for (const HistoryEntry& entry : fault) {
        EXPECT_TRUE(entry.acknowledged);
        EXPECT_EQ(entry.acknowledgedBy, "operator");
        EXPECT_EQ(entry.acknowledgedTime, kT0 + 1);
    }
    EXPECT_EQ(Unacknowledged(), 1);
}

// Every alarm the operator has not acknowledged is counted, whether its condition is there,
// has gone, or cannot be seen; the count is the file's, so it stands after a restart.
TEST_F(AlarmModelTest, TheCountHoldsEveryUnacknowledgedAlarmPresentGoneOrUnknown) {
    struct Case {
        const char* name;
        AlarmMessage alarm;
        bool acknowledged;
        bool goes;
        bool counted;
    };
    const Case cases[] = {
        {"active", Alarm(kAlarmFaulty, 1, kAlarmKindSensor, 1), false, false, true},
        {"active, acknowledged", Alarm(kAlarmFaulty, 1, kAlarmKindSensor, 2), true, false, false},
        {"gone", Alarm(kAlarmFaulty, 1, kAlarmKindSensor, 3), false, true, true},
        {"gone, acknowledged", Alarm(kAlarmFaulty, 1, kAlarmKindSensor, 4), true, true, false},
        {"unknown", Alarm(kAlarmFaulty, 2, kAlarmKindSensor, 5), false, false, true},
        {"unknown, acknowledged", Alarm(kAlarmFaulty, 2, kAlarmKindSensor, 6), true, false, false},
    };
    int64_t counted = 0;
    for (const Case& c : cases) {
        Read(c.alarm);
        if (c.acknowledged) {
            store_->Acknowledge({Open(c.alarm)->entryId}, "operator", Now());
        }
        counted += c.counted ? 1 : 0;
    }
    for (const Case& c : cases) {
        if (c.goes) {
            ReadNormal(c.alarm);
        }
    }
    LoseLink(2);  // its alarms unknown; the link's own alarm counted as well
    EXPECT_EQ(Unacknowledged(), counted + 1);
    Restart();
    EXPECT_EQ(Unacknowledged(), counted + 1);
    store_->AcknowledgeAll({}, "operator", Now());
    EXPECT_EQ(Unacknowledged(), 0);
}

TEST_F(AlarmModelTest, OpenAlarmsOfAControllerNoLongerInTheSettingsGoAtStartMarked) {
    Read(kFault);
    Read(kElsewhere);
    LoseLink(2);
    controllers_ = {1};
    Restart();
    const int64_t startedAt = Now();
    for (const AlarmMessage& gone : {kElsewhere, Alarm(kAlarmConnectionLost, 2)}) {
        const auto entries = EntriesOf(gone);
        ASSERT_EQ(entries.size(), 2u) << gone.text;
        EXPECT_EQ(entries[1].event, HistoryEvent::kAlarmWent);
        EXPECT_EQ(entries[1].time, startedAt);
        EXPECT_EQ(entries[1].clearance, AlarmClearance::kControllerRemoved);
        EXPECT_EQ(entries[1].text, Marked(gone, AlarmClearance::kControllerRemoved));
        EXPECT_EQ(entries[1].title, "К2");  // the name it had
    }
    ASSERT_EQ(model_->OpenCount(), 1u);
    EXPECT_EQ(EntriesOf(kFault).size(), 1u);
    // Alarms of a controller the settings do not name, should one report any, come and go.
    Read(kElsewhere);
    ReadNormal(kElsewhere);
    EXPECT_EQ(EntriesOf(kElsewhere).size(), 4u);
}

TEST_F(AlarmModelTest, AKilledStationLosesNoAlarmAndDoublesNone) {
    Read(kFault);
    Read(kStanding);
    LoseLink(2);
    Read(kRelayFault);
    ReadNormal(kRelayFault);
    store_->Acknowledge({Open(kStanding)->entryId}, "operator", Now());
    Kill();
    ASSERT_EQ(model_->OpenCount(), 3u);  // kFault, kStanding, the link of 2
    Read(kFault);
    Read(kStanding);
    ReadThrough(1);
    LoseLink(2);  // still lost: the same alarm
    Kill();
    Read(kFault);
    Read(kStanding);
    ReadThrough(1);
    const auto journal = Journal();
    for (const AlarmMessage& alarm : {kFault, kStanding, Alarm(kAlarmConnectionLost, 2)}) {
        EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                                [&](const HistoryEntry& e) { return Is(e, alarm); }),
                  1)
            << alarm.text;
    }
    EXPECT_EQ(EntriesOf(kRelayFault).size(), 2u);
    EXPECT_TRUE(EntriesOf(kStanding)[0].acknowledged);
    EXPECT_EQ(Unacknowledged(), 3);  // kFault, kRelayFault, the link of 2
}

// A file written before alarms outlived a run (an earlier layout), or by a run that could not
// read what the one before left open: what can be taken up is, the rest goes at start.
TEST_F(AlarmModelTest, WhatEarlierRunsLeftOpenIsTakenUpWhereItCanBe) {
    StopStation();
    file_ = dir_ / "first-layout.db";
    {
        SqliteError error;
        auto db = SqliteDb::Open(file_, false, error);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->Exec(std::string(kFirstJournalLayout) + "PRAGMA user_version = 1;"));
        const std::string insert =
            "INSERT INTO entries(id, time, kind, event, address, title, alarm_type, device_kind, "
            "device, text, acked, ack_time, ack_user) VALUES ";
        ASSERT_TRUE(db->Exec(
            insert + "(1, 100, 1, 1, 1, 'К1', 6, 1, 5, 'неисправен', 1, 150, 'ivanov');" + insert +
            "(2, 110, 1, 1, 1, 'К1', 7, 1, 7, 'порог 1, раньше', 0, NULL, NULL);" + insert +
            "(3, 120, 1, 1, 1, 'К1', 0, 0, 0, 'не понять что', 0, NULL, NULL);" + insert +
            "(4, 130, 1, 1, 1, 'К1', 7, 1, 7, 'порог 1', 0, NULL, NULL);" +
            "INSERT INTO entries(id, time, kind, event, text) VALUES (5, 200, 3, 21, 'стоп');"));
    }
    StartStation();
    const int64_t startedAt = Now();
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 6u);  // the two that could not be taken up went
    for (const auto& [origin, went] : {std::pair{2, journal[4]}, std::pair{3, journal[5]}}) {
        EXPECT_EQ(went.event, HistoryEvent::kAlarmWent);
        EXPECT_EQ(went.origin, origin);
        EXPECT_EQ(went.time, startedAt);
        EXPECT_EQ(went.clearance, AlarmClearance::kAfterRestart);
    }
    ASSERT_EQ(model_->OpenCount(), 2u);
    EXPECT_EQ(Open(kFault)->entryId, 1);
    EXPECT_EQ(Open(kFault)->unknownSince, 200);  // the earlier run's last entry
    EXPECT_EQ(Open(kStanding)->entryId, 4);
    Read(kFault);
    Read(kStanding);
    ReadThrough(1);
    EXPECT_EQ(Journal().size(), 6u);
    EXPECT_TRUE(EntriesOf(kFault)[0].acknowledged);
    EXPECT_EQ(Unacknowledged(), 3);  // the older copy, the nameless one, kStanding
}

TEST_F(AlarmModelTest, AnUnreadableJournalStartsTheModelEmpty) {
    Read(kFault);
    StopStation();
    WriteFile(file_, "not a journal at all");
    ::testing::internal::CaptureStderr();
    StartStation();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store_->Status().movedAsideTo.empty());
    EXPECT_EQ(model_->OpenCount(), 0u);
    Read(kFault);
    ASSERT_EQ(EntriesOf(kFault).size(), 1u);
    EXPECT_EQ(EntriesOf(kFault)[0].time, Now());
}

// A damage the writer finds only once it looks through the file, after the model took up the
// old file's alarms: the new file holds none of them, and a present alarm appears in it anew.
TEST_F(AlarmModelTest, AJournalFoundDamagedAfterTheStartStartsTheModelAgainEmpty) {
    Read(kFault);
    Read(kStanding);
    for (int i = 0; i < 400; ++i) {
        HistoryEntry filler;
        filler.event = HistoryEvent::kSettingsChanged;
        filler.time = Now();
        filler.text = "Изменены настройки связи " + std::string(60, 'x');
        store_->Append(filler);
    }
    StopStation();
    DamagePage(file_, 3);
    ::testing::internal::CaptureStderr();
    StartStation();
    ASSERT_TRUE(WaitFor([&] { return !store_->Status().movedAsideTo.empty(); }));
    ::testing::internal::GetCapturedStderr();
    Wait(5);
    Read(kFault);
    ReadThrough(1);
    ASSERT_EQ(model_->OpenCount(), 1u);
    const auto fault = EntriesOf(kFault);
    ASSERT_EQ(fault.size(), 1u);
    EXPECT_EQ(fault[0].time, Now());
    EXPECT_EQ(Open(kFault)->entryId, fault[0].id);
    EXPECT_TRUE(EntriesOf(kStanding).empty());  // nothing written of the old file's alarms
}

}  // namespace
}  // namespace tavrin::test
