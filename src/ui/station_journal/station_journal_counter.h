#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "history/history_entry.h"

namespace tavrin {

// Counts the entries a filter matches on its own thread and reader: where no index serves the
// filter, a count reads all of a million entries, and the window must not wait for that. Only
// the latest request is answered; one still waiting when another comes is dropped.
class StationJournalCounter : public QObject {
    Q_OBJECT
public:
    explicit StationJournalCounter(std::filesystem::path file, QObject* parent = nullptr);
    ~StationJournalCounter() override;

    void Request(const HistoryFilter& filter);

signals:
    // The count for the latest request; -1 when the file cannot be read.
    void Counted(qint64 count);

private:
    void Run();
    void Deliver(uint64_t request, int64_t count);

    const std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<HistoryFilter> pending_;
    uint64_t requests_ = 0;  // requests made; a count answers the one of its number
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tavrin
