#pragma once

#include <QtGlobal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "platform/clock.h"
#include "support/temp_dir.h"
#include "ui/station_journal/history_change_relay.h"
#include "ui/station_journal/station_journal_window.h"

namespace tavrin::test {

// Local times in the journal tests: a zone without daylight saving that every C library knows
// without a zone database.
inline void UseMoscowTime() {
    qputenv("TZ", "MSK-3");
    tzset();
}

// 15.11.2023 01:13:20 in the test's zone (UTC+3); that day began at kMidnight.
constexpr int64_t kNow = 1700000000;
constexpr int64_t kMidnight = kNow - (3600 + 13 * 60 + 20);
constexpr int64_t kDay = 24 * 60 * 60;
constexpr int64_t kStep = 600;  // the entries are ten minutes apart
constexpr uint32_t kWaitMs = 10000;

// A store with entries every ten minutes up to now: alarms that came and went on controllers
// 1..3, operations, and the station's own entries, in turn.
class JournalFixture {
public:
    explicit JournalFixture(bool open = true) {
        relay = std::make_unique<HistoryChangeRelay>(store);
        opened = open && store.Open();
    }

    void Fill(int count) {
        int64_t appeared = 0;
        for (int n = 0; n < count; ++n) {
            HistoryEntry entry;
            entry.time = kNow - (count - 1 - n) * kStep;
            entry.address = static_cast<uint8_t>(1 + (n / 4) % 3);
            entry.title = "Котельная " + std::to_string(entry.address);
            entry.text = "запись " + std::to_string(n);
            switch (n % 4) {
                case 0:
                    entry.event = HistoryEvent::kAlarmAppeared;
                    break;
                case 1:
                    entry.event = HistoryEvent::kAlarmWent;
                    entry.origin = appeared;
                    break;
                case 2:
                    entry.event = HistoryEvent::kOperationStarted;
                    entry.user = "ivanov";
                    break;
                default:
                    entry.event = HistoryEvent::kSettingsChanged;
                    entry.address = 0;
                    entry.title.clear();
                    break;
            }
            entry.id = Append(entry);
            appeared = entry.event == HistoryEvent::kAlarmAppeared ? entry.id : appeared;
            written.push_back(entry);
        }
        store.Flush(kWaitMs);
    }

    int64_t Append(const HistoryEntry& entry) { return store.Append(entry); }

    StationJournalSetup Setup() {
        return {
            store, *relay, "dispatcher", {{1, "Котельная 1"}, {2, "Котельная 2"}, {3, ""}}, clock};
    }

    // The ids of the entries written that pass, newest first.
    std::vector<int64_t> Expected(const std::function<bool(const HistoryEntry&)>& passes) const {
        std::vector<int64_t> ids;
        for (auto entry = written.rbegin(); entry != written.rend(); ++entry) {
            if (passes(*entry)) {
                ids.push_back(entry->id);
            }
        }
        return ids;
    }

    TempDir dir;
    FakeClock clock{1000, kNow};
    HistoryStore store{dir / "station-history.db", clock};
    std::unique_ptr<HistoryChangeRelay> relay;
    std::vector<HistoryEntry> written;
    bool opened = false;
};

}  // namespace tavrin::test
