// The station journal window over a million entries: opening at its first page, a filter by
// controller and period, the next page as the operator scrolls, and a refresh that places new
// entries (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <filesystem>
#include <memory>
#include <string>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "history_file.h"
#include "recording/csv_format.h"
#include "ui/station_journal/history_change_relay.h"
#include "ui/station_journal/station_journal_export.h"
#include "ui/station_journal/station_journal_list.h"
#include "ui/station_journal/station_journal_window.h"

namespace tavrin {
namespace {

// Serves as the size to generate, the least count at which an existing file is reused, and the
// number after which the refresh benchmark continues.
constexpr int64_t kEntries = 1000000;
constexpr int64_t kT0 = 1700000000;

// Four entries a second over 32 controllers: mostly alarms that come and go, some
// operations, and now and then the station's own.
HistoryEntry TypicalEntry(int64_t n) {
    HistoryEntry entry;
    // Integer division gives four consecutive entries the same second. A million entries therefore
    // span 250,000 seconds, a little under three days.
    entry.time = kT0 + n / 4;
    entry.address = static_cast<uint8_t>(1 + n % 32);
    entry.title = "Котельная " + std::to_string(entry.address);
    entry.device = static_cast<int32_t>(1 + n % 8);
    // Remainders 0 to 7 fall to the default branch, so eight entries in ten are alarms: even
    // numbers appear, odd ones go. Remainder 9 is an ended operation, except once in a thousand
    // (9, 1009, 2009), when it is a settings change.
    switch (n % 10) {
        case 8:
            entry.event = HistoryEvent::kOperationStarted;
            entry.text = "Калибровка нуля датчика " + std::to_string(entry.device);
            entry.user = "operator";
            break;
        case 9:
            entry.event =
                n % 1000 == 9 ? HistoryEvent::kSettingsChanged : HistoryEvent::kOperationEnded;
            entry.text = "выполнено";
            entry.user = "operator";
            break;
        default:
            entry.event = n % 2 == 0 ? HistoryEvent::kAlarmAppeared : HistoryEvent::kAlarmWent;
            entry.origin = n % 2 == 0 ? 0 : n;
            entry.text = entry.title + ": датчик " + std::to_string(entry.device) +
                         " (CO): превышен порог 1";
            break;
    }
    return entry;
}

// Returns the journal's path, generating the file only when needed. It stays in the temporary
// directory, so later runs skip the generation; a file with too few entries, such as one left by
// an interrupted run, is removed and built again.
std::filesystem::path MillionEntries() {
    const auto dir = std::filesystem::temp_directory_path() / "tavrin-journal-window-bench";
    std::filesystem::create_directories(dir);
    const auto file = dir / "million.db";
    if (HistoryReader(file).Count({}) >= kEntries) {  // the refresh adds a few
        return file;
    }
    RemoveHistoryFile(file);
    HistoryStore store(file);
    store.Open();
    for (int64_t n = 1; n <= kEntries; ++n) {
        store.Append(TypicalEntry(n));
        if (n % 50000 == 0) {
            store.Flush(600000);  // the queue holds 100,000: never let it overflow
        }
    }
    store.Flush(600000);
    return file;
}

// The same journal after the operators acknowledged all but 20 of its alarms: the status
// line's click then finds the few left among a million.
std::filesystem::path MillionMostlyAcknowledged() {
    // Calling MillionEntries for the directory also makes sure the source of the copy exists. The
    // copy is made once and then reused, so entries added to the source later do not reach it.
    const auto file = MillionEntries().parent_path() / "million-acknowledged.db";
    if (!std::filesystem::exists(file)) {
        std::filesystem::copy_file(MillionEntries(), file);
        SqliteError error;
        auto db = SqliteDb::Open(file, false, error);
        // The condition on id leaves one id in 50,000 untouched, which is 20 among ids 1 to
        // 1,000,000.
        db->Exec(
            "UPDATE entries SET acked = 1, ack_time = 1, ack_user = 'operator' "
            "WHERE event IN (1, 2) AND id % 50000 <> 0");
    }
    return file;
}

// A store on the file and the window over it, as the frame makes them.
struct Station {
    // The comma expression opens the store before the relay is given it. This relies on store
    // being declared before relay, since members are initialised in declaration order.
    explicit Station(std::filesystem::path file = MillionEntries())
        : store(std::move(file)), relay((store.Open(), store)) {}
    // The titles are spelled as TypicalEntry writes them, so the controllers listed here match
    // those in the entries.
    StationJournalSetup Setup() {
        std::vector<StationJournalController> controllers;
        for (uint8_t address = 1; address <= 32; ++address) {
            controllers.push_back({address, "Котельная " + std::to_string(address)});
        }
        return {store, relay, "operator", controllers};
    }
    HistoryStore store;
    HistoryChangeRelay relay;
};

// Built on the first call and shared by the benchmarks that use it, so the entries the refresh
// benchmark appends stay in the journal for whatever runs after it.
Station& TheStation() {
    static Station station;
    return station;
}

void BM_WindowOpensAtItsFirstPage(benchmark::State& state) {
    Station& station = TheStation();
    for (auto _ : state) {
        auto window = std::make_unique<StationJournalWindow>(station.Setup());
        window->resize(1280, 800);
        window->show();
        // Handles the events that showing the window has queued, so that work falls within the
        // measured time.
        QApplication::processEvents();
        benchmark::DoNotOptimize(window->List()->Model().RowCount());
        state.PauseTiming();
        window.reset();  // waits for the count its thread was making
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowOpensAtItsFirstPage)->Unit(benchmark::kMillisecond);

// The status line's click. state.range(0): 0 = every alarm unacknowledged, 1 = 20 left.
void BM_OpensAtTheUnacknowledgedAlarms(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count. The file is prepared on the first call, whichever argument that has, and
    // outside the timed loop.
    static Station acknowledged(MillionMostlyAcknowledged());
    Station& station = state.range(0) == 0 ? TheStation() : acknowledged;
    StationJournalWindow window(station.Setup());
    window.resize(1280, 800);
    window.show();
    for (auto _ : state) {
        window.ShowUnacknowledgedAlarms();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.List()->Model().RowCount());
        state.PauseTiming();
        // Puts the filters back untimed, so each iteration starts from the reset state and not
        // from the one the last click left.
        window.Filters()->Reset(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpensAtTheUnacknowledgedAlarms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FilterByControllerAndPeriod(benchmark::State& state) {
    StationJournalWindow window(TheStation().Setup());
    window.resize(1280, 800);
    window.show();
    StationJournalFilterBar& filters = *window.Filters();
    filters.PeriodCombo()->setCurrentIndex(StationJournalFilterBar::kFromTo);
    filters.FromEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kT0 + 100000));
    // The period ends well after the last generated entry, so only its start cuts anything off:
    // entries from number 400,000 on remain, about 600,000, or some 18,750 for each controller.
    filters.ToEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kT0 + 100000 + 7 * 24 * 3600));
    int controller = 1;
    for (auto _ : state) {
        // Steps through 2, 3, up to 32, then 1 again. The index differs each time, which matters
        // because a combo box signals only a real change, and index 0 is never selected.
        controller = controller % 32 + 1;
        window.Filters()->ControllerCombo()->setCurrentIndex(controller);
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.List()->Model().RowCount());
    }
}
BENCHMARK(BM_FilterByControllerAndPeriod)->Unit(benchmark::kMillisecond);

