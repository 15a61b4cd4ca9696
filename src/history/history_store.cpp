#include "history/history_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <type_traits>

#include "history/history_writer.h"
#include "platform/cpu_time.h"

namespace tavrin {
namespace {

constexpr int kPruneChunk = 5000;
constexpr int kRefusalsBeforeDropping = 5;

const char* ProblemOf(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::kDiskFull:
            return "the disk is full or cannot be written";
        case WriteOutcome::kCorrupt:
            return "the file is damaged";
        default:
            return "the database refused the write";
    }
}

// Adds a committed batch to the counts: readings and minutes of trend batches, every other
// item (entry or acknowledgement) as one journal entry.
template <typename Items>
void CountCommitted(const Items& batch, HistoryThroughput& throughput) {
    for (const auto& item : batch) {
        std::visit(
            [&](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, TrendBatch>) {
                    throughput.readings += value.readings.size();
                    throughput.minutes += value.minutes.size();
                } else {
                    ++throughput.entries;
                }
            },
            item);
    }
}

}  // namespace

HistoryStore::HistoryStore(std::filesystem::path file, Clock& clock, uint32_t retryMs)
    : file_(std::move(file)), clock_(clock), retryMs_(retryMs) {}

HistoryStore::~HistoryStore() {
    Close();
}

bool HistoryStore::Open() {
    if (thread_.joinable()) {
        return true;
    }
    std::filesystem::path movedAside;
    SqliteError error;
    writer_ = HistoryWriter::Open(file_, clock_.Now(), movedAside, error);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        status_ = {};
        status_.movedAsideTo = movedAside;
        stopping_ = false;
    }
    if (!movedAside.empty()) {
        std::fprintf(stderr, "station journal: %s could not be read; moved to %s\n", file_.c_str(),
                     movedAside.c_str());
    }
    if (!writer_) {
        ReportProblem(HistoryStatus::State::kFailed, error.message);
        return false;
    }
    writer_->CloseDanglingAlarms();
    nextId_.store(writer_->MaxId() + 1);
    unacknowledged_.store(writer_->CountUnacknowledged());
    {
        std::lock_guard<std::mutex> hold(mutex_);
        status_.state = HistoryStatus::State::kWriting;
        pruneRequested_ = retentionDays_ > 0;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void HistoryStore::Close() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    writer_.reset();
    std::lock_guard<std::mutex> hold(mutex_);
    status_.state = HistoryStatus::State::kClosed;
}

bool HistoryStore::Push(Item item) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (status_.state == HistoryStatus::State::kClosed ||
            status_.state == HistoryStatus::State::kFailed || stopping_) {
            return false;
        }
        if (queue_.size() >= kQueueLimit) {
            ++status_.dropped;
            return false;
        }
        queue_.push_back(std::move(item));
        ++queuedCount_;
        throughput_.queueHighWater = std::max(throughput_.queueHighWater, queue_.size());
    }
    wake_.notify_one();
    return true;
}

int64_t HistoryStore::Append(HistoryEntry entry) {
    entry.id = nextId_.fetch_add(1);
    const int64_t id = entry.id;
    return Push(std::move(entry)) ? id : 0;
}

bool HistoryStore::AppendTrend(TrendBatch batch) {
    return Push(std::move(batch));
}

void HistoryStore::Acknowledge(std::vector<int64_t> ids, const std::string& user, int64_t time) {
    Push(AcknowledgeCommand{std::move(ids), std::nullopt, user, time, nextId_.fetch_add(1)});
}

void HistoryStore::AcknowledgeAll(const HistoryFilter& filter, const std::string& user,
                                  int64_t time) {
    Push(AcknowledgeCommand{{}, filter, user, time, nextId_.fetch_add(1)});
}

void HistoryStore::SetRetentionDays(int days) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        retentionDays_ = days < 0 ? 0 : days;
        pruneRequested_ = retentionDays_ > 0;
    }
    wake_.notify_one();
}

void HistoryStore::PruneNow() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pruneRequested_ = true;
    }
    wake_.notify_one();
}

HistoryStatus HistoryStore::Status() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return status_;
}

HistoryThroughput HistoryStore::Throughput() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return throughput_;
}

void HistoryStore::SetOnChanged(std::function<void()> onChanged) {
    std::lock_guard<std::mutex> hold(mutex_);
    onChanged_ = std::move(onChanged);
}

bool HistoryStore::Flush(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    const uint64_t target = queuedCount_;
    return written_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return committedCount_ >= target && !pruneRequested_; });
}

void HistoryStore::ReportProblem(HistoryStatus::State state, const std::string& problem) {
    bool report = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        status_.state = state;
        status_.problem = problem;
        report = problem != reportedProblem_;
        reportedProblem_ = problem;
    }
    if (report) {
        std::fprintf(stderr, "station journal: %s: %s\n", file_.c_str(), problem.c_str());
    }
}

