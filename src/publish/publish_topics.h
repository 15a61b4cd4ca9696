#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

// Where each thing the station publishes goes, under one prefix ("tavrin/<host name>" by
// default):
//   <prefix>/status                      online / offline
//   <prefix>/<address>/state             a controller
//   <prefix>/<address>/sensor/<number>   a sensor (1..63, 65)
//   <prefix>/<address>/relay/<number>    a network relay (1..247) or a built-in one (i01..i17)
//   <prefix>/alarms                      the present alarm list
//   <prefix>/events                      alarms that come and go, operations
//   homeassistant/sensor/<node>/...      discovery, when asked for
class PublishTopics {
public:
    explicit PublishTopics(std::string prefix) : prefix_(std::move(prefix)) {}

    const std::string& Prefix() const { return prefix_; }
    std::string Status() const { return prefix_ + "/status"; }
    std::string ControllerState(uint8_t address) const;
    std::string Sensor(uint8_t address, unsigned number) const;
    std::string Relay(uint8_t address, unsigned number, bool builtIn) const;
    std::string Alarms() const { return prefix_ + "/alarms"; }
    std::string Events() const { return prefix_ + "/events"; }

    // This station among Home Assistant's nodes: the prefix with every character other than
    // a Latin letter, a digit, "_" and "-" made "_"; when that lost more than the slashes, a
    // hash of the prefix follows, so that two prefixes in Cyrillic stay two nodes.
    std::string NodeId() const;
    // homeassistant/sensor/<node>/<address>_<number><suffix>/config
    std::string SensorDiscovery(uint8_t address, unsigned number, std::string_view suffix) const;

private:
    std::string Controller(uint8_t address) const;

    std::string prefix_;
};

}  // namespace tavrin
