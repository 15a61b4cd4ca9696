/*
 * Takes journal entries, acknowledgements and trend batches from callers and commits them to the
 * database on one background thread. Push queues an item and wakes Run, which takes a batch,
 * writes it through WriteBatch in one transaction and keeps it in hand until it is committed or
 * given up. mutex_ guards the queue, the status and the counters, while writer_ belongs to the
 * background thread from its start in Open to the join in Close. Flush compares queuedCount_ with
 * committedCount_, so a path that settles an item, written or lost, must add it to
 * committedCount_.
 */
#include "history/history_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "history/history_writer.h"
#include "platform/cpu_time.h"
#include "platform/station_notices.h"

namespace tavrin {
namespace {

// Rows deleted per call while pruning, which lets Run look for a stop between calls.
constexpr int kPruneChunk = 5000;
// The first four refusals wait and try the batch again; the fifth drops it.
constexpr int kRefusalsBeforeDropping = 5;
constexpr const char* kNoticeSource = "station journal";

// The wording for the log and HistoryStatus; NoticeOf words the same outcomes for the operator.
const char* ProblemOf(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::kDiskFull:
            return "the disk is full or cannot be written";
        case WriteOutcome::kBusy:
            return "held by another program; the entries wait";
        case WriteOutcome::kCorrupt:
            return "the file is damaged";
        default:
            return "the database refused the write";
    }
}

// What the status line says while the journal cannot be written.
std::string NoticeOf(WriteOutcome outcome, const std::string& message) {
    switch (outcome) {
        case WriteOutcome::kBusy:
            return "Журнал станции занят другой программой: записи ждут";
        case WriteOutcome::kDiskFull:
            return "Журнал станции не записывается: нет места на диске";
        // Run gets here only when the damaged file could not be moved aside; with a new file
        // started, it writes the batch again without a notice.
        case WriteOutcome::kCorrupt:
            return "Журнал станции поврежден, и новый файл начать не удалось";
        default:
            return "Журнал станции не записывается: " + message;
    }
}

// Whatever keeps a batch from the file, the entries wait in the queue; only a lock held by
// another program is told apart.
HistoryStatus::State StateOf(WriteOutcome outcome) {
    return outcome == WriteOutcome::kBusy ? HistoryStatus::State::kHeld
                                          : HistoryStatus::State::kDiskFull;
}

HistoryLosses LossesOf(const std::vector<HistoryItem>& items) {
    HistoryLosses losses;
    for (const HistoryItem& item : items) {
        losses.Add(item);
    }
    return losses;
}

// Adds a committed batch to the counts: readings and minutes of trend batches, every other
// item (entry or acknowledgement) as one journal entry.
template <typename Items>
void CountCommitted(const Items& batch, HistoryThroughput& throughput) {
    for (const auto& item : batch) {
        std::visit(
            [&](const auto& value) {
                // This has to be if constexpr: the lambda is compiled for each item type, and only
                // TrendBatch is sure to have readings and minutes.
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

std::string ReplacedText(const std::filesystem::path& aside) {
    return "Файл журнала станции поврежден или не читается; он сохранен как " +
           aside.filename().string() + ", начат новый файл";
}

}  // namespace

HistoryStore::HistoryStore(std::filesystem::path file, Clock& clock, uint32_t retryMs,
                           size_t trendLimit)
    : file_(std::move(file)),
      clock_(clock),
      retryMs_(retryMs),
      queue_(HistoryQueue::kEntryLimit, trendLimit),
      log_(clock) {}

HistoryStore::~HistoryStore() {
    Close();
}

// The order of the steps matters. nextId_ is set from the file before JournalNote takes an id, the
// state becomes kWriting before Push, which could refuse the note otherwise, and the thread starts
// last, because writer_ is its own from then on.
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
        // An earlier Close leaves both flags set; if they stayed so, Push would refuse items and
        // the new thread would stop.
        stopping_ = false;
        stopRequested_ = false;
    }
    if (!movedAside.empty()) {
        std::fprintf(stderr, "station journal: %s could not be read; moved to %s\n", file_.c_str(),
                     movedAside.c_str());
    }
    if (!writer_) {
        ReportProblem(HistoryStatus::State::kFailed, error.message,
                      "Журнал станции не ведется: " + error.message);
        return false;
    }
    // With 41 as the highest id in the file, the next entry gets 42.
    nextId_.store(writer_->MaxId() + 1);
    unacknowledged_.store(writer_->CountUnacknowledged());
    {
        std::lock_guard<std::mutex> hold(mutex_);
        status_.state = HistoryStatus::State::kWriting;
        pruneRequested_ = retentionDays_ > 0;
    }
    if (!movedAside.empty()) {
        Push(JournalNote(HistoryEvent::kJournalReplaced, ReplacedText(movedAside)));
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Run first writes out what is queued, or counts it as lost if a write fails, so this can take a
// while. writer_ is released only after the join, since the thread uses it to its end.
void HistoryStore::Close() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        stopRequested_ = true;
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
        const HistoryQueue::PushResult pushed = queue_.Push(std::move(item));
        // Counted even when the item is refused, with the balance added to committedCount_ below.
        // A refused item adds 1 to both counts, and so does a trend batch that pushes out one
        // older batch, so their difference still matches what is outstanding.
        ++queuedCount_;
        if (!pushed.queued || pushed.gaveWay > 0) {
            // What gave way or was refused will never be committed: Flush must not wait for it.
            committedCount_ += pushed.gaveWay + (pushed.queued ? 0 : 1);
            CountLost(queue_.TakeLosses());
        }
        throughput_.queueHighWater = std::max(throughput_.queueHighWater, queue_.Size());
        if (!pushed.queued) {
            return false;
        }
    }
    wake_.notify_one();
    return true;
}

int64_t HistoryStore::Append(HistoryEntry entry) {
    // Taken before queueing, so the caller knows the id before the entry is committed. A refused
    // entry uses up its id and returns 0, so ids in the file can have gaps.
    entry.id = nextId_.fetch_add(1);
    const int64_t id = entry.id;
    return Push(std::move(entry)) ? id : 0;
}

bool HistoryStore::AppendTrend(TrendBatch batch) {
    return Push(std::move(batch));
}

// Nothing is marked here: WriteBatch looks up the alarms when the command's turn comes. Commands
// share a queue with entries, so alarms queued earlier are handled before it.
void HistoryStore::Acknowledge(std::vector<int64_t> ids, const std::string& user, int64_t time) {
    Push(HistoryAcknowledgement{std::move(ids), std::nullopt, user, time, nextId_.fetch_add(1)});
}

void HistoryStore::AcknowledgeAll(const HistoryFilter& filter, const std::string& user,
                                  int64_t time) {
    Push(HistoryAcknowledgement{{}, filter, user, time, nextId_.fetch_add(1)});
}

void HistoryStore::SetRetentionDays(int days) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Zero or less turns pruning off, and the next line then also withdraws a request still
        // pending.
        retentionDays_ = days < 0 ? 0 : days;
        pruneRequested_ = retentionDays_ > 0;
    }
    wake_.notify_one();
}