void BM_NextPageAsTheOperatorScrolls(benchmark::State& state) {
    StationJournalWindow window(TheStation().Setup());
    window.resize(1280, 800);
    window.show();
    StationJournalList& list = *window.List();
    for (auto _ : state) {
        // Once 20 pages are loaded the list goes back to its start with the same filter, untimed,
        // so the cost of a page is measured on a list of bounded length.
        if (list.Model().RowCount() >= 20 * StationJournalList::kPageRows) {
            state.PauseTiming();
            list.Reset(list.Filter());
            state.ResumeTiming();
        }
        list.FetchMore();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_NextPageAsTheOperatorScrolls)->Unit(benchmark::kMillisecond);

void BM_RefreshPlacesTenNewEntries(benchmark::State& state) {
    Station& station = TheStation();
    StationJournalWindow window(station.Setup());
    window.resize(1280, 800);
    window.show();
    // Numbering goes on from the generated entries, so the first new one, 1,000,001, gets the time
    // kT0 + 250,000, at the end of the journal.
    int64_t n = kEntries;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            station.store.Append(TypicalEntry(++n));
        }
        // Flushed while the timer is paused, so the refresh finds the ten entries written and
        // their writing is not measured.
        station.store.Flush(60000);
        state.ResumeTiming();
        window.RefreshNow();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshPlacesTenNewEntries)->Unit(benchmark::kMillisecond);

// "Экспорт..." of the whole journal: every entry read and formatted, then the file's bytes.
void BM_ExportOfTheWholeJournal(benchmark::State& state) {
    for (auto _ : state) {
        // The path is asked for inside the loop, so the entry count MillionEntries makes is part
        // of the measured time.
        const auto lines =
            ReadStationJournalExport(nullptr, MillionEntries(), {}, {.showAfterMs = 600000});
        benchmark::DoNotOptimize(CsvBytes(lines));
    }
}
// The fixed count of two keeps the library from repeating so long an operation to find its own
// number of iterations.
BENCHMARK(BM_ExportOfTheWholeJournal)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed, since that is when Qt picks its platform
    // plugin. With "offscreen" the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to exist before any widget, and the benchmarks create theirs only when run below. It
    // removes the arguments Qt recognises, and the benchmark library then parses the rest.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
