#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/settings.h"
#include "engine/alarm_message.h"
#include "publish/publisher.h"

namespace tavrin {

// What tavrin-stationd tells its log, one line per event: its start, each controller's link
// going and coming back, each alarm appearing and going (the alarm strip's words), the
// broker's state, its end. The lines go to `write` without a time; the writer adds it.
class StationEventLog {
public:
    using Write = std::function<void(const std::string& line)>;

    explicit StationEventLog(Write write) : write_(std::move(write)) {}

    // Where the station works, what it polls and where it publishes (or why it does not,
    // when the settings ask for publishing that cannot start).
    void Started(const std::filesystem::path& stationDirectory, const Settings& settings);
    void Say(const std::string& line) { write_(line); }
    // A controller became ready (up) or its link was lost.
    void ControllerLink(uint8_t address, const std::string& title, bool up);
    // The alarm list as it is now: each alarm new since the last call, and each gone.
    void Alarms(const std::vector<AlarmMessage>& present);
    // The publisher's report; repeated tries that fail the same way are told once.
    void Broker(const BrokerStatus& status);

    // "Modbus TCP, controllers 1 (127.0.0.1:502), 2 (...)" or "Modbus RTU on COM1
    // (/dev/ttyS0), 115200 baud, controllers 1, 2".
    static std::string ConnectionText(const Settings& settings,
                                      const std::filesystem::path& stationDirectory);

private:
    Write write_;
    std::set<uint8_t> everUp_;
    std::vector<AlarmMessage> alarms_;
    std::optional<BrokerStatus> lastBroker_;
};

}  // namespace tavrin