void HistoryStore::PruneNow() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // With no retention set Run deletes nothing but still clears the request, so Flush is not
        // held up by it.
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

// The callback runs on the writer's thread, so it must not call Close, which joins that thread.
// Run works with a copy, so a replaced callback may still be called once after this returns.
void HistoryStore::SetOnChanged(std::function<void()> onChanged) {
    std::lock_guard<std::mutex> hold(mutex_);
    onChanged_ = std::move(onChanged);
}

bool HistoryStore::Flush(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    // Fixes the goal at the time of the call: with 10 queued so far it waits for 10 settled, and
    // later items do not prolong it. Lost items count as settled, so true does not mean that
    // everything was written.
    const uint64_t target = queuedCount_;
    return written_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return committedCount_ >= target && !pruneRequested_; });
}

// Gives the note an id but does not queue it: Open pushes it, while the writer's thread puts its
// notes at the front of the batch in hand.
HistoryEntry HistoryStore::JournalNote(HistoryEvent event, std::string text) {
    HistoryEntry note;
    note.id = nextId_.fetch_add(1);
    note.time = clock_.Now();
    note.event = event;
    note.text = std::move(text);
    return note;
}

// The caller must hold mutex_. NoteLosses empties unwritten_ when it writes the losses up, while
// status_.dropped keeps growing until the next Open: 2 entries and 30 readings add 32.
void HistoryStore::CountLost(const HistoryLosses& losses) {
    unwritten_.Merge(losses);
    status_.dropped += losses.entries + losses.readings;
}

