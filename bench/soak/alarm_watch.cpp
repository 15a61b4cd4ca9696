/*
 * Turns the Engine's notifications into counts of raised and cleared alarms and into the timed
 * arrival of one probe alarm. The posting thread enters through OnPosted, while Expect arms the
 * probe and the getters read the results; mutex_ guards what they share. Change notifications
 * refresh lastSeen_, which ProbeListed searches, whereas new-alarm notifications search a fresh
 * copy of the list and leave lastSeen_ alone.
 */
#include "alarm_watch.h"

#include <algorithm>

#include "engine/notification_ids.h"

namespace tavrin::soak {
namespace {

// Works as a set difference, so order does not matter: from {A, B} against in {B, C} gives 1, for
// A.
int CountMissing(const std::vector<AlarmMessage>& from, const std::vector<AlarmMessage>& in) {
    return static_cast<int>(std::count_if(from.begin(), from.end(), [&](const AlarmMessage& a) {
        return std::find(in.begin(), in.end(), a) == in.end();
    }));
}

}  // namespace

void AlarmWatch::OnPosted(uint32_t id) {
    if (id == NOTIFY_ALARMS_CHANGED) {
        CompareWithLastSeen();
    } else if (id == NOTIFY_NEW_ALARM) {
        CheckProbe();
    }
}

void AlarmWatch::CompareWithLastSeen() {
    std::vector<AlarmMessage> now = alarms_.GetAlarms();
    std::lock_guard<std::mutex> hold(mutex_);
    raised_ += CountMissing(now, lastSeen_);
    cleared_ += CountMissing(lastSeen_, now);
    lastSeen_ = std::move(now);
}

void AlarmWatch::CheckProbe() {
    // Taken before the list is copied and the lock awaited, so neither adds to the measured
    // latency.
    const Clock::time_point at = Clock::now();
    std::vector<AlarmMessage> now = alarms_.GetAlarms();
    std::lock_guard<std::mutex> hold(mutex_);
    if (expecting_ && !arrived_ && std::find(now.begin(), now.end(), probe_) != now.end()) {
        arrived_ = true;
        arrivedAt_ = at;
    }
}

void AlarmWatch::Expect(uint8_t address, uint8_t sensorNumber, Clock::time_point pushedAt) {
    std::lock_guard<std::mutex> hold(mutex_);
    probe_.type = kAlarmThreshold1;
    probe_.address = address;
    probe_.kind = kAlarmKindSensor;
    probe_.device = sensorNumber;
    pushedAt_ = pushedAt;
    expecting_ = true;
    // Reset for each push, so CheckProbe can time the next arrival afresh.
    arrived_ = false;
}

bool AlarmWatch::ProbeListed() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return expecting_ && std::find(lastSeen_.begin(), lastSeen_.end(), probe_) != lastSeen_.end();
}

bool AlarmWatch::ProbeArrived() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return arrived_;
}

double AlarmWatch::ProbeLatencySeconds() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::chrono::duration<double>(arrivedAt_ - pushedAt_).count();
}

int AlarmWatch::Raised() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return raised_;
}

int AlarmWatch::Cleared() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return cleared_;
}

}  // namespace tavrin::soak
