/*
 * Publishes the state of controllers, sensors, relays and alarms, and remembers what was last sent
 * so that mostly changes go out. Controller derives facts from a snapshot and hands them to
 * PublishState, PublishSensors and PublishRelays. Alarms come either as a complete list through
 * Alarms or as single changes through AlarmsChanged; both keep the same list of open alarms and
 * end in PublishAlarmList. States are sent as retained messages, raised and cleared alarms as
 * events. Controller, Alarms and AlarmsChanged take the mutex; the other methods use the shared
 * maps without locking and must run with it held.
 */
#include "engine/plant_publishing.h"

#include <algorithm>

namespace tavrin {
namespace {

// Equal but for the moment they were taken (and, for a controller, its running clock, which
// would otherwise make every refresh a change).
bool SameFacts(PublishedController a, const PublishedController& b) {
    // `a` is a copy, so its times can be overwritten to take them out of the comparison.
    a.time = b.time;
    a.clock = b.clock;
    return a == b;
}
// Serves sensors and relays; for controllers the non-template overload above is the better match.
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
    // The step is left to the body, because erase already returns the next entry. The address is
    // the first part of both the sensor and the relay keys, so entries of other controllers are
    // passed over.
    for (auto it = sent.begin(); it != sent.end();) {
        if (std::get<0>(it->first) == address && present.count(it->first) == 0) {
            // The topic is built from the entry's key, so this has to happen before the erase.
            publisher.PublishRetained(topicOf(it->first), std::string());
            it = sent.erase(it);
        } else {
            ++it;
        }
    }
}

AlarmMessage MessageOf(const AlarmRecord& alarm) {
    // Filled by position: type, address, kind, device, text must match the member order of
    // AlarmMessage.
    return {alarm.identity.type, alarm.identity.address, alarm.identity.kind,
            static_cast<uint8_t>(alarm.identity.device), alarm.text};
}

const char* ClearanceCode(AlarmClearance clearance) {
    // There is no default label, so a compiler that checks enum switches can point out a clearance
    // without a code. kSeen has none and gives an empty string.
    switch (clearance) {
        case AlarmClearance::kAfterLinkLoss:
            return "after_link_loss";
        case AlarmClearance::kAfterRestart:
            return "after_restart";
        case AlarmClearance::kControllerRemoved:
            return "controller_removed";
        case AlarmClearance::kSeen:
            break;
    }
    return "";
}

}  // namespace

void PlantPublishing::Controller(const ControllerSnapshot& snapshot, int64_t now) {
    // For an unlisted controller nothing is sent and nothing already sent is removed.
    if (!snapshot.listed) {
        return;
    }
    // Needs only the snapshot, so it is done before the mutex is taken.
    const PlantFacts facts = PlantFactsOf(snapshot, now);
    std::lock_guard<std::mutex> hold(mutex_);
    PublishState(facts.controller);
    // Before the first image nothing says which slots are installed: keep what was sent.
    PublishSensors(facts, snapshot.everConnected, now);
    PublishRelays(facts, snapshot.everConnected);
}