// Locks mutex_ itself, so it must be called without the lock: a std::mutex cannot be locked twice
// by one thread.
void HistoryStore::ReportProblem(HistoryStatus::State state, const std::string& problem,
                                 const std::string& notice) {
    if (notices_ != nullptr) {
        notices_->Set(kNoticeSource, notice);
    }
    log_.Failure("station journal: " + file_.string(), problem);
    std::lock_guard<std::mutex> hold(mutex_);
    status_.state = state;
    status_.problem = problem;
}

void HistoryStore::ReportRecovered() {
    bool recovered = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Run comes here after every pass that succeeds, so the log and the notice are touched
        // only when there was a problem to take back.
        recovered = status_.state != HistoryStatus::State::kWriting;
    }
    if (!recovered) {
        return;
    }
    log_.Recovered("station journal: " + file_.string(), "writing again");
    if (notices_ != nullptr) {
        notices_->Clear(kNoticeSource);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    status_.state = HistoryStatus::State::kWriting;
    status_.problem.clear();
}

bool HistoryStore::WaitToRetry() {
    std::unique_lock<std::mutex> hold(mutex_);
    // New items also notify wake_, but the condition looks only at stopping_, so they do not cut
    // the pause short.
    wake_.wait_for(hold, std::chrono::milliseconds(retryMs_), [&] { return stopping_; });
    return !stopping_;
}

void HistoryStore::GiveUp(std::vector<Item>& batch) {
    HistoryLosses lost = LossesOf(batch);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Settles everything in hand and in the queue, so that a waiting Flush need not run to its
        // timeout. DropAll has to come before TakeLosses, which collects what it counted.
        committedCount_ += batch.size() + queue_.DropAll();
        lost.Merge(queue_.TakeLosses());
        CountLost(lost);
        written_.notify_all();
    }
    batch.clear();
    if (lost.Any()) {
        std::fprintf(stderr, "station journal: %s: stopped before it could write: %s\n",
                     file_.c_str(), lost.Text().c_str());
    }
}

void HistoryStore::NoteLosses(std::vector<Item>& batch) {
    HistoryLosses losses;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Taking the losses and clearing them in one step under the lock keeps a loss from being
        // reported twice or missed. With 3 items in hand the note makes 4, and the batch later
        // adds 4 to committedCount_; without the extra 1 in queuedCount_ a later Flush would
        // return one item too early.
        losses = std::exchange(unwritten_, {});
        queuedCount_ += losses.Any() ? 1 : 0;  // the note, counted as queued when it is written
    }
    if (losses.Any()) {
        std::fprintf(stderr, "station journal: %s: %s\n", file_.c_str(), losses.Text().c_str());
        batch.insert(batch.begin(), JournalNote(HistoryEvent::kEntriesLost, losses.Text()));
    }
}

// Runs on the writer's thread before the first write, so Open does not wait for the check. False
// means there is no writer left and the thread must end; a stop during the pause still returns
// true, and Run then deals with what is queued.
bool HistoryStore::CheckFile(std::vector<Item>& batch) {
    for (;;) {
        if (writer_->Check(stopRequested_) != FileCheck::kDamaged) {
            return true;  // sound, or a stop came first: the loop meets it
        }
        if (ReplaceDamagedFile(batch)) {
            return true;
        }
        if (!writer_ || !WaitToRetry()) {
            return writer_ != nullptr;
        }
    }
}

