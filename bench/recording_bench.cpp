// The CSV hot paths: turning a journal record into its row text, and appending the rows of a
// refresh cycle to a measurements file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "model/controller_data.h"
#include "recording/csv_file.h"
#include "recording/csv_format.h"
#include "recording/csv_rows.h"
#include "recording/journal_event_text.h"

namespace tavrin {
namespace {

ControllerData MakeImage() {
    ControllerData data;
    data.ApplyModel(*FindModelProperties(kModel64));
    for (int slot = 0; slot < 20; ++slot) {
        SensorRecord& r = data.sensors[slot];
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.serial, "N0000001", 8);
        std::memcpy(r.cas, "630-08-0", 8);
        std::memcpy(r.unitCode, "mgm3", 4);
        std::memcpy(r.name, "CO-1", 4);
        r.threshold1 = 20;
        r.threshold2 = 100;
        data.sensorValue[slot] = 4.25f + slot;
        data.sensorStatus[slot] = kSensorReadingValid;
    }
    data.statusRead = 1;
    data.measurementRunning = 1;
    return data;
}

void BM_FormatJournalEvent(benchmark::State& state) {
    const ControllerData image = MakeImage();
    const ControllerJournalRecord records[] = {
        {1700000000, kJournalThreshold, 3, 1, 0x41A00000},
        {1700000000, kJournalSensorFault, 65, 0, 1},
        {1700000000, kJournalSettingChanged, 0, 4, 7},
        {1700000000, kJournalNewSensor, 5, 0x30303030, 0x31303030},
    };
    size_t i = 0;
    std::string time;
    std::string text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatJournalEvent(image, records[i++ % 4], time, text));
    }
}
BENCHMARK(BM_FormatJournalEvent);

void BM_AppendMeasurementRows(benchmark::State& state) {
    const ControllerData image = MakeImage();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tavrin-bench-" + std::to_string(getpid()) + ".csv"))
                                 .string();
    for (auto _ : state) {
        AppendToFile(path, [&](bool empty) {
            std::string rows = empty ? MeasurementsHeader() : std::string();
            for (unsigned slot = 0; slot < 20; ++slot) {
                rows += MeasurementRow(image, slot, 1700000000);
            }
            return rows;
        });
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppendMeasurementRows);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
