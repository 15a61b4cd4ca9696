#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "history/history_entry.h"
#include "history/trend_types.h"
#include "platform/clock.h"

namespace tavrin {

class HistoryWriter;
enum class WriteOutcome;

// How the journal's writing goes, for the status line and the log.
struct HistoryStatus {
    enum class State { kClosed, kWriting, kDiskFull, kFailed };
    State state = State::kClosed;
    std::string problem;                 // the last failure in words, empty when none
    std::filesystem::path movedAsideTo;  // an unreadable file found at open, moved here
    uint64_t dropped = 0;                // entries lost because the queue was full
};

// What the writer has committed since Open, and the deepest the queue has been: the cost of
// the journal and of the trends under load, and how near the queue came to dropping.
struct HistoryThroughput {
    uint64_t entries = 0;   // journal entries (acknowledgements included)
    uint64_t readings = 0;  // trend readings
    uint64_t minutes = 0;   // per-minute aggregates
    size_t queueHighWater = 0;
    double writerCpuSeconds = 0;  // the writer thread's CPU time, as of its last commit
};

// The station journal: one SQLite file in WAL mode written by its own thread. Appending
// never waits for the disk: entries go to a bounded queue and the writer commits them in
// batched transactions. When the disk is full the writer keeps the batch and tries again
// every second; an unreadable file is moved aside and a new one started.
class HistoryStore {
public:
    static constexpr size_t kQueueLimit = 100000;
    static constexpr size_t kBatchLimit = 4000;
    static constexpr uint32_t kRetryMs = 1000;
    static constexpr int64_t kPruneEverySeconds = 24 * 60 * 60;

    // retryMs: how long the writer waits before trying a refused write again.
    explicit HistoryStore(std::filesystem::path file, Clock& clock = SystemClock::Instance(),
                          uint32_t retryMs = kRetryMs);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens or creates the file, brings its layout up to date and starts the writer. Alarms
    // a previous run left present are closed at that run's last entry. False when no
    // database can be kept at all (Status says why).
    bool Open();
    // Writes what is queued and stops the writer.
    void Close();

    // Queues the entry and gives the id it will have (0 when the store is not open or the
    // queue is full).
    int64_t Append(HistoryEntry entry);
    // Queues one refresh's readings and minutes (or a journal's backfill); false when the store
    // is not open or the queue is full (the batch is dropped and counted, never waited for).
    bool AppendTrend(TrendBatch batch);
    // Acknowledges the alarms of these entries (an entry of a went alarm stands for the
    // alarm it closes) and journals the acknowledgement with the user's name.
    void Acknowledge(std::vector<int64_t> ids, const std::string& user, int64_t time);
    // Acknowledges every unacknowledged alarm the filter shows.
    void AcknowledgeAll(const HistoryFilter& filter, const std::string& user, int64_t time);
    // Entries and trend readings older than this many days are removed once a day; 0 keeps
    // them for ever.
    void SetRetentionDays(int days);

    // Alarms that went and were not acknowledged, as of the last commit.
    int64_t UnacknowledgedCount() const { return unacknowledged_.load(); }
    HistoryStatus Status() const;
    HistoryThroughput Throughput() const;
    const std::filesystem::path& File() const { return file_; }

    // Called on the writer's thread after each commit (entries written, counts changed, or
    // the state changed); it must not call back into the store's waiting calls.
    void SetOnChanged(std::function<void()> onChanged);

    // Waits until everything queued before the call is committed; false after timeoutMs.
    bool Flush(uint32_t timeoutMs);
    // Runs a retention pass at once (the writer's daily pass otherwise).
    void PruneNow();

private:
    struct AcknowledgeCommand {
        std::vector<int64_t> ids;
        std::optional<HistoryFilter> filter;
        std::string user;
        int64_t time = 0;
        int64_t entryId = 0;
    };
    using Item = std::variant<HistoryEntry, AcknowledgeCommand, TrendBatch>;

    void Run();
    WriteOutcome WriteBatch(const std::vector<Item>& batch);
    bool Push(Item item);
    void ReportProblem(HistoryStatus::State state, const std::string& problem);

    const std::filesystem::path file_;
    Clock& clock_;
    const uint32_t retryMs_;
    std::unique_ptr<HistoryWriter> writer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<Item> queue_;
    uint64_t queuedCount_ = 0;     // items ever queued
    uint64_t committedCount_ = 0;  // items ever committed
    bool stopping_ = false;
    bool pruneRequested_ = false;
    int retentionDays_ = 0;
    HistoryStatus status_;
    HistoryThroughput throughput_;
    std::string reportedProblem_;
    std::function<void()> onChanged_;

    std::atomic<int64_t> nextId_{1};
    std::atomic<int64_t> unacknowledged_{0};
    std::thread thread_;
};

}  // namespace tavrin