void PlantPublishing::PublishState(const PublishedController& controller) {
    auto it = states_.find(controller.address);
    // Because the clock is not compared, the published clock moves on only when some other field
    // changes.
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
        // Recorded before the unchanged check below; otherwise RemoveGone would take an unchanged
        // sensor for a removed one.
        present.insert(key);
        auto it = sensors_.find(key);
        // An unchanged sensor is sent again once kSensorRepeatSeconds have passed since its last
        // message; a change sends it at once and restarts that interval.
        if (it != sensors_.end() && SameFacts(it->second.sensor, sensor) &&
            now - it->second.sentAt < kSensorRepeatSeconds) {
            continue;
        }
        sensors_[key] = {sensor, now};
        publisher_.PublishRetained(topics.Sensor(sensor.address, sensor.number),
                                   SensorPayload(sensor));
        // insert reports true only for a key not yet in the set, so a sensor is not announced
        // again with each reading. With Home Assistant off the set is not touched.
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
        // `builtIn` is part of the key because network and built-in relays share the numbers from
        // 1 up.
        const std::tuple<uint8_t, unsigned, bool> key{relay.address, relay.number, relay.builtIn};
        present.insert(key);
        auto it = relays_.find(key);
        // Unlike sensors, relays have no repeat interval: an unchanged relay is not sent again.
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
    // The first call sends the list even if it is empty, which replaces a retained list the broker
    // may still hold.
    bool changed = !alarmListSent_;
    // Gone first, so a device whose alarm changed kind reads "cleared", then "raised".
    for (auto it = alarms_.begin(); it != alarms_.end();) {
        if (std::find(present.begin(), present.end(), it->alarm) != present.end()) {
            ++it;
            continue;
        }
        // Uses the title and start time stored when the alarm was opened, and must come before the
        // erase that destroys them.
        publisher_.PublishEvent(
            events,
            AlarmEventPayload(PublishedAlarmOf(it->alarm, it->controller, it->since), false, now));
        it = alarms_.erase(it);
        changed = true;
    }
    for (const AlarmMessage& alarm : present) {
        // Also catches duplicates within `present`: the first one has been added by the time the
        // second is looked up, so only one event goes out.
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

void PlantPublishing::AlarmsChanged(const std::vector<AlarmChange>& changes) {
    std::lock_guard<std::mutex> hold(mutex_);
    bool changed = false;
    for (const AlarmChange& change : changes) {
        // FollowChange stands on the left of || on purpose: the other way round, changes after the
        // first effective one would be skipped.
        changed = FollowChange(change) || changed;
    }
    if (changed && !changes.empty()) {
        // The list carries the time of the last change in the batch.
        PublishAlarmList(changes.back().time);
    }
}

// Applies one change to the open alarms and returns whether the list must be published again.
bool PlantPublishing::FollowChange(const AlarmChange& change) {
    const AlarmMessage message = MessageOf(change.alarm);
    auto open = std::find_if(alarms_.begin(), alarms_.end(),
                             [&](const OpenAlarm& known) { return known.alarm == message; });
    // Fixed before the switch, because the insertion below makes `open` valid and the event
    // condition still needs to know whether the alarm was open beforehand.
    const bool known = open != alarms_.end();
    switch (change.kind) {
        case AlarmChange::Kind::kAppeared:
        case AlarmChange::Kind::kHeld: {
            if (!known) {
                open = alarms_.insert(
                    alarms_.end(), OpenAlarm{message, change.alarm.title, change.alarm.appeared});
            }
            // Cleared first, so an alarm whose presence is known again loses an earlier unknown
            // mark.
            open->unknownSince.reset();
            if (change.alarm.presence == AlarmPresence::kUnknown) {
                open->unknownSince = change.alarm.unknownSince;
            }
            // One the observer comes upon was raised when it came, by this run or an earlier.
            if (change.kind == AlarmChange::Kind::kAppeared && !known) {
                publisher_.PublishEvent(
                    publisher_.Topics().Events(),
                    AlarmEventPayload(PublishedAlarmOf(message, open->controller, open->since),
                                      true, change.time));
            }
            return true;
        }
        case AlarmChange::Kind::kUnknown:
        case AlarmChange::Kind::kActive:
            // Only an open alarm can change its presence; for others there is nothing to update or
            // publish.
            if (!known) {
                return false;
            }
            if (change.kind == AlarmChange::Kind::kUnknown) {
                open->unknownSince = change.alarm.unknownSince;
            } else {
                open->unknownSince.reset();
            }
            return true;
        case AlarmChange::Kind::kWent:
            break;
    }
    // Built from the change, not from the open entry, so the cleared event goes out even for an
    // alarm that was not open. The list is then unchanged and false is returned.
    PublishedAlarm cleared = PublishedAlarmOf(message, change.alarm.title, change.alarm.appeared);
    // For any reason but kSeen the text gets the reason in brackets and the payload its code, for
    // example "after_restart" for kAfterRestart.
    if (change.clearance != AlarmClearance::kSeen) {
        cleared.text += std::string(" (") + AlarmClearanceText(change.clearance) + ")";
        cleared.clearance = ClearanceCode(change.clearance);
    }
    publisher_.PublishEvent(publisher_.Topics().Events(),
                            AlarmEventPayload(cleared, false, change.time));
    if (known) {
        alarms_.erase(open);
    }
    return known;
}

void PlantPublishing::PublishAlarmList(int64_t now) {
    std::vector<PublishedAlarm> list;
    list.reserve(alarms_.size());
    for (const OpenAlarm& open : alarms_) {
        list.push_back(PublishedAlarmOf(open.alarm, open.controller, open.since));
        // PublishedAlarmOf does not know the unknown mark, so it is added here.
        list.back().unknownSince = open.unknownSince;
    }
    publisher_.PublishRetained(publisher_.Topics().Alarms(), AlarmListPayload(list, now));
    // Lets Alarms skip the list from now on while nothing has changed.
    alarmListSent_ = true;
}

}  // namespace tavrin
