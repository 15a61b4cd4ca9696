#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/alarm_message.h"
#include "engine/alarm_model.h"
#include "engine/plant_facts.h"
#include "model/controller_snapshot.h"
#include "publish/publisher.h"

namespace tavrin {

// Turns what the Engine knows into the publisher's topics: a controller's state, its
// sensors and relays, the alarm list and an event for each alarm that comes or goes. Only
// what differs from the last message of a topic is published (a full line refreshes every
// few seconds); a sensor is published again at least once a minute even when nothing about it
// changed, so a subscriber can tell a quiet sensor from a dead station. The publisher never
// waits, so this may be called from the poll thread; calls are serialised.
//
// With the station journal the alarms follow the alarm model, so that an alarm out of sight
// (its controller's link lost, the station restarted) stays in the list as unknown rather than
// being cleared and raised again; without it, they follow the strip.
class PlantPublishing final : public AlarmObserver {
public:
    using TitleOf = std::function<std::string(uint8_t address)>;

    static constexpr int64_t kSensorRepeatSeconds = 60;

    PlantPublishing(Publisher& publisher, bool homeAssistant)
        : publisher_(publisher), homeAssistant_(homeAssistant) {}

    // One controller as a snapshot shows it at `now` (station time).
    void Controller(const ControllerSnapshot& snapshot, int64_t now);
    // The alarm list as it is now.
    void Alarms(const std::vector<AlarmMessage>& present, int64_t now, const TitleOf& titleOf);
    // The alarm model's decisions.
    void AlarmsChanged(const std::vector<AlarmChange>& changes) override;

private:
    struct SentSensor {
        PublishedSensor sensor;
        int64_t sentAt = 0;
    };
    struct OpenAlarm {
        AlarmMessage alarm;
        std::string controller;
        int64_t since = 0;
        std::optional<int64_t> unknownSince{};
    };

    void PublishState(const PublishedController& controller);
    void PublishSensors(const PlantFacts& facts, bool tableKnown, int64_t now);
    void PublishRelays(const PlantFacts& facts, bool tableKnown);
    // Whether the list changed.
    bool FollowChange(const AlarmChange& change);
    void PublishAlarmList(int64_t now);

    Publisher& publisher_;
    const bool homeAssistant_;
    std::mutex mutex_;
    std::map<uint8_t, PublishedController> states_;
    std::map<std::pair<uint8_t, unsigned>, SentSensor> sensors_;
    std::map<std::tuple<uint8_t, unsigned, bool>, PublishedRelay> relays_;
    std::set<std::pair<uint8_t, unsigned>> discovered_;
    std::vector<OpenAlarm> alarms_;  // in the order they came
    bool alarmListSent_ = false;
};

}  // namespace tavrin
