#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/alarm_message.h"
#include "platform/critical_section.h"

namespace tavrin {

// The alarm conditions present right now, in the order they arose. Level-driven: each state
// report replaces a device's alarms with the one that matches, so an alarm lasts exactly as
// long as its condition. Callers post NOTIFY_ALARMS_CHANGED / NOTIFY_NEW_ALARM after an
// operation returns, never under the list's lock.
class AlarmList {
public:
    AlarmList() = default;
    AlarmList(const AlarmList&) = delete;
    AlarmList& operator=(const AlarmList&) = delete;

    // Appends the alarm and raises newAlarm; false for type 0 or when an equal alarm is
    // present (that one keeps its text).
    bool AddAlarm(int32_t type, const std::string& text, uint8_t address, int32_t kind,
                  uint8_t device);
    // Every remove operation returns whether it removed anything and lowers newAlarm when
    // the list is left empty.
    // The controller-level alarm of this type (kind 0, device 0).
    bool RemoveControllerAlarms(int32_t type, uint8_t address);
    // Every alarm of the controller, of any kind and device, whose type is not keepType.
    bool RemoveOtherControllerAlarms(uint8_t address, int32_t keepType);
    // Every alarm of the device whose type is not keepType; keepType 0 removes them all.
    bool RemoveOtherDeviceAlarms(uint8_t address, int32_t kind, uint8_t device, int32_t keepType);
    void Clear();

    bool GetAt(int index, AlarmMessage& message) const;
    int GetCount() const;
    // A copy of the whole list, for drawing it without holding the lock.
    std::vector<AlarmMessage> GetAlarms() const;

    // The new-alarm word: read by the beep timer and cleared by a click on the alerts strip
    // without the list's lock.
    bool IsNewAlarm() const { return newAlarm_.load() != 0; }
    void ClearNewAlarm() { newAlarm_.store(0); }

private:
    template <typename Predicate>
    bool RemoveIf(Predicate predicate);

    mutable TCriticalSection lock_;
    std::vector<AlarmMessage> alarms_;
    std::atomic<int32_t> newAlarm_{0};
};

}  // namespace tavrin
