#include "history/alarm_load.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace tavrin {
namespace {

constexpr int64_t kAppeared = 1;
constexpr int64_t kWent = 2;

// The columns every query here reads, in this order.
constexpr const char* kAlarmColumns =
    "id, time, event, address, device_kind, device, alarm_type, origin, gone, acked, ack_time";

struct AlarmRow {
    int64_t id = 0;
    int64_t time = 0;
    int64_t event = 0;
    AlarmLoadIdentity identity;
    int64_t origin = 0;
    std::optional<int64_t> gone;
    bool acked = false;
    std::optional<int64_t> ackTime;
};

AlarmRow ReadAlarmRow(const SqliteStatement& row, int first = 0) {
    AlarmRow alarm;
    alarm.id = row.Int(first);
    alarm.time = row.Int(first + 1);
    alarm.event = row.Int(first + 2);
    alarm.identity.address = static_cast<uint8_t>(row.Int(first + 3));
    alarm.identity.deviceKind = static_cast<int32_t>(row.Int(first + 4));
    alarm.identity.device = static_cast<int32_t>(row.Int(first + 5));
    alarm.identity.alarmType = static_cast<int32_t>(row.Int(first + 6));
    alarm.origin = row.Int(first + 7);
    if (!row.IsNull(first + 8)) {
        alarm.gone = row.Int(first + 8);
    }
    alarm.acked = row.Int(first + 9) != 0;
    if (!row.IsNull(first + 10)) {
        alarm.ackTime = row.Int(first + 10);
    }
    return alarm;
}

// b - a, held at the int64 range: a period may be open to either end.
int64_t Span(int64_t a, int64_t b) {
    int64_t span = 0;
    if (__builtin_sub_overflow(b, a, &span)) {
        return b > a ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return span;
}

// What one identity's appearances came to.
struct IdentityTally {
    int64_t count = 0;
    int64_t latestId = 0;  // its latest appeared entry: the words to show
    int64_t latestTime = std::numeric_limits<int64_t>::min();
    std::vector<int64_t> times;
};

// The most alarms within any window of `seconds` and the window's first alarm; times sorted.
std::pair<int64_t, int64_t> WorstWindow(const std::vector<int64_t>& times, int64_t seconds) {
    int64_t worst = 0;
    int64_t start = 0;
    size_t end = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        while (end < times.size() && Span(times[i], times[end]) < seconds) {
            ++end;
        }
        if (static_cast<int64_t>(end - i) > worst) {
            worst = static_cast<int64_t>(end - i);
            start = times[i];
        }
    }
    return {worst, start};
}

// Each window holding more than `limit` alarms, the overlapping ones joined; times sorted.
std::vector<AlarmFlood> Floods(const std::vector<int64_t>& times, int64_t seconds, int64_t limit) {
    std::vector<AlarmFlood> floods;
    size_t end = 0;
    size_t first = 0;
    size_t last = 0;
    bool open = false;
    auto close = [&] {
        floods.push_back({times[first], times[last], static_cast<int64_t>(last - first + 1)});
    };
    for (size_t i = 0; i < times.size(); ++i) {
        while (end < times.size() && Span(times[i], times[end]) < seconds) {
            ++end;
        }
        if (static_cast<int64_t>(end - i) <= limit) {
            continue;
        }
        if (open && i <= last) {
            last = end - 1;
            continue;
        }
        if (open) {
            close();
        }
        open = true;
        first = i;
        last = end - 1;
    }
    if (open) {
        close();
    }
    return floods;
}

// Separate minutes with `least` or more appearances, taken from the earliest, and the most
// within any one minute; times sorted.
std::pair<int64_t, int64_t> Chatter(const std::vector<int64_t>& times, int64_t seconds,
                                    int64_t least) {
    int64_t minutes = 0;
    const auto need = static_cast<size_t>(least - 1);
    for (size_t i = 0; i + need < times.size();) {
        if (Span(times[i], times[i + need]) < seconds) {
            ++minutes;
            const int64_t after = times[i];
            while (i < times.size() && Span(after, times[i]) < seconds) {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return {minutes, WorstWindow(times, seconds).first};
}

double Median(std::vector<int64_t> values) {
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(middle), values.end());
    const auto upper = static_cast<double>(values[middle]);
    if (values.size() % 2 == 1) {
        return upper;
    }
    const int64_t lower =
        *std::max_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(middle));
    return (static_cast<double>(lower) + upper) / 2;
}

// Works the period's entries into a load, one entry at a time, then the figures.
class LoadBuilder {
public:
    LoadBuilder(AlarmLoad& load, int64_t from, int64_t to) : load_(load), from_(from), to_(to) {}

    // An appeared or went entry of the period, in any order.
    void TakePeriodRow(const AlarmRow& row) {
        if (row.event == kWent) {
            if (row.origin != 0) {
                wentOrigins_.push_back(row.origin);
            }
            return;
        }
        appearedIds_.push_back(row.id);
        times_.push_back(row.time);
        if (row.identity.alarmType == 0) {
            ++load_.withoutIdentity;
        } else {
            IdentityTally& tally = tallies_[row.identity];
            ++tally.count;
            if (std::tie(row.time, row.id) > std::tie(tally.latestTime, tally.latestId)) {
                tally.latestTime = row.time;
                tally.latestId = row.id;
            }
            tally.times.push_back(row.time);
        }
        if (row.acked && row.ackTime) {
            delays_.push_back(std::max<int64_t>(0, Span(row.time, *row.ackTime)));
        } else {
            ++load_.unacknowledged;
        }
        TakeStanding(row);
    }

    // An alarm that appeared before the period and was still active in it.
    void TakeEarlierAlarm(const AlarmRow& row) {
        if (row.event == kAppeared && row.time < from_ && (!row.gone || *row.gone >= from_)) {
            TakeStanding(row);
        }
    }

    // Went entries of the period whose alarms appeared before it: their appeared entries.
    std::vector<int64_t> EarlierOrigins() {
        std::sort(appearedIds_.begin(), appearedIds_.end());
        std::vector<int64_t> earlier;
        for (int64_t origin : wentOrigins_) {
            if (!std::binary_search(appearedIds_.begin(), appearedIds_.end(), origin)) {
                earlier.push_back(origin);
            }
        }
        return earlier;
    }

    // The figures; words still to be read for the alarms named (their ids in WordsWanted).
    void Finish() {
        load_.alarms = static_cast<int64_t>(times_.size());
        std::sort(times_.begin(), times_.end());
        for (auto& [identity, tally] : tallies_) {
            std::sort(tally.times.begin(), tally.times.end());
        }
        const double seconds = static_cast<double>(to_) - static_cast<double>(from_) + 1;
        load_.averagePerWindow =
            static_cast<double>(load_.alarms) * AlarmLoad::kWindowSeconds / seconds;
        std::tie(load_.worstWindowCount, load_.worstWindowStart) =
            WorstWindow(times_, AlarmLoad::kWindowSeconds);
        load_.floods = Floods(times_, AlarmLoad::kWindowSeconds, AlarmLoad::kFloodAlarms);
        FinishFrequent();
        FinishChattering();
        FinishStanding();
        load_.acknowledged = static_cast<int64_t>(delays_.size());
        if (!delays_.empty()) {
            load_.medianAcknowledgeSeconds = Median(std::move(delays_));
        }
    }

    // Each alarm of the report and the entry whose title and text it shows.
    std::vector<std::pair<AlarmLoadAlarm*, int64_t>> WordsWanted() {
        std::vector<std::pair<AlarmLoadAlarm*, int64_t>> wanted;
        for (FrequentAlarm& frequent : load_.frequent) {
            wanted.emplace_back(&frequent.alarm, tallies_[frequent.alarm.identity].latestId);
        }
        for (ChatteringAlarm& chattering : load_.chattering) {
            wanted.emplace_back(&chattering.alarm, tallies_[chattering.alarm.identity].latestId);
        }
        for (StandingAlarm& standing : load_.standing) {
            wanted.emplace_back(&standing.alarm, standing.entryId);
        }
        return wanted;
    }

private:
    void TakeStanding(const AlarmRow& row) {
        const int64_t end = row.gone && *row.gone <= to_ ? *row.gone : to_;
        const int64_t seconds = Span(row.time, end);
        if (seconds > AlarmLoad::kStandingSeconds) {
            StandingAlarm standing;
            standing.alarm.identity = row.identity;
            standing.entryId = row.id;
            standing.since = row.time;
            standing.seconds = seconds;
            standing.activeAtEnd = !row.gone || *row.gone > to_;
            load_.standing.push_back(std::move(standing));
        }
    }

    void FinishStanding() {
        // A file written by others may close one alarm twice (within and after the period).
        std::vector<StandingAlarm>& standing = load_.standing;
        std::sort(standing.begin(), standing.end(),
                  [](const auto& a, const auto& b) { return a.entryId < b.entryId; });
        standing.erase(
            std::unique(standing.begin(), standing.end(),
                        [](const auto& a, const auto& b) { return a.entryId == b.entryId; }),
            standing.end());
        std::sort(standing.begin(), standing.end(), [](const auto& a, const auto& b) {
            return std::tie(b.seconds, a.since, a.entryId) <
                   std::tie(a.seconds, b.since, b.entryId);
        });
    }

    void FinishFrequent() {
        for (const auto& [identity, tally] : tallies_) {
            load_.frequent.push_back({{identity, {}, {}}, tally.count});
        }
        // The map is in identity order and the sort stable: ties stay in it.
        std::stable_sort(load_.frequent.begin(), load_.frequent.end(),
                         [](const auto& a, const auto& b) { return a.count > b.count; });
        if (load_.frequent.size() > AlarmLoad::kFrequentCount) {
            load_.frequent.resize(AlarmLoad::kFrequentCount);
        }
    }

    void FinishChattering() {
        for (const auto& [identity, tally] : tallies_) {
            const auto [minutes, worst] =
                Chatter(tally.times, AlarmLoad::kChatterSeconds, AlarmLoad::kChatterAlarms);
            if (minutes > 0) {
                load_.chattering.push_back({{identity, {}, {}}, minutes, worst});
            }
        }
        std::stable_sort(load_.chattering.begin(), load_.chattering.end(),
                         [](const auto& a, const auto& b) { return a.minutes > b.minutes; });
    }

    AlarmLoad& load_;
    const int64_t from_;
    const int64_t to_;
    std::vector<int64_t> times_;
    std::vector<int64_t> appearedIds_;
    std::vector<int64_t> wentOrigins_;
    std::vector<int64_t> delays_;
    std::map<AlarmLoadIdentity, IdentityTally> tallies_;
};

}  // namespace

AlarmLoad AlarmLoadReport::Compute(int64_t from, int64_t to) {
    AlarmLoad load;
    load.from = from;
    load.to = to;
    if (from > to) {
        load.status = AlarmLoadStatus::kBadPeriod;
        return load;
    }
    if (!db_) {
        db_ = SqliteDb::Open(file_, true, load.error);
    }
    auto failed = [&] {
        const SqliteError error = db_ ? db_->LastError() : load.error;
        load = AlarmLoad{};
        load.from = from;
        load.to = to;
        load.status = AlarmLoadStatus::kUnreadable;
        load.error = error;
        db_.reset();  // a file put right since is opened afresh next time
        return load;
    };
    if (!db_) {
        return failed();
    }
    SqliteDb& db = *db_;
    if (!db.Exec("BEGIN")) {  // one snapshot for every query below
        return failed();
    }
    LoadBuilder builder(load, from, to);
    bool ok = true;
    {
        // The period's lowest and highest ids come from the time index alone; the table is
        // then read through that range in its own order, not looked up row by row, and the
        // time checked again. Ids follow the time of writing, so the range holds little else.
        // Went entries show which alarms of earlier periods went within the period.
        SqliteStatement ids(db, "SELECT min(id), max(id) FROM entries WHERE time BETWEEN ? AND ?");
        ids.Bind(1, from).Bind(2, to);
        const bool any = ids.Step() && !ids.IsNull(0);
        SqliteStatement period(db, std::string("SELECT ") + kAlarmColumns +
                                       " FROM entries WHERE id BETWEEN ?3 AND ?4 AND +time "
                                       "BETWEEN ?1 AND ?2 AND event IN (1, 2)");
        period.Bind(1, from)
            .Bind(2, to)
            .Bind(3, any ? ids.Int(0) : 1)
            .Bind(4, any ? ids.Int(1) : 0);
        while (period.Step()) {
            builder.TakePeriodRow(ReadAlarmRow(period));
        }
        ok = !ids.Failed() && !period.Failed();
    }
    if (ok) {
        SqliteStatement byId(db,
                             std::string("SELECT ") + kAlarmColumns + " FROM entries WHERE id = ?");
        for (int64_t origin : builder.EarlierOrigins()) {
            byId.Reset();
            byId.Bind(1, origin);
            if (byId.Step()) {
                builder.TakeEarlierAlarm(ReadAlarmRow(byId));
            }
        }
        ok = !byId.Failed();
    }
    if (ok) {
        // Still open: the open alarms' own index, not the time index ("+time").
        SqliteStatement open(db, std::string("SELECT ") + kAlarmColumns +
                                     " FROM entries WHERE event = 1 AND gone IS NULL AND "
                                     "+time < ?");
        open.Bind(1, from);
        while (open.Step()) {
            builder.TakeEarlierAlarm(ReadAlarmRow(open));
        }
        ok = !open.Failed();
    }
    if (ok) {
        // Active through the whole period and gone after it: their went entries come later.
        SqliteStatement later(db, std::string("SELECT a.id, a.time, a.event, a.address, "
                                              "a.device_kind, a.device, a.alarm_type, a.origin, "
                                              "a.gone, a.acked, a.ack_time FROM entries w JOIN "
                                              "entries a ON a.id = w.origin WHERE w.event = 2 "
                                              "AND w.time > ?1 AND a.event = 1 AND a.time < ?2"));
        later.Bind(1, to).Bind(2, from);
        while (later.Step()) {
            builder.TakeEarlierAlarm(ReadAlarmRow(later));
        }
        ok = !later.Failed();
    }
    if (ok) {
        builder.Finish();
        SqliteStatement words(db, "SELECT title, text FROM entries WHERE id = ?");
        for (auto& [alarm, id] : builder.WordsWanted()) {
            words.Reset();
            words.Bind(1, id);
            if (words.Step()) {
                alarm->title = words.Text(0);
                alarm->text = words.Text(1);
            }
        }
        ok = !words.Failed();
    }
    if (!ok) {
        db.Exec("ROLLBACK");
        return failed();
    }
    db.Exec("COMMIT");
    return load;
}

}  // namespace tavrin
