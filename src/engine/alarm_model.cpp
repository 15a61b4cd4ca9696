/*
 * Keeps the list of open alarms and journals each one's appearing and going. The public calls
 * compare that list with what was just read, and Appear, Go, MakeUnknown and MakeActive carry out
 * the result: they change the list, append to the store where an entry is due, and queue a change
 * through Tell. A Calling object holds the lock meanwhile and delivers the queue after releasing
 * it. Start, Stop, Update and the link and read calls run FollowReplacedFile first, because the
 * kept entry ids mean something only in the file they were written to.
 */
#include "engine/alarm_model.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "history/history_reader.h"
#include "history/history_store.h"

namespace tavrin {
namespace {

// Fills what an appeared and a went entry have in common; Go adds the clearance and the origin
// that only a went entry has.
HistoryEntry AlarmEntry(HistoryEvent event, const AlarmRecord& alarm, int64_t time) {
    HistoryEntry entry;
    entry.event = event;
    entry.time = time;
    entry.address = alarm.identity.address;
    entry.title = alarm.title;
    entry.alarmType = alarm.identity.type;
    entry.deviceKind = alarm.identity.kind;
    entry.device = alarm.identity.device;
    entry.text = alarm.text;
    return entry;
}

AlarmRecord Loaded(const HistoryEntry& entry, int64_t unknownSince) {
    AlarmRecord alarm;
    alarm.identity = AlarmIdentity::Of(entry);
    alarm.entryId = entry.id;
    alarm.appeared = entry.time;
    alarm.text = entry.text;
    alarm.title = entry.title;
    alarm.presence = AlarmPresence::kUnknown;
    // The later of the two times counts: an alarm of time 500 in a journal whose last time is 900
    // is unknown since 900, and a last time of 0 leaves it at 500.
    alarm.unknownSince = std::max(entry.time, unknownSince);
    alarm.unseenBy = AlarmClearance::kAfterRestart;
    return alarm;
}

}  // namespace

// Holds the model's lock for one call; on leaving, releases it and then tells the observer
// what the call decided, so that the observer may take locks of its own.
class AlarmModel::Calling {
public:
    // Must be the first local of a call: it is then destroyed last, when no iterator or reference
    // into open_ is in use any more.
    explicit Calling(AlarmModel& model) : model_(model), hold_(model.mutex_) {}
    Calling(const Calling&) = delete;
    Calling& operator=(const Calling&) = delete;
    ~Calling() {
        // Queue and observer are both taken out while the lock is still held, since another thread
        // may change either as soon as it is free.
        std::vector<AlarmChange> changes = std::exchange(model_.changes_, {});
        AlarmObserver* observer = model_.observer_;
        hold_.unlock();
        if (observer && !changes.empty()) {
            observer->AlarmsChanged(changes);
        }
    }

private:
    AlarmModel& model_;
    std::unique_lock<std::mutex> hold_;
};

AlarmIdentity AlarmIdentity::Of(const AlarmMessage& alarm) {
    return {alarm.address, alarm.kind, alarm.device, alarm.type};
}

AlarmIdentity AlarmIdentity::Of(const HistoryEntry& entry) {
    return {entry.address, entry.deviceKind, entry.device, entry.alarmType};
}

AlarmModel::AlarmModel(HistoryStore& store, TitleOf titleOf, int64_t now)
    : store_(store), titleOf_(std::move(titleOf)) {
    // A plain lock is enough here: no observer can be set yet, so Tell queues nothing that would
    // have to be delivered.
    std::lock_guard<std::mutex> hold(mutex_);
    Load(now);
}

void AlarmModel::Load(int64_t now) {
    // Taken before the file is read: a replacement found after it is a change.
    fileGeneration_ = store_.FileGeneration();
    HistoryReader reader(store_.File());
    const std::optional<std::vector<HistoryEntry>> entries = reader.OpenAlarms();
    if (!entries) {
        // The model then begins with an empty list, and a condition still present gets a new
        // appeared entry at the next Update.
        std::fprintf(stderr, "station journal: %s: its open alarms could not be read: %s\n",
                     store_.File().c_str(), reader.LastError().message.c_str());
        return;
    }
    // Where the previous run stopped watching: its alarms are unknown since then.
    const int64_t lastTime = reader.LastTime();
    for (const HistoryEntry& entry : *entries) {
        open_.push_back(Loaded(entry, lastTime));
    }
    // Oldest first: of the same alarm open twice the later entry is kept.
    for (auto it = open_.begin(); it != open_.end();) {
        const AlarmIdentity identity = it->identity;
        // Only later records are compared, so of A, B, A the first A goes while B and the last A
        // stay.
        const bool twice = std::any_of(it + 1, open_.end(), [&](const AlarmRecord& later) {
            return later.identity == identity;
        });
        // Both branches give the next position to look at, as Go returns the iterator that follows
        // the erased record.
        it = twice || identity.type == kAlarmNone ? Go(it, AlarmClearance::kAfterRestart, now)
                                                  : it + 1;
    }
}

void AlarmModel::Start(const std::vector<uint8_t>& controllers, int64_t now) {
    Calling call(*this);
    FollowReplacedFile();
    for (auto it = open_.begin(); it != open_.end();) {
        const uint8_t address = it->identity.address;
        if (std::find(controllers.begin(), controllers.end(), address) == controllers.end()) {
            // The title lookup goes by the caller's current controller list, so that list must be
            // renewed before Start; an empty title makes Go keep the recorded one.
            it = Go(it, AlarmClearance::kControllerRemoved, now);
            continue;
        }
        MakeUnknown(*it, AlarmClearance::kAfterRestart, now);
        ++it;
    }
}

void AlarmModel::Stop(int64_t now) {
    Calling call(*this);
    FollowReplacedFile();
    for (AlarmRecord& alarm : open_) {
        MakeUnknown(alarm, AlarmClearance::kAfterRestart, now);
    }
}

void AlarmModel::Update(const std::vector<AlarmMessage>& present, int64_t now) {
    Calling call(*this);
    FollowReplacedFile();
    const auto isPresent = [&present](const AlarmIdentity& identity) {
        return std::any_of(present.begin(), present.end(), [&](const AlarmMessage& alarm) {
            return AlarmIdentity::Of(alarm) == identity;
        });
    };
    // Gone first, so a device whose alarm changed kind reads "went", then "appeared". Only
    // what was seen present goes: an unknown alarm is not on the strip, and not gone.
    for (auto it = open_.begin(); it != open_.end();) {
        // A present alarm that was unknown becomes active under its old entry, so no second
        // appeared entry is written.
        if (isPresent(it->identity)) {
            MakeActive(*it, now);
            ++it;
        } else if (it->presence == AlarmPresence::kActive) {
            it = Go(it, AlarmClearance::kSeen, now);
        } else {
            ++it;
        }
    }
    for (const AlarmMessage& alarm : present) {
        // New alarms go to the end, which keeps the list oldest first. The search is repeated for
        // each one, so a duplicate within the present list finds the record just added and is not
        // journalled twice.
        if (Find(AlarmIdentity::Of(alarm)) == open_.end()) {
            Appear(alarm, now);
        }
    }
}

void AlarmModel::LinkLost(uint8_t address, int64_t now) {
    Calling call(*this);
    FollowReplacedFile();
    for (AlarmRecord& alarm : open_) {
        // The link's own alarms are what the strip shows of the controller now.
        if (alarm.identity.address == address && alarm.identity.IsDevice()) {
            // The cause is kept in unseenBy and becomes the clearance if the next read does not
            // find the alarm.
            MakeUnknown(alarm, AlarmClearance::kAfterLinkLoss, now);
        }
    }
}

// Settles only unknown alarms. If sensor 5 has threshold 1 (type 7) unknown and is read with type
// 8, the old alarm goes with its unseenBy as clearance; the new one is added later by Update.
void AlarmModel::DeviceRead(uint8_t address, int32_t kind, int32_t device, int32_t type,
                            int64_t now) {
    Calling call(*this);
    FollowReplacedFile();
    for (auto it = open_.begin(); it != open_.end();) {
        const AlarmIdentity& identity = it->identity;
        if (identity.address != address || identity.kind != kind || identity.device != device ||
            it->presence != AlarmPresence::kUnknown) {
            ++it;
        } else if (identity.type == type) {
            MakeActive(*it, now);
            ++it;
        } else {
            it = Go(it, it->unseenBy, now);
        }
    }
}

// Must follow the DeviceRead calls, which make active what is still there; whatever is unknown by
// now was not found. The kind is not checked, so the controller's own unknown alarms go here too.
void AlarmModel::ControllerRead(uint8_t address, int64_t now) {
    Calling call(*this);
    FollowReplacedFile();
    for (auto it = open_.begin(); it != open_.end();) {
        if (it->identity.address == address && it->presence == AlarmPresence::kUnknown) {
            it = Go(it, it->unseenBy, now);
        } else {
            ++it;
        }
    }
}

void AlarmModel::SetObserver(AlarmObserver* observer) {
    Calling call(*this);
    // Set before the loop because Tell queues only when there is an observer; with null the loop
    // leaves the queue empty.
    observer_ = observer;
    for (const AlarmRecord& alarm : open_) {
        Tell(AlarmChange::Kind::kHeld, alarm, alarm.appeared);
    }
}

std::vector<AlarmRecord> AlarmModel::Alarms() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return open_;
}

