/*
 * Holds journal items in memory in two queues until the writer takes them, and keeps a tally of
 * what was lost on the way. Push sorts an item into one of the queues, TakeBatch moves items out
 * oldest first within each, and whatever is refused, gives way or is dropped goes into losses_,
 * which TakeLosses hands over and resets. There is no locking here, so the owner must keep calls
 * from overlapping.
 */
#include "history/history_queue.h"

#include <algorithm>
#include <ctime>

#include "platform/local_time.h"

namespace tavrin {
namespace {

// The seconds a batch covers; nothing when it is empty.
std::optional<std::pair<int64_t, int64_t>> PeriodOf(const TrendBatch& batch) {
    std::optional<std::pair<int64_t, int64_t>> period;
    auto take = [&](int64_t seconds) {
        if (!period) {
            period = {seconds, seconds};
        } else {
            period->first = std::min(period->first, seconds);
            period->second = std::max(period->second, seconds);
        }
    };
    // Readings carry milliseconds and aggregates whole minutes, both brought to seconds: a reading
    // at 125000 ms and minute 2 give 125 and 120, so the period is 120 to 125.
    for (const TrendReading& reading : batch.readings) {
        take(reading.timeMs / 1000);
    }
    for (const MinuteAggregate& minute : batch.minutes) {
        take(minute.minute * 60);
    }
    return period;
}

}  // namespace

void HistoryLosses::AddTrend(const TrendBatch& batch) {
    readings += batch.readings.size();
    if (const auto period = PeriodOf(batch)) {
        // The zero counts make Merge touch the period only, as the readings were added above.
        Merge({0, 0, period->first, period->second});
    }
}

void HistoryLosses::Add(const HistoryItem& item) {
    std::optional<std::pair<int64_t, int64_t>> period;
    if (const auto* trend = std::get_if<TrendBatch>(&item)) {
        AddTrend(*trend);
        return;
    }
    if (const auto* entry = std::get_if<HistoryEntry>(&item)) {
        ++entries;
        period = {entry->time, entry->time};
    } else {
        const auto& acknowledgement = std::get<HistoryAcknowledgement>(item);
        ++entries;
        period = {acknowledgement.time, acknowledgement.time};
    }
    if (period) {
        Merge({0, 0, period->first, period->second});
    }
}

void HistoryLosses::Merge(const HistoryLosses& other) {
    // Both ends at 0 stand for no period and must stay out of the minimum: 500 to 600 merged into
    // an empty tally gives 500 to 600, where a plain min would give 0 to 600.
    const bool hadPeriod = from != 0 || to != 0;
    const bool otherHasPeriod = other.from != 0 || other.to != 0;
    if (otherHasPeriod) {
        from = hadPeriod ? std::min(from, other.from) : other.from;
        to = hadPeriod ? std::max(to, other.to) : other.to;
    }
    entries += other.entries;
    readings += other.readings;
}

std::string HistoryLosses::Text() const {
    std::string text = "Не записано в журнал станции:";
    if (entries > 0) {
        text += " записей " + std::to_string(entries);
    }
    if (readings > 0) {
        text +=
            std::string(entries > 0 ? "," : "") + " показаний трендов " + std::to_string(readings);
    }
    if (from != 0 || to != 0) {
        text += " за период с " + LocalTimeText(from) + " по " + LocalTimeText(to);
    }
    return text;
}

HistoryQueue::PushResult HistoryQueue::Push(HistoryItem item) {
    PushResult result;
    if (auto* trend = std::get_if<TrendBatch>(&item)) {
        // With a limit of 3 and 3 batches waiting, one gives way. At a limit of 0 the queue stays
        // empty, so the new batch itself is counted as lost below.
        while (!trends_.empty() && trends_.size() >= trendLimit_) {
            losses_.AddTrend(trends_.front());
            trends_.pop_front();
            ++result.gaveWay;
        }
        if (trendLimit_ == 0) {
            losses_.Add(item);
            return result;
        }
        trends_.push_back(std::move(*trend));
        result.queued = true;
        return result;
    }
    if (entries_.size() >= entryLimit_) {
        losses_.Add(item);
        return result;
    }
    entries_.push_back(std::move(item));
    result.queued = true;
    return result;
}

// The limit is on the whole size of batch, what it already holds included: with 3 items in it and
// a limit of 5, two more are taken.
void HistoryQueue::TakeBatch(std::vector<HistoryItem>& batch, size_t limit) {
    while (!entries_.empty() && batch.size() < limit) {
        batch.push_back(std::move(entries_.front()));
        entries_.pop_front();
    }
    while (!trends_.empty() && batch.size() < limit) {
        batch.push_back(std::move(trends_.front()));
        trends_.pop_front();
    }
}

size_t HistoryQueue::DropAll() {
    // Read before the queues are cleared, because the store adds it to its count of settled items.
    const size_t count = Size();
    for (const HistoryItem& item : entries_) {
        losses_.Add(item);
    }
    for (const TrendBatch& trend : trends_) {
        losses_.AddTrend(trend);
    }
    entries_.clear();
    trends_.clear();
    return count;
}

int64_t HistoryQueue::LowestEntryId(int64_t fallback) const {
    int64_t lowest = fallback;
    // Looks through the whole queue instead of trusting the front entry to have the lowest id.
    for (const HistoryItem& item : entries_) {
        if (const auto* entry = std::get_if<HistoryEntry>(&item)) {
            lowest = std::min(lowest, entry->id);
        }
    }
    return lowest;
}

HistoryLosses HistoryQueue::TakeLosses() {
    HistoryLosses losses = losses_;
    losses_ = {};
    return losses;
}

}  // namespace tavrin
