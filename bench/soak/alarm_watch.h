#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/alarm_list.h"

namespace tavrin::soak {

// Follows the Engine's alarm list through its notifications: every NOTIFY_ALARMS_CHANGED
// is compared with the list as last seen (alarms raised and cleared), and the first
// NOTIFY_NEW_ALARM after which the list holds the probe's threshold-1 alarm ends the probe.
class AlarmWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit AlarmWatch(const AlarmList& alarms) : alarms_(alarms) {}

    // For every posted notification, on the posting thread.
    void OnPosted(uint32_t id);
    // The probe sensor was pushed over threshold 1 at `pushedAt` (again: a new measurement).
    void Expect(uint8_t address, uint8_t sensorNumber, Clock::time_point pushedAt);

    bool ProbeArrived() const;
    // Whether the alarm list, as last seen, still holds the probe's alarm.
    bool ProbeListed() const;
    // From the push to the notification; meaningful once the probe arrived.
    double ProbeLatencySeconds() const;
    int Raised() const;
    int Cleared() const;

private:
    void CompareWithLastSeen();
    void CheckProbe();

    const AlarmList& alarms_;
    mutable std::mutex mutex_;
    std::vector<AlarmMessage> lastSeen_;
    int raised_ = 0;
    int cleared_ = 0;
    bool expecting_ = false;
    bool arrived_ = false;
    AlarmMessage probe_;
    Clock::time_point pushedAt_;
    Clock::time_point arrivedAt_;
};

}  // namespace tavrin::soak
