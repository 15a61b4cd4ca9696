/*
 * Holds the present alarms in a vector and a flag that tells whether a new one has arrived. Adding
 * appends and raises the flag; the selective removals share one template that erases by predicate
 * and lowers the flag once nothing is left. Vector and flag change under the same lock here, so an
 * add cannot slip in between emptying the list and lowering the flag.
 */
#include "engine/alarm_list.h"

#include <algorithm>

namespace tavrin {

template <typename Predicate>
bool AlarmList::RemoveIf(Predicate predicate) {
    TCsLock lock(lock_);
    const size_t removed = std::erase_if(alarms_, predicate);
    if (alarms_.empty()) {
        // While other alarms remain the flag keeps its value, even if the alarm that raised it is
        // the one removed.
        newAlarm_.store(0);
    }
    return removed != 0;
}

bool AlarmList::AddAlarm(int32_t type, const std::string& text, uint8_t address, int32_t kind,
                         uint8_t device) {
    if (type == kAlarmNone) {
        return false;
    }
    const AlarmMessage alarm{type, address, kind, device, text};
    TCsLock lock(lock_);
    // Returning before the flag is touched keeps a repeated report of a lasting condition from
    // raising it again after ClearNewAlarm.
    if (std::find(alarms_.begin(), alarms_.end(), alarm) != alarms_.end()) {
        return false;
    }
    alarms_.push_back(alarm);
    newAlarm_.store(1);
    return true;
}

bool AlarmList::RemoveControllerAlarms(int32_t type, uint8_t address) {
    return RemoveIf([&](const AlarmMessage& alarm) {
        return alarm.type == type && alarm.address == address &&
               alarm.kind == kAlarmKindController && alarm.device == 0;
    });
}

bool AlarmList::RemoveOtherControllerAlarms(uint8_t address, int32_t keepType) {
    return RemoveIf([&](const AlarmMessage& alarm) {
        return alarm.address == address && alarm.type != keepType;
    });
}

bool AlarmList::RemoveOtherDeviceAlarms(uint8_t address, int32_t kind, uint8_t device,
                                        int32_t keepType) {
    // AddAlarm never stores kAlarmNone, so passing that as keepType spares nothing.
    return RemoveIf([&](const AlarmMessage& alarm) {
        return alarm.address == address && alarm.kind == kind && alarm.device == device &&
               alarm.type != keepType;
    });
}

void AlarmList::Clear() {
    TCsLock lock(lock_);
    alarms_.clear();
    newAlarm_.store(0);
}

bool AlarmList::GetAt(int index, AlarmMessage& message) const {
    TCsLock lock(lock_);
    // The list may have shrunk since the caller's GetCount, as each call locks separately; message
    // is then left unchanged.
    if (index < 0 || static_cast<size_t>(index) >= alarms_.size()) {
        return false;
    }
    message = alarms_[static_cast<size_t>(index)];
    return true;
}

int AlarmList::GetCount() const {
    TCsLock lock(lock_);
    return static_cast<int>(alarms_.size());
}

std::vector<AlarmMessage> AlarmList::GetAlarms() const {
    TCsLock lock(lock_);
    return alarms_;
}

}  // namespace tavrin