size_t AlarmModel::OpenCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return open_.size();
}

void AlarmModel::FollowReplacedFile() {
    const uint64_t generation = store_.FileGeneration();
    if (generation == fileGeneration_) {
        return;
    }
    fileGeneration_ = generation;
    // Forgotten with the old file: to an observer they are gone, as they would have gone.
    for (const AlarmRecord& alarm : open_) {
        if (alarm.presence == AlarmPresence::kUnknown) {
            // Told before the erase below, and with the time it went out of sight, since nothing
            // was seen of it after that.
            Tell(AlarmChange::Kind::kWent, alarm, alarm.unknownSince, alarm.unseenBy);
        }
    }
    std::erase_if(
        open_, [](const AlarmRecord& alarm) { return alarm.presence == AlarmPresence::kUnknown; });
    for (AlarmRecord& alarm : open_) {
        // The original time is kept, but the id must be renewed: Go later writes it as the origin
        // of the went entry.
        alarm.entryId =
            store_.Append(AlarmEntry(HistoryEvent::kAlarmAppeared, alarm, alarm.appeared));
    }
}

void AlarmModel::Appear(const AlarmMessage& message, int64_t now) {
    AlarmRecord alarm;
    alarm.identity = AlarmIdentity::Of(message);
    alarm.appeared = now;
    alarm.text = message.text;
    alarm.title = titleOf_(message.address);
    // Appended before Tell and push_back, so that both the observer's copy and the kept record
    // carry the entry's id.
    alarm.entryId = store_.Append(AlarmEntry(HistoryEvent::kAlarmAppeared, alarm, now));
    Tell(AlarmChange::Kind::kAppeared, alarm, now);
    open_.push_back(std::move(alarm));
}

