#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_entry.h"
#include "history/history_queue.h"
#include "history/trend_types.h"
#include "platform/clock.h"
#include "platform/repeat_limited_log.h"

namespace tavrin {

class HistoryWriter;
class StationNotices;
enum class WriteOutcome;

// How the journal's writing goes, for the status line and the log.
struct HistoryStatus {
    // kDiskFull: the disk is full or the file cannot be written; kHeld: another program
    // holds the file's lock. In both the entries wait in the queue.
    enum class State { kClosed, kWriting, kDiskFull, kHeld, kFailed };
    State state = State::kClosed;
    std::string problem;                 // the last failure in words, empty when none
    std::filesystem::path movedAsideTo;  // the last unreadable or damaged file, moved here
    uint64_t dropped = 0;  // entries and trend readings lost unwritten (a full queue, a stop)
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
// batched transactions. When the disk is full or another program holds the file, the writer
// keeps the batch and tries again every second for as long as it takes; a file found damaged
// (at the check the writer makes when it starts, or by any statement) is moved aside and a
// new one started, whose first entry says so. What could not be written (a full queue, a
// stop while the file was held) is counted, and an entry says how much and of which period.
class HistoryStore {
public:
    static constexpr size_t kQueueLimit = HistoryQueue::kTrendLimit;
    static constexpr size_t kBatchLimit = 4000;
    static constexpr uint32_t kRetryMs = 1000;
    static constexpr int64_t kPruneEverySeconds = 24 * 60 * 60;

    // retryMs: how long the writer waits before trying a refused write again; trendLimit: the
    // trend batches that may wait before the oldest give way.
    explicit HistoryStore(std::filesystem::path file, Clock& clock = SystemClock::Instance(),
                          uint32_t retryMs = kRetryMs,
                          size_t trendLimit = HistoryQueue::kTrendLimit);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Where the writer says that the journal is held by another program or cannot be written,
    // until it writes again. Before Open.
    void ReportTo(StationNotices* notices) { notices_ = notices; }
    // Opens or creates the file, brings its layout up to date and starts the writer. Alarms
    // a previous run left open stay open: the alarm model decides what goes, and when. False
    // when no database can be kept at all (Status says why).
    bool Open();
    // Writes what is queued and stops the writer. When the file cannot be written (held by
    // another program, a full disk), what is left is counted as lost and the writer stops at
    // once rather than hold up the station's end.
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

    // Alarms not acknowledged, present or gone, as of the last commit.
    int64_t UnacknowledgedCount() const { return unacknowledged_.load(); }
    // Goes up each time a damaged file is moved aside and a new one started while open: what
    // was read of the file before (the open alarms) is no longer in it.
    uint64_t FileGeneration() const { return fileGeneration_.load(); }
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
    using Item = HistoryItem;

    void Run();
    WriteOutcome WriteBatch(const std::vector<Item>& batch);
    bool Push(Item item);
    // Looks through the file once; a damaged one is replaced, the note saying so put in batch.
    // False when the writer must end.
    bool CheckFile(std::vector<Item>& batch);
    // Moves the damaged file aside and starts a new one whose first entry says so (put at the
    // head of batch). False when no new file could be made.
    bool ReplaceDamagedFile(std::vector<Item>& batch);
    // An entry of the station's own about the journal, with an id of its own.
    HistoryEntry JournalNote(HistoryEvent event, std::string text);
    // The entries, readings and period lost unwritten so far, as an entry at the head of
    // batch; nothing when none were lost.
    void NoteLosses(std::vector<Item>& batch);
    // Counts what was lost unwritten; an entry will say so. Under the lock.
    void CountLost(const HistoryLosses& losses);
    // The log (once a minute while it lasts) and the status line (notice) hear of a problem.
    void ReportProblem(HistoryStatus::State state, const std::string& problem,
                       const std::string& notice);
    void ReportRecovered();
    // Waits retryMs or until a stop is asked; false when it was.
    bool WaitToRetry();
    // Counts what is left (the batch and the queue) as lost at a stop that cannot write it.
    void GiveUp(std::vector<Item>& batch);

    const std::filesystem::path file_;
    Clock& clock_;
    const uint32_t retryMs_;
    std::unique_ptr<HistoryWriter> writer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    HistoryQueue queue_;
    HistoryLosses unwritten_;      // lost and not yet said so in an entry
    uint64_t queuedCount_ = 0;     // items ever queued
    uint64_t committedCount_ = 0;  // items ever committed
    bool stopping_ = false;
    std::atomic<bool> stopRequested_{false};  // stopping_, for a long statement to look at
    bool pruneRequested_ = false;
    int retentionDays_ = 0;
    HistoryStatus status_;
    HistoryThroughput throughput_;
    std::function<void()> onChanged_;
    StationNotices* notices_ = nullptr;
    RepeatLimitedLog log_;

    std::atomic<int64_t> nextId_{1};
    std::atomic<int64_t> unacknowledged_{0};
    std::atomic<uint64_t> fileGeneration_{0};
    // Entries with lower ids were committed to a file since moved aside: a went entry that
    // closes one of them has no appeared entry in this file, and is not written here.
    int64_t movedAsideBelow_ = 0;
    std::thread thread_;
};

}  // namespace tavrin
