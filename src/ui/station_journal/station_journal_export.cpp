/*
 * Reads the export on a worker thread while a local event loop keeps the interface alive, and
 * returns the lines when the worker is done. The worker publishes its row count through one atomic
 * and polls another for a stop; a timer turns the count into dialog progress. Only the worker
 * touches the lines until it is joined.
 */
#include "ui/station_journal/station_journal_export.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "history/history_reader.h"
#include "ui/station_journal/station_journal_cells.h"

namespace tavrin {
namespace {

constexpr int kProgressMs = 100;

QString ProgressText(int64_t read, int64_t expected) {
    return expected > 0 ? QStringLiteral("Выгружено записей: %1 из %2").arg(read).arg(expected)
                        : QStringLiteral("Выгружено записей: %1").arg(read);
}

}  // namespace

std::vector<std::string> ReadStationJournalExport(QWidget* parent,
                                                  const std::filesystem::path& file,
                                                  const HistoryFilter& filter,
                                                  const StationJournalExportRun& run) {
    const int64_t expected = run.expected;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> read{0};
    std::vector<std::string> lines;

    // A range of 0 to 0 makes Qt show a busy bar when there is no total to measure against.
    QProgressDialog progress(ProgressText(0, expected), QStringLiteral("Отмена"), 0,
                             expected > 0 ? 100 : 0, parent);
    progress.setWindowTitle(QStringLiteral("Экспорт"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(run.showAfterMs);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop = true; });
    QObject::connect(&progress, &QDialog::rejected, [&stop] { stop = true; });
    QTimer tick;
    tick.setInterval(kProgressMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const int64_t now = read.load();
        progress.setLabelText(ProgressText(now, expected));
        // 5000 of 20000 gives 25. The cap at 99 holds even if more entries are read than were
        // expected.
        progress.setValue(
            expected > 0 ? static_cast<int>(std::min<int64_t>(now * 100 / expected, 99)) : 0);
    });

    QEventLoop loop;
    std::thread worker([&] {
        HistoryReader reader(file);  // one reader per thread
        lines = StationJournalExportLines(reader, filter, run.pageRows, [&](size_t made) {
            read = static_cast<int64_t>(made) - 1;  // the header is no entry
            return !stop.load();
        });
        // Queued because the loop belongs to the calling thread, and because a quit made directly
        // before exec() starts would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    tick.start();
    loop.exec();
    worker.join();
    // A cancel can arrive after the last page was already asked for, leaving a full set of lines.
    if (stop.load()) {
        lines.clear();
    }
    return lines;
}

}  // namespace tavrin
