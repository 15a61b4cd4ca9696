/*
 * Turns successive snapshots of the alarm list into journal entries by comparing each one with the
 * alarms still open. An open alarm missing from the snapshot is closed by an entry whose origin is
 * the id of its opening entry. An alarm not yet open gets an opening entry, and the id the store
 * returns is kept for that later link.
 */
#include "engine/alarm_history.h"

#include <algorithm>

#include "history/history_store.h"

namespace tavrin {
namespace {

HistoryEntry AlarmEntry(HistoryEvent event, const AlarmMessage& alarm, int64_t now,
                        std::string title) {
    HistoryEntry entry;
    entry.event = event;
    entry.time = now;
    entry.address = alarm.address;
    entry.title = std::move(title);
    entry.alarmType = alarm.type;
    entry.deviceKind = alarm.kind;
    entry.device = alarm.device;
    entry.text = alarm.text;
    return entry;
}

}  // namespace

void AlarmHistory::Update(const std::vector<AlarmMessage>& present, int64_t now) {
    // Held across the calls to the store and titleOf_, so neither may call back into this object:
    // the mutex is not recursive.
    std::lock_guard<std::mutex> hold(mutex_);
    // Gone first, so a device whose alarm changed kind reads "went", then "appeared".
    for (auto it = open_.begin(); it != open_.end();) {
        if (std::find(present.begin(), present.end(), it->alarm) != present.end()) {
            ++it;
            continue;
        }
        HistoryEntry went =
            AlarmEntry(HistoryEvent::kAlarmWent, it->alarm, now, titleOf_(it->alarm.address));
        went.origin = it->entryId;
        store_.Append(std::move(went));
        it = open_.erase(it);
    }
    for (const AlarmMessage& alarm : present) {
        // Alarms added earlier in this loop count as known, so equal alarms in one snapshot get a
        // single entry.
        const bool known = std::any_of(open_.begin(), open_.end(),
                                       [&](const OpenAlarm& o) { return o.alarm == alarm; });
        if (!known) {
            const int64_t id = store_.Append(
                AlarmEntry(HistoryEvent::kAlarmAppeared, alarm, now, titleOf_(alarm.address)));
            open_.push_back({alarm, id});
        }
    }
}

size_t AlarmHistory::OpenCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return open_.size();
}

}  // namespace tavrin
