// The CSV hot paths: turning a journal record into its row text, and appending the rows of a
// refresh cycle to a measurements file.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "model/controller_data.h"
#include "recording/csv_file.h"
#include "recording/csv_format.h"
#include "recording/csv_rows.h"
#include "recording/journal_event_text.h"
#include "recording/journaling_engine.h"

namespace tavrin {
namespace {

// The image all the benchmarks here share: a 64-sensor model with only slots 0 to 19 filled in, so
// loops over sensors must stay below 20 to meet real records.
ControllerData MakeImage() {
    ControllerData data;
    data.ApplyModel(*FindModelProperties(kModel64));
    for (int slot = 0; slot < 20; ++slot) {
        SensorRecord& r = data.sensors[slot];
        // The copies below bring no terminator; these zeros pad whatever part of a field the text
        // leaves over.
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.serial, "N0000001", 8);
        std::memcpy(r.cas, "630-08-0", 8);
        std::memcpy(r.unitCode, "mgm3", 4);
        std::memcpy(r.name, "CO-1", 4);
        r.threshold1 = 20;
        r.threshold2 = 100;
        // Slot 0 reads 4.25 and slot 19 reads 23.25, so slots 16 and up (20.25 onward) stand above
        // threshold1, and none comes near threshold2.
        data.sensorValue[slot] = 4.25f + slot;
        data.sensorStatus[slot] = kSensorReadingValid;
    }
    data.statusRead = 1;
    data.measurementRunning = 1;
    return data;
}

void BM_FormatJournalEvent(benchmark::State& state) {
    const ControllerData image = MakeImage();
    // Four different event kinds, so the time reported is an average over them and not the cost of
    // one kind's text.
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
        // Both strings live outside the loop, so their buffers can be reused from call to call;
        // the index takes the four records in turn.
        benchmark::DoNotOptimize(FormatJournalEvent(image, records[i++ % 4], time, text));
    }
}
BENCHMARK(BM_FormatJournalEvent);

void BM_AppendMeasurementRows(benchmark::State& state) {
    const ControllerData image = MakeImage();
    // The process id keeps two runs at the same time out of each other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tavrin-bench-" + std::to_string(getpid()) + ".csv"))
                                 .string();
    for (auto _ : state) {
        // The header goes in only when the file is still empty: the first pass writes it with 20
        // rows, later passes add 20 rows each to a growing file.
        AppendToFile(path, [&](bool empty) {
            std::string rows = empty ? MeasurementsHeader() : std::string();
            for (unsigned slot = 0; slot < 20; ++slot) {
                rows += MeasurementRow(image, slot, 1700000000);
            }
            return rows;
        });
    }
    // Removed only after the loop, so each run of the function begins with the header again.
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppendMeasurementRows);

// Loading a full 32768-place measurement journal the way the reader does it: three records a
// request, newest first, the file brought up to date after each. Reports the bytes written in
// all (rewrites count whole) against the final file, and the longest single update, which
// runs outside the Engine's controller-list lock; the lock itself is held only for the
// image copy, measured as lock_copy_max_us.
void BM_FillMeasurementJournal(benchmark::State& state) {
    constexpr uint32_t kCapacity = 32768;
    constexpr uint32_t kBatch = 3;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavrin-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    JournalingSettings settings;
    settings.recordingPath = dir.string();
    settings.recordMeasurementJournals = 1;
    JournalingEngine engine;
    engine.Configure(settings);
    double bytes = 0;
    double finalSize = 0;
    double longestMs = 0;
    double longestCopyUs = 0;
    for (auto _ : state) {
        ControllerData image = MakeImage();
        image.measurementRing = {0, kCapacity - 1, kCapacity};
        image.measurementJournal.MatchCapacity(kCapacity);
        for (uint32_t place = 0; place < kCapacity; ++place) {
            image.measurementJournal.sequenceNumbers[place] = place;
            ControllerMeJournalRecord& record = image.measurementJournal.records[place];
            // Whatever is not set below keeps its 0xFF bytes: only the time, the first slot and
            // four readings are given values.
            std::memset(&record, 0xFF, sizeof record);
            // A higher place is a second newer, which makes the walk down the places below go
            // newest first.
            record.time = 1700000000u + place;
            record.firstSlot = 0;
            for (int i = 0; i < 4; ++i) {
                // Place 8, for instance, gets 1.5, 3, 4.5 and 6, as 8 % 7 is 1.
                record.readings[i] = 1.5f * static_cast<float>(i + place % 7);
            }
        }
        JournalingFiles files;
        engine.OpenFiles(1, true, files);
        // Zero size and inode make the first file found count in full.
        uint64_t size = 0;
        ino_t inode = 0;
        uint32_t place = kCapacity - 1;
        while (place > 0) {
            // Place 32767 itself is never flagged. The first step flags 32764 to 32766, and after
            // 10,922 steps of three one place is left, so the last step flags place 0 alone. The
            // comparison keeps the unsigned subtraction from wrapping there.
            const uint32_t first = place > kBatch ? place - kBatch : 0;
            for (uint32_t p = first; p < place; ++p) {
                image.measurementJournal.readFlags[p] = 1;
            }
            place = first;
            const auto copyStart = std::chrono::steady_clock::now();
            ControllerData copy = image;  // what the Engine does under its lock
            const auto start = std::chrono::steady_clock::now();
            engine.WriteMeasurementJournal(copy, files);
            const auto end = std::chrono::steady_clock::now();
            longestCopyUs =
                std::max(longestCopyUs,
                         std::chrono::duration<double, std::micro>(start - copyStart).count());
            longestMs =
                std::max(longestMs, std::chrono::duration<double, std::milli>(end - start).count());
            struct stat info {};
            if (::stat(files.measurementJournalPath.c_str(), &info) == 0) {
                const uint64_t now = static_cast<uint64_t>(info.st_size);
                // A changed inode means the file was replaced, so all of it was written anew;
                // otherwise only the growth counts. From 600 to 900 bytes adds 300 on the same
                // inode, 900 on a new one.
                bytes += static_cast<double>(info.st_ino != inode ? now : now - size);
                size = now;
                inode = info.st_ino;
            }
        }
        finalSize = static_cast<double>(size);
        std::filesystem::remove(files.measurementJournalPath);
    }
    std::filesystem::remove_all(dir);
    state.counters["bytes_written"] = bytes;
    state.counters["final_file_bytes"] = finalSize;
    state.counters["longest_update_ms"] = longestMs;
    // No lock is taken in this benchmark; the figure is the longest bare copy of the image.
    state.counters["lock_copy_max_us"] = longestCopyUs;
}
// One iteration, because bytes_written adds up over iterations while final_file_bytes keeps the
// last, and the two are meant to be compared.
BENCHMARK(BM_FillMeasurementJournal)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
