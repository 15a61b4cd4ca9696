#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "history/history_entry.h"
#include "history/trend_types.h"

namespace tavrin {

// The operator's acknowledgement of some alarms (by the ids of their entries, or all a filter
// shows), journalled as an entry of its own.
struct HistoryAcknowledgement {
    std::vector<int64_t> ids;
    std::optional<HistoryFilter> filter;
    std::string user;
    int64_t time = 0;
    int64_t entryId = 0;
};

using HistoryItem = std::variant<HistoryEntry, HistoryAcknowledgement, TrendBatch>;

// What left the queue unwritten: how many journal entries and trend readings, and the period
// they covered (seconds since 1970 UTC).
struct HistoryLosses {
    uint64_t entries = 0;
    uint64_t readings = 0;
    int64_t from = 0;
    int64_t to = 0;

    bool Any() const { return entries > 0 || readings > 0; }
    void Add(const HistoryItem& item);
    void AddTrend(const TrendBatch& batch);
    void Merge(const HistoryLosses& other);
    // The journal entry that says so, in words.
    std::string Text() const;
};

// What the journal's writer has yet to commit. Journal entries and acknowledgements are kept
// while memory allows (up to entryLimit, far beyond any outage the station rides out);
// trend batches are bounded much lower and give way oldest first, since a reading lost costs
// a point of a line, an alarm entry lost costs the record of what happened.
class HistoryQueue {
public:
    static constexpr size_t kEntryLimit = 1000000;
    static constexpr size_t kTrendLimit = 100000;

    explicit HistoryQueue(size_t entryLimit = kEntryLimit, size_t trendLimit = kTrendLimit)
        : entryLimit_(entryLimit), trendLimit_(trendLimit) {}

    struct PushResult {
        bool queued = false;
        size_t gaveWay = 0;  // older items dropped to make room
    };
    // Queues the item; an entry finding entryLimit entries waiting is refused. Whatever is
    // refused or gives way is counted in the losses.
    PushResult Push(HistoryItem item);
    // Moves up to `limit` items into batch: entries and acknowledgements first, in order.
    void TakeBatch(std::vector<HistoryItem>& batch, size_t limit);
    // Counts everything queued as lost and empties the queue; how many items it held.
    size_t DropAll();
    // The lowest id of the entries waiting, or fallback when none waits.
    int64_t LowestEntryId(int64_t fallback) const;
    // The losses since the last call, forgotten.
    HistoryLosses TakeLosses();

    size_t Size() const { return entries_.size() + trends_.size(); }
    bool Empty() const { return entries_.empty() && trends_.empty(); }

private:
    const size_t entryLimit_;
    const size_t trendLimit_;
    std::deque<HistoryItem> entries_;  // entries and acknowledgements
    std::deque<TrendBatch> trends_;
    HistoryLosses losses_;
};

}  // namespace tavrin
