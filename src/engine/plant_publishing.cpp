#include "engine/plant_publishing.h"

#include <algorithm>

namespace tavrin {
namespace {

// Equal but for the moment they were taken (and, for a controller, its running clock, which
// would otherwise make every refresh a change).
bool SameFacts(PublishedController a, const PublishedController& b) {
    a.time = b.time;
    a.clock = b.clock;
    return a == b;
}
template <typename T>
bool SameFacts(T a, const T& b) {
    a.time = b.time;
    return a == b;
}

// Drops the entries of `address` that `present` no longer has, removing their retained
// messages from the broker.
template <typename Map, typename Key, typename Topic>
void RemoveGone(Map& sent, uint8_t address, const std::set<Key>& present, Publisher& publisher,
                Topic topicOf) {
    for (auto it = sent.begin(); it != sent.end();) {
        if (std::get<0>(it->first) == address && present.count(it->first) == 0) {
            publisher.PublishRetained(topicOf(it->first), std::string());
            it = sent.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void PlantPublishing::Controller(const ControllerSnapshot& snapshot, int64_t now) {
    if (!snapshot.listed) {
        return;
    }
    const PlantFacts facts = PlantFactsOf(snapshot, now);
    std::lock_guard<std::mutex> hold(mutex_);
    PublishState(facts.controller);
    // Before the first image nothing says which slots are installed: keep what was sent.
    PublishSensors(facts, snapshot.everConnected, now);
    PublishRelays(facts, snapshot.everConnected);
}

void PlantPublishing::PublishState(const PublishedController& controller) {
    auto it = states_.find(controller.address);
    if (it != states_.end() && SameFacts(it->second, controller)) {
        return;
    }
    states_[controller.address] = controller;
    publisher_.PublishRetained(publisher_.Topics().ControllerState(controller.address),
                               ControllerStatePayload(controller));
}

void PlantPublishing::PublishSensors(const PlantFacts& facts, bool tableKnown, int64_t now) {
    const PublishTopics& topics = publisher_.Topics();
    std::set<std::pair<uint8_t, unsigned>> present;
    for (const PublishedSensor& sensor : facts.sensors) {
        const std::pair<uint8_t, unsigned> key{sensor.address, sensor.number};
        present.insert(key);
        auto it = sensors_.find(key);
        if (it != sensors_.end() && SameFacts(it->second.sensor, sensor) &&
            now - it->second.sentAt < kSensorRepeatSeconds) {
            continue;
        }
        sensors_[key] = {sensor, now};
        publisher_.PublishRetained(topics.Sensor(sensor.address, sensor.number),
                                   SensorPayload(sensor));
        if (homeAssistant_ && discovered_.insert(key).second) {
            for (DiscoveryMessage& message :
                 HomeAssistantSensorDiscovery(topics, facts.controller, sensor)) {
                publisher_.PublishRetained(std::move(message.topic), std::move(message.payload));
            }
        }
    }
    if (tableKnown) {
        RemoveGone(sensors_, facts.controller.address, present, publisher_,
                   [&](const auto& key) { return topics.Sensor(key.first, key.second); });
    }
}

void PlantPublishing::PublishRelays(const PlantFacts& facts, bool tableKnown) {
    const PublishTopics& topics = publisher_.Topics();
    std::set<std::tuple<uint8_t, unsigned, bool>> present;
    for (const PublishedRelay& relay : facts.relays) {
        const std::tuple<uint8_t, unsigned, bool> key{relay.address, relay.number, relay.builtIn};
        present.insert(key);
        auto it = relays_.find(key);
        if (it != relays_.end() && SameFacts(it->second, relay)) {
            continue;
        }
        relays_[key] = relay;
        publisher_.PublishRetained(topics.Relay(relay.address, relay.number, relay.builtIn),
                                   RelayPayload(relay));
    }
    if (tableKnown) {
        RemoveGone(relays_, facts.controller.address, present, publisher_, [&](const auto& key) {
            return topics.Relay(std::get<0>(key), std::get<1>(key), std::get<2>(key));
        });
    }
}

void PlantPublishing::Alarms(const std::vector<AlarmMessage>& present, int64_t now,
                             const TitleOf& titleOf) {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string events = publisher_.Topics().Events();
    bool changed = !alarmListSent_;
    // Gone first, so a device whose alarm changed kind reads "cleared", then "raised".
    for (auto it = alarms_.begin(); it != alarms_.end();) {
        if (std::find(present.begin(), present.end(), it->alarm) != present.end()) {
            ++it;
            continue;
        }
        publisher_.PublishEvent(
            events,
            AlarmEventPayload(PublishedAlarmOf(it->alarm, it->controller, it->since), false, now));
        it = alarms_.erase(it);
        changed = true;
    }
    for (const AlarmMessage& alarm : present) {
        const bool known = std::any_of(alarms_.begin(), alarms_.end(),
                                       [&](const OpenAlarm& open) { return open.alarm == alarm; });
        if (known) {
            continue;
        }
        OpenAlarm& open = alarms_.emplace_back(OpenAlarm{alarm, titleOf(alarm.address), now});
        publisher_.PublishEvent(
            events, AlarmEventPayload(PublishedAlarmOf(open.alarm, open.controller, open.since),
                                      true, now));
        changed = true;
    }
    if (changed) {
        PublishAlarmList(now);
    }
}

void PlantPublishing::PublishAlarmList(int64_t now) {
    std::vector<PublishedAlarm> list;
    list.reserve(alarms_.size());
    for (const OpenAlarm& open : alarms_) {
        list.push_back(PublishedAlarmOf(open.alarm, open.controller, open.since));
    }
    publisher_.PublishRetained(publisher_.Topics().Alarms(), AlarmListPayload(list, now));
    alarmListSent_ = true;
}

}  // namespace tavrin