// False has two meanings, told apart by writer_. Null means that no file could be opened and
// everything waiting has been counted as lost; otherwise the damaged file is open again and the
// batch is untouched.
bool HistoryStore::ReplaceDamagedFile(std::vector<Item>& batch) {
    writer_.reset();
    const std::filesystem::path aside = HistoryWriter::MoveAside(file_, clock_.Now());
    std::filesystem::path alsoAside;
    SqliteError error;
    writer_ = HistoryWriter::Open(file_, clock_.Now(), alsoAside, error);
    if (!writer_) {
        // Nowhere to write at all: the station goes on without its journal, and says so.
        ReportProblem(HistoryStatus::State::kFailed,
                      "no new file could be started: " + error.message,
                      "Журнал станции не ведется: " + error.message);
        std::lock_guard<std::mutex> hold(mutex_);
        HistoryLosses lost = LossesOf(batch);
        committedCount_ += batch.size() + queue_.DropAll();
        lost.Merge(queue_.TakeLosses());
        CountLost(lost);
        batch.clear();
        written_.notify_all();
        return false;
    }
    if (aside.empty()) {
        log_.Failure("station journal: " + file_.string(),
                     "the file is damaged and could not be moved aside");
        return false;  // the same file again: the loop tries once more after a while
    }
    std::fprintf(stderr, "station journal: %s was damaged; moved to %s\n", file_.c_str(),
                 aside.c_str());
    {
        // What was committed is in the old file: everything from the lowest id still waiting.
        int64_t lowest = nextId_.load();
        for (const Item& item : batch) {
            if (const auto* entry = std::get_if<HistoryEntry>(&item)) {
                lowest = std::min(lowest, entry->id);
            }
        }
        std::lock_guard<std::mutex> hold(mutex_);
        // With entries 95 and 97 in the batch, 98 in the queue and 120 as the next id, this
        // becomes 95. WriteBatch then skips a went entry whose origin is 90, as that alarm is in
        // the old file, but writes one whose origin is 96.
        movedAsideBelow_ = queue_.LowestEntryId(lowest);
    }
    fileGeneration_.fetch_add(1);  // before the status tells of the move
    unacknowledged_.store(0);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        status_.movedAsideTo = aside;
        ++queuedCount_;  // the note, which Flush must not take for something queued
    }
    batch.insert(batch.begin(), JournalNote(HistoryEvent::kJournalReplaced, ReplacedText(aside)));
    return true;
}

void HistoryStore::Run() {
    // Outlives a pass: after a failed write the batch is still in hand, so the next pass neither
    // waits nor takes more, and later items cannot overtake it.
    std::vector<Item> batch;
    if (!CheckFile(batch)) {
        return;
    }
    int64_t lastPrune = 0;
    int refusals = 0;
    for (;;) {
        bool prune = false;
        bool stopping = false;
        int retentionDays = 0;
        std::function<void()> onChanged;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            if (batch.empty()) {
                // A daily pass comes due with the clock; wake now and then to look at it.
                wake_.wait_for(hold, std::chrono::seconds(60),
                               [&] { return stopping_ || !queue_.Empty() || pruneRequested_; });
            }
            if (batch.empty()) {
                queue_.TakeBatch(batch, kBatchLimit);
            }
            // Tested after TakeBatch, so a stop still drains the queue batch by batch before the
            // thread ends.
            if (batch.empty() && stopping_) {
                return;
            }
            stopping = stopping_;
            retentionDays = retentionDays_;
            const int64_t now = clock_.Now();
            prune = pruneRequested_ || (retentionDays > 0 && now - lastPrune >= kPruneEverySeconds);
            // Copied to be called without the lock; a callback asking for Status would otherwise
            // block on mutex_.
            onChanged = onChanged_;
        }
        NoteLosses(batch);

        // An empty batch counts as a success, so a wake with nothing to write can still go on to
        // prune.
        const WriteOutcome outcome = batch.empty() ? WriteOutcome::kOk : WriteBatch(batch);
        if (outcome == WriteOutcome::kCorrupt) {
            if (ReplaceDamagedFile(batch)) {
                continue;  // the batch again, into the new file
            }
            // Without a writer the losses are already counted. With one, the damaged file is still
            // in place, and the code below reports it and waits.
            if (!writer_) {
                return;
            }
        } else if (outcome == WriteOutcome::kFailed && ++refusals >= kRefusalsBeforeDropping) {
            // Not the disk nor a lock: the database refuses these entries and would refuse
            // them for ever. Drop them, counted, rather than hold up everything behind them.
            std::lock_guard<std::mutex> hold(mutex_);
            CountLost(LossesOf(batch));
            committedCount_ += batch.size();
            batch.clear();
            refusals = 0;
            written_.notify_all();
            continue;
        }
        if (outcome != WriteOutcome::kOk) {
            const std::string message = writer_->LastError().message;
            ReportProblem(StateOf(outcome), ProblemOf(outcome) + std::string(": ") + message,
                          NoticeOf(outcome, message));
            if (onChanged) {
                onChanged();
            }
            // At a stop nothing more can be written: what is left is counted, not waited for.
            if (stopping || !WaitToRetry()) {
                GiveUp(batch);
                return;
            }
            continue;
        }
        if (prune && retentionDays > 0) {
            lastPrune = clock_.Now();
            // Entries use seconds and trends milliseconds: at time 10000000 with 30 days kept, the
            // cutoff is 7408000, passed on for trends as 7408000000. Widening the days first keeps
            // the product from overflowing an int.
            const int64_t cutoff = lastPrune - int64_t{retentionDays} * 24 * 60 * 60;
            // Starts at a full chunk to enter the loop, which ends at the first short one: 12000
            // old entries go as 5000, 5000 and 2000.
            int64_t removed = kPruneChunk;
            while (removed == kPruneChunk && !stopRequested_) {
                removed = writer_->PruneBefore(cutoff, kPruneChunk);
            }
            writer_->PruneTrendsBefore(cutoff * 1000);
            // Unacknowledged alarms may have been among the entries removed.
            unacknowledged_.store(writer_->CountUnacknowledged());
        }
        {
            std::lock_guard<std::mutex> hold(mutex_);
            committedCount_ += batch.size();
            CountCommitted(batch, throughput_);
            // This clock measures the thread that reads it, so it has to be read here on the
            // writer's thread.
            throughput_.writerCpuSeconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            // Cleared after the pass, not when the request was seen, so it outlives a failed write
            // and Flush waits for the pruning itself.
            if (prune) {
                pruneRequested_ = false;
            }
        }
        refusals = 0;
        ReportRecovered();
        batch.clear();
        written_.notify_all();
        if (onChanged) {
            onChanged();
        }
    }
}