// Closes one alarm in the journal, for the observer and in the list. The erase invalidates
// iterators from this record on, so callers must continue from the returned one.
AlarmModel::Iterator AlarmModel::Go(Iterator alarm, AlarmClearance clearance, int64_t now) {
    HistoryEntry went = AlarmEntry(HistoryEvent::kAlarmWent, *alarm, now);
    // The controller's name as it is now; one no longer in the settings keeps the old.
    if (std::string title = titleOf_(alarm->identity.address); !title.empty()) {
        went.title = std::move(title);
    }
    if (clearance != AlarmClearance::kSeen) {
        went.text += std::string(" (") + AlarmClearanceText(clearance) + ")";
    }
    went.clearance = clearance;
    // Ties the went entry to the appeared entry of the same alarm.
    went.origin = alarm->entryId;
    // The observer's copy gets the current title but keeps the plain text, without the clearance
    // in brackets.
    AlarmRecord told = *alarm;
    told.title = went.title;
    Tell(AlarmChange::Kind::kWent, told, now, clearance);
    store_.Append(std::move(went));
    return open_.erase(alarm);
}

// The first cause wins: with the link lost at 100 and polling stopped at 200, the alarm stays
// unknown since 100 with kAfterLinkLoss.
void AlarmModel::MakeUnknown(AlarmRecord& alarm, AlarmClearance cause, int64_t now) {
    if (alarm.presence == AlarmPresence::kUnknown) {
        return;  // unknown since earlier, for the earlier reason
    }
    alarm.presence = AlarmPresence::kUnknown;
    alarm.unknownSince = now;
    alarm.unseenBy = cause;
    Tell(AlarmChange::Kind::kUnknown, alarm, now);
}

// Entry id and appearing time stay untouched, so the alarm goes on as the same one; unknownSince
// and unseenBy keep old values that count only while unknown.
void AlarmModel::MakeActive(AlarmRecord& alarm, int64_t now) {
    if (alarm.presence == AlarmPresence::kActive) {
        return;
    }
    alarm.presence = AlarmPresence::kActive;
    Tell(AlarmChange::Kind::kActive, alarm, now);
}

void AlarmModel::Tell(AlarmChange::Kind kind, const AlarmRecord& alarm, int64_t now,
                      AlarmClearance clearance) {
    if (observer_) {
        // The record is copied into the queue, so the caller may change or erase it afterwards.
        // The lock must be held.
        changes_.push_back({kind, alarm, clearance, now});
    }
}

AlarmModel::Iterator AlarmModel::Find(const AlarmIdentity& identity) {
    return std::find_if(open_.begin(), open_.end(),
                        [&](const AlarmRecord& alarm) { return alarm.identity == identity; });
}

}  // namespace tavrin
