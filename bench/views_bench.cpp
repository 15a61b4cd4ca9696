// The operator's tables: the readings list updated in place when every reading changed, and
// the event journal list rebuilt from a full journal; with the repaint of what shows, as the
// window would do next.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <bit>
#include <cstring>

#include "engine/window_poster.h"
#include "model/controller_model.h"
#include "model/journal_records.h"
#include "ui/journals/journal_view_list_window.h"
#include "ui/monitor_context.h"
#include "ui/sensors/sensors_view_list_window.h"

namespace tavrin {
namespace {

// Each slot is filled, and base decides how far two snapshots lie apart: bases 5 and 6 put every
// slot exactly 1.0 apart, so no reading equals the one it replaces.
SensorsSnapshot FullController(float base) {
    SensorsSnapshot sensors;
    sensors.ready = sensors.running = true;
    for (int slot = 0; slot < kSensorSlots; ++slot) {
        sensors.installed[slot] = true;
        SensorRecord& record = sensors.records[slot];
        // Zeroing comes first because the copies below bring no terminator; a field longer than
        // its text then ends in zeroes.
        std::memset(&record, 0, sizeof record);
        std::memcpy(record.cas, "630-08-0", 8);
        std::memcpy(record.unitCode, "mgm3", 4);
        std::memcpy(record.name, "CO", 2);
        sensors.status[slot] = kSensorReadingValid | (slot % 9 == 0 ? kSensorThreshold1 : 0);
        // The value is kept as the float's bit pattern, not as a rounded number: slot 4 with base
        // 5 is 6.0f, stored as 0x40C00000.
        sensors.valueBits[slot] = std::bit_cast<uint32_t>(base + 0.25f * slot);
    }
    return sensors;
}

// state.range(0): 1 = repaint the list after each refresh.
void BM_ReadingsRefreshInPlace64(benchmark::State& state) {
    const bool repaint = state.range(0) != 0;
    SensorsViewListWindow list(nullptr);
    list.resize(1000, 700);
    list.show();
    const SensorsSnapshot a = FullController(5.0f);
    const SensorsSnapshot b = FullController(6.0f);
    // The rows are built and the pending events handled before timing starts, so the loop measures
    // updates of a list already filled.
    list.FullRebuild(a);
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        // Turns true on the first pass, so b replaces the a shown by the rebuild; later passes
        // alternate.
        flip = !flip;
        list.RefreshInPlace(flip ? b : a);  // all 64 readings differ from the shown ones
        if (repaint) {
            // repaint() paints before it returns; update() would queue the paint for an event loop
            // that the timed loop does not run.
            list.viewport()->repaint();
        }
    }
}
BENCHMARK(BM_ReadingsRefreshInPlace64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An event journal list over a journal handed in, as the Engine's copy would be.
class FullJournalList : public JournalViewListWindow {
public:
    explicit FullJournalList(size_t count) : JournalViewListWindow(nullptr, 1) {
        static constexpr uint16_t kKinds[] = {kJournalSensorAnswer, kJournalSensorFault,
                                              kJournalRelayAnswer,  kJournalPowerOn,
                                              kJournalMeasurement,  kJournalNewSensor};
        // The fields cycle at different lengths, so neighbouring records differ: i = 25 gives
        // 1765000025, kJournalSensorFault, 6 and 1.
        for (size_t i = 0; i < count; ++i) {
            journal_.push_back({static_cast<uint32_t>(1765000000 + i), kKinds[i % 6],
                                static_cast<uint16_t>(1 + i % 20), static_cast<uint32_t>(i % 2),
                                0});
        }
    }

protected:
    bool Fetch(const ControllerSnapshot&, std::vector<uint32_t>& numbers) override {
        // Copied, not moved, so journal_ stays full for the next call; numbers runs parallel to
        // records_, counting from 1.
        records_ = journal_;
        numbers.resize(journal_.size());
        for (size_t i = 0; i < numbers.size(); ++i) {
            numbers[i] = static_cast<uint32_t>(i + 1);
        }
        return true;
    }

private:
    std::vector<ControllerJournalRecord> journal_;
};

void BM_EventJournalRebuild4096(benchmark::State& state) {
    NullWindowPoster poster;
    MonitorContext context(poster);
    PublishContext(&context);
    FullJournalList list(4096);
    list.resize(1000, 700);
    list.show();
    QApplication::processEvents();
    for (auto _ : state) {
        list.RebuildRows();
        list.viewport()->repaint();
    }
    state.counters["rows"] = list.Model().RowCount();
    // The context is a local of this function, so its address is withdrawn before it goes out of
    // scope.
    PublishContext(nullptr);
}
BENCHMARK(BM_EventJournalRebuild4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    // Set before the QApplication is made, because Qt picks its platform plugin while constructing
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