// The batch is one transaction: when an item fails, the whole of it is rolled back, so Run can
// offer the same batch again without doubling entries.
WriteOutcome HistoryStore::WriteBatch(const std::vector<Item>& batch) {
    if (!writer_->Begin()) {
        return OutcomeOf(writer_->LastError().code) == WriteOutcome::kOk
                   ? WriteOutcome::kFailed
                   : OutcomeOf(writer_->LastError().code);
    }
    auto failed = [this] {
        // Read before Rollback, which could replace the error. A code that maps to kOk is turned
        // into kFailed, or a failed step would pass for a commit.
        const WriteOutcome outcome = OutcomeOf(writer_->LastError().code);
        writer_->Rollback();
        return outcome == WriteOutcome::kOk ? WriteOutcome::kFailed : outcome;
    };
    bool countsChanged = false;
    for (const Item& item : batch) {
        bool ok = true;
        if (const auto* entry = std::get_if<HistoryEntry>(&item)) {
            if (entry->event == HistoryEvent::kAlarmWent && entry->origin != 0 &&
                entry->origin < movedAsideBelow_) {
                continue;  // its alarm stayed in the file moved aside
            }
            ok = writer_->Insert(*entry);
            countsChanged = countsChanged || entry->event == HistoryEvent::kAlarmAppeared;
        } else if (const auto* trend = std::get_if<TrendBatch>(&item)) {
            ok = writer_->Trends().Write(*trend);
        } else {
            const auto& command = std::get<HistoryAcknowledgement>(item);
            const std::vector<int64_t> alarms = command.filter
                                                    ? writer_->UnacknowledgedAlarms(*command.filter)
                                                    : writer_->UnacknowledgedAlarms(command.ids);
            const int marked = writer_->Acknowledge(alarms, command.user, command.time);
            HistoryEntry note;
            note.id = command.entryId;
            note.time = command.time;
            note.event = HistoryEvent::kAlarmsAcknowledged;
            note.user = command.user;
            // The number of alarms marked is kept in device as well as in the text. The note is
            // written even when it is 0, for instance when the alarms were already acknowledged.
            note.device = marked;
            note.text = "Подтверждено тревог: " + std::to_string(marked);
            ok = writer_->Insert(note);
            countsChanged = true;
        }
        if (!ok) {
            return failed();
        }
    }
    const WriteOutcome outcome = writer_->Commit();
    // Recounted only once the commit holds, so other threads do not see a count from a batch that
    // was rolled back; a batch of trends alone skips the query.
    if (outcome == WriteOutcome::kOk && countsChanged) {
        unacknowledged_.store(writer_->CountUnacknowledged());
    }
    return outcome;
}

}  // namespace tavrin
