#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/alarm_message.h"
#include "history/history_entry.h"

namespace tavrin {

class HistoryStore;

// What makes an alarm the same alarm: its controller, what it is about (the controller
// itself, or a sensor or relay and the device's number) and its condition. The journal's
// alarm entries carry it (address, device_kind, device, alarm_type).
struct AlarmIdentity {
    uint8_t address = 0;
    int32_t kind = kAlarmKindController;
    int32_t device = 0;
    int32_t type = kAlarmNone;

    bool operator==(const AlarmIdentity&) const = default;
    bool IsDevice() const { return kind != kAlarmKindController; }
    static AlarmIdentity Of(const AlarmMessage& alarm);
    static AlarmIdentity Of(const HistoryEntry& entry);
};

// Whether the station sees an open alarm's condition now.
enum class AlarmPresence {
    kActive,   // present as the controller's states were last read
    kUnknown,  // its controller's states not read since its link was lost or the station started
};

// An alarm that appeared and has not gone, as the model keeps it.
struct AlarmRecord {
    AlarmIdentity identity;
    int64_t entryId = 0;   // its "appeared" entry in the journal
    int64_t appeared = 0;  // when it appeared
    std::string text;
    std::string title;
    AlarmPresence presence = AlarmPresence::kActive;
    // While unknown: since when, and how its went entry is marked if its controller's next
    // read no longer finds it (kAfterLinkLoss or kAfterRestart).
    int64_t unknownSince = 0;
    AlarmClearance unseenBy = AlarmClearance::kSeen;
};

// One decision of the model, as an observer hears it.
struct AlarmChange {
    enum class Kind {
        kAppeared,  // a new alarm
        kWent,      // gone, `clearance` saying how it was found gone
        kUnknown,   // its condition out of sight since `alarm.unknownSince`
        kActive,    // seen present again after being unknown
        kHeld,      // open when the observer came: as `alarm.presence` says
    };
    Kind kind = Kind::kAppeared;
    AlarmRecord alarm;
    AlarmClearance clearance = AlarmClearance::kSeen;  // kWent only
    int64_t time = 0;
};

// Hears the model's decisions, in the order it took them, never under the model's lock.
class AlarmObserver {
public:
    virtual ~AlarmObserver() = default;
    virtual void AlarmsChanged(const std::vector<AlarmChange>& changes) = 0;
};

// The station's alarms, beside the strip's list, kept so that an alarm stays the same alarm
// across a lost link and a restart of the station. The strip shows what is present now; the
// model follows it while a controller's states are read, and holds its alarms as unknown
// while they are not: neither gone nor appeared again. Once the controller's states have been
// read, an alarm still present goes on as it was (same journal entry, its acknowledgement
// standing) and one that is not goes then, marked as found gone rather than seen to go. The
// journal is the model's memory: at start it takes up the alarms the journal holds open.
//
// The Engine tells it, in this order for each event: a lost link (LinkLost) before the strip
// drops the controller's alarms, a device's state (DeviceRead) before the strip changes for
// it, a controller read through (ControllerRead) before its link alarms leave the strip.
// Any thread; calls are serialised. Titles are asked of the Engine under the model's lock:
// the Engine never calls in holding a lock of its own.
class AlarmModel {
public:
    using TitleOf = std::function<std::string(uint8_t address)>;

    // Takes up the alarms the store's file holds open, unknown until their controllers are
    // read. Of two open alarms that are the same alarm (a run that could not read the file at
    // its start), the older goes now; one that names no condition as well.
    AlarmModel(HistoryStore& store, TitleOf titleOf, int64_t now);
    AlarmModel(const AlarmModel&) = delete;
    AlarmModel& operator=(const AlarmModel&) = delete;

    // Polling starts on these controllers: every alarm is unknown until its controller is
    // read, and those of a controller no longer among them go now, marked so.
    void Start(const std::vector<uint8_t>& controllers, int64_t now);
    // Polling stopped: every alarm is unknown.
    void Stop(int64_t now);
    // The strip's alarm list as it is now.
    void Update(const std::vector<AlarmMessage>& present, int64_t now);
    // The controller's link is lost (or not made, or a foreign device answers): its sensor and
    // relay alarms are unknown.
    void LinkLost(uint8_t address, int64_t now);
    // A device's state was read: the alarm type it stands for, kAlarmNone when normal. Its
    // unknown alarms of another type go, marked; one of this type is active again.
    void DeviceRead(uint8_t address, int32_t kind, int32_t device, int32_t type, int64_t now);
    // The controller's states have all been read (its link made or made again): its alarms
    // still unknown go, marked.
    void ControllerRead(uint8_t address, int64_t now);

    // The observer (null: none) hears every open alarm now, as kHeld, then each decision.
    // Set before polling starts; it must outlive the model or be unset.
    void SetObserver(AlarmObserver* observer);

    // The open alarms, oldest first.
    std::vector<AlarmRecord> Alarms() const;
    size_t OpenCount() const;

private:
    using Iterator = std::vector<AlarmRecord>::iterator;

    // Hands what the call decided to the observer once the lock is released.
    class Calling;

    void Load(int64_t now);
    // A damaged file was replaced under the model: the new one holds none of its alarms. The
    // present ones appear in it again; the unknown ones are forgotten with the old file.
    void FollowReplacedFile();
    void Appear(const AlarmMessage& alarm, int64_t now);
    Iterator Go(Iterator alarm, AlarmClearance clearance, int64_t now);
    void MakeUnknown(AlarmRecord& alarm, AlarmClearance cause, int64_t now);
    void MakeActive(AlarmRecord& alarm, int64_t now);
    void Tell(AlarmChange::Kind kind, const AlarmRecord& alarm, int64_t now,
              AlarmClearance clearance = AlarmClearance::kSeen);
    Iterator Find(const AlarmIdentity& identity);

    HistoryStore& store_;
    TitleOf titleOf_;
    mutable std::mutex mutex_;
    std::vector<AlarmRecord> open_;
    uint64_t fileGeneration_ = 0;  // the store's file the entry ids refer to
    AlarmObserver* observer_ = nullptr;
    std::vector<AlarmChange> changes_;  // decided under the lock, not yet told
};

}  // namespace tavrin