void HistoryStore::Run() {
    std::vector<Item> batch;
    int64_t lastPrune = 0;
    int refusals = 0;
    for (;;) {
        bool prune = false;
        int retentionDays = 0;
        std::function<void()> onChanged;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            if (batch.empty()) {
                // A daily pass comes due with the clock; wake now and then to look at it.
                wake_.wait_for(hold, std::chrono::seconds(60),
                               [&] { return stopping_ || !queue_.empty() || pruneRequested_; });
                while (!queue_.empty() && batch.size() < kBatchLimit) {
                    batch.push_back(std::move(queue_.front()));
                    queue_.pop_front();
                }
            }
            if (batch.empty() && stopping_) {
                return;
            }
            retentionDays = retentionDays_;
            const int64_t now = clock_.Now();
            prune = pruneRequested_ || (retentionDays > 0 && now - lastPrune >= kPruneEverySeconds);
            onChanged = onChanged_;
        }

        WriteOutcome outcome = WriteOutcome::kOk;
        if (!batch.empty()) {
            outcome = WriteBatch(batch);
        }
        if (outcome == WriteOutcome::kOk && prune && retentionDays > 0) {
            lastPrune = clock_.Now();
            const int64_t cutoff = lastPrune - int64_t{retentionDays} * 24 * 60 * 60;
            int64_t removed = kPruneChunk;
            while (removed == kPruneChunk) {
                removed = writer_->PruneBefore(cutoff, kPruneChunk);
            }
            writer_->PruneTrendsBefore(cutoff * 1000);
            unacknowledged_.store(writer_->CountUnacknowledged());
        }
        if (outcome == WriteOutcome::kCorrupt) {
            std::filesystem::path aside;
            SqliteError error;
            writer_.reset();
            writer_ = HistoryWriter::Open(file_, clock_.Now(), aside, error);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                status_.movedAsideTo = aside;
            }
            std::fprintf(stderr, "station journal: %s was damaged; moved to %s\n", file_.c_str(),
                         aside.c_str());
            if (!writer_) {
                ReportProblem(HistoryStatus::State::kFailed, error.message);
                std::lock_guard<std::mutex> hold(mutex_);
                committedCount_ = queuedCount_;
                queue_.clear();
                written_.notify_all();
                return;
            }
            continue;  // the batch again, into the new file
        }
        if (outcome == WriteOutcome::kFailed && ++refusals >= kRefusalsBeforeDropping) {
            // Not the disk: the database refuses these entries and would refuse them for
            // ever. Drop them rather than hold up everything behind them.
            std::lock_guard<std::mutex> hold(mutex_);
            status_.dropped += batch.size();
            committedCount_ += batch.size();
            batch.clear();
            refusals = 0;
            written_.notify_all();
            continue;
        }
        if (outcome != WriteOutcome::kOk) {
            ReportProblem(HistoryStatus::State::kDiskFull,
                          ProblemOf(outcome) + std::string(": ") + writer_->LastError().message);
            if (onChanged) {
                onChanged();
            }
            std::unique_lock<std::mutex> hold(mutex_);
            if (stopping_) {
                return;  // nothing more can be written; what is queued is lost with the run
            }
            wake_.wait_for(hold, std::chrono::milliseconds(retryMs_), [&] { return stopping_; });
            continue;
        }
        bool recovered = false;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            committedCount_ += batch.size();
            CountCommitted(batch, throughput_);
            throughput_.writerCpuSeconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            if (prune) {
                pruneRequested_ = false;
            }
            recovered = status_.state != HistoryStatus::State::kWriting;
            status_.state = HistoryStatus::State::kWriting;
            status_.problem.clear();
            reportedProblem_.clear();
        }
        refusals = 0;
        if (recovered) {
            std::fprintf(stderr, "station journal: %s: writing again\n", file_.c_str());
        }
        batch.clear();
        written_.notify_all();
        if (onChanged) {
            onChanged();
        }
    }
}

WriteOutcome HistoryStore::WriteBatch(const std::vector<Item>& batch) {
    if (!writer_->Begin()) {
        return OutcomeOf(writer_->LastError().code) == WriteOutcome::kOk
                   ? WriteOutcome::kFailed
                   : OutcomeOf(writer_->LastError().code);
    }
    bool countsChanged = false;
    for (const Item& item : batch) {
        bool ok = true;
        if (const auto* entry = std::get_if<HistoryEntry>(&item)) {
            ok = writer_->Insert(*entry);
            countsChanged = countsChanged || entry->event == HistoryEvent::kAlarmWent;
        } else if (const auto* trend = std::get_if<TrendBatch>(&item)) {
            ok = writer_->Trends().Write(*trend);
        } else {
            const auto& command = std::get<AcknowledgeCommand>(item);
            const std::vector<int64_t> alarms = command.filter
                                                    ? writer_->UnacknowledgedAlarms(*command.filter)
                                                    : writer_->UnacknowledgedAlarms(command.ids);
            const int marked = writer_->Acknowledge(alarms, command.user, command.time);
            HistoryEntry note;
            note.id = command.entryId;
            note.time = command.time;
            note.event = HistoryEvent::kAlarmsAcknowledged;
            note.user = command.user;
            note.device = marked;
            note.text = "Подтверждено тревог: " + std::to_string(marked);
            ok = writer_->Insert(note);
            countsChanged = true;
        }
        if (!ok) {
            const WriteOutcome outcome = OutcomeOf(writer_->LastError().code);
            writer_->Rollback();
            return outcome == WriteOutcome::kOk ? WriteOutcome::kFailed : outcome;
        }
    }
    const WriteOutcome outcome = writer_->Commit();
    if (outcome == WriteOutcome::kOk && countsChanged) {
        unacknowledged_.store(writer_->CountUnacknowledged());
    }
    return outcome;
}

}  // namespace tavrin
