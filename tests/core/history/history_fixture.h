#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

namespace tavrin::test {

// A store on a fresh file, and a reader beside it, as the window would have.
class HistoryFixture : public ::testing::Test {
protected:
    static constexpr int64_t kT0 = 1700000000;
    static constexpr uint32_t kWaitMs = 10000;

    void SetUp() override { ASSERT_TRUE(store_.Open()) << store_.Status().problem; }

    std::filesystem::path File() const { return dir_ / "station-history.db"; }

    static HistoryEntry Entry(HistoryEvent event, int64_t time, uint8_t address = 1,
                              std::string text = "x") {
        HistoryEntry entry;
        entry.event = event;
        entry.time = time;
        entry.address = address;
        entry.title = "Котельная " + std::to_string(address);
        entry.text = std::move(text);
        return entry;
    }

    // An alarm that appeared at `from` and went at `to`; gives the appeared entry's id.
    int64_t AlarmCameAndWent(int64_t from, int64_t to, uint8_t address = 1) {
        const int64_t appeared = store_.Append(Entry(HistoryEvent::kAlarmAppeared, from, address));
        HistoryEntry went = Entry(HistoryEvent::kAlarmWent, to, address);
        went.origin = appeared;
        store_.Append(went);
        return appeared;
    }

    std::vector<HistoryEntry> All(const HistoryFilter& filter = {}) {
        EXPECT_TRUE(store_.Flush(kWaitMs));
        return reader_.Page(filter, std::nullopt, 1000);
    }

    TempDir dir_;
    FakeClock clock_{1000, kT0};
    HistoryStore store_{File(), clock_};
    HistoryReader reader_{File()};
};

}  // namespace tavrin::test
