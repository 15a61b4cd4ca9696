/*
 * Words the daemon's events as log lines and leaves out broker and alarm news already told. Each
 * method builds its text and hands it to write_. What counts as new is decided from three
 * memories: the controllers that have ever been up, the last alarm list and the last broker status
 * told. They have no lock, so calls must not overlap; the daemon makes them from its main thread.
 */
#include "stationd/station_event_log.h"

#include <algorithm>
#include <optional>
#include <string>

#include "modbus/modbus_com_connector.h"
#include "publish/broker_check.h"

namespace tavrin {
namespace {

std::string IpText(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

std::string ControllerText(uint8_t address, const std::string& title) {
    return title.empty() ? "controller " + std::to_string(address)
                         : title + " (address " + std::to_string(address) + ")";
}

// Compares whole messages with their own ==, so an alarm that differs in any compared part counts
// as another alarm.
bool Contains(const std::vector<AlarmMessage>& list, const AlarmMessage& alarm) {
    return std::find(list.begin(), list.end(), alarm) != list.end();
}

}  // namespace

std::string StationEventLog::ConnectionText(const Settings& settings,
                                            const std::filesystem::path& stationDirectory) {
    std::string text;
    if (settings.tcp != 0) {
        text = "Modbus TCP, controllers ";
        for (size_t i = 0; i < settings.connections.size(); ++i) {
            const ControllerConnection& c = settings.connections[i];
            text += (i > 0 ? ", " : "") + std::to_string(c.id) + " (" + IpText(c.ip) + ":" +
                    std::to_string(c.port) + ")";
        }
        return text;
    }
    // The connector is made only to ask which device the COM number means for this station
    // directory.
    const std::filesystem::path device =
        ModbusComConnector(stationDirectory).DevicePath(settings.comPort);
    text = "Modbus RTU on COM" + std::to_string(settings.comPort) + " (" + device.string() + "), " +
           std::to_string(settings.rate) + " baud, controllers ";
    for (size_t i = 0; i < settings.connections.size(); ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(settings.connections[i].id);
    }
    return text;
}

void StationEventLog::Started(const std::filesystem::path& stationDirectory,
                              const Settings& settings) {
    write_("started: station directory " + stationDirectory.string() + ", settings " +
           settings.filePath.string() + ", " + ConnectionText(settings, stationDirectory));
    // With publishing switched off, the start is told in one line and the broker is not mentioned.
    if (settings.mqttEnabled == 0) {
        return;
    }
    // Publishing asked for but refused at its opening: why, in the status line's words.
    if (const std::optional<std::string> refusal = PublishingRefusal(settings)) {
        write_(*refusal);
        return;
    }
    write_("publishing to " + settings.mqttHost + ":" + std::to_string(settings.mqttPort) +
           (settings.mqttTls != 0 ? " (TLS)" : "") + " under " + settings.MqttTopicPrefix());
}

void StationEventLog::ControllerLink(uint8_t address, const std::string& title, bool up) {
    const std::string controller = ControllerText(address, title);
    if (!up) {
        // A loss is logged even for a controller that has never been up.
        write_("link lost: " + controller);
    } else if (everUp_.insert(address).second) {
        write_("connected: " + controller);
    } else {
        write_("link back: " + controller);
    }
}

// Compares the stored list with the present one in both directions. With A and B stored and B and
// C present, it logs A as gone, then C as new, and says nothing of B. The first call compares with
// an empty list, so each alarm present is logged.
void StationEventLog::Alarms(const std::vector<AlarmMessage>& present) {
    for (const AlarmMessage& alarm : alarms_) {
        if (!Contains(present, alarm)) {
            write_("alarm gone: " + alarm.text);
        }
    }
    for (const AlarmMessage& alarm : present) {
        if (!Contains(alarms_, alarm)) {
            write_("alarm: " + alarm.text);
        }
    }
    alarms_ = present;
}

void StationEventLog::Broker(const BrokerStatus& status) {
    if (status.state == BrokerState::kStopped) {
        // Here the count is every event the broker never had, not an overflow.
        write_(BrokerStatusText(status) +
               (status.lostEvents > 0
                    ? ", не доставлено событий: " + std::to_string(status.lostEvents)
                    : std::string()));
        lastBroker_ = status;
        return;
    }
    // Told before the repeat check, so lost events are logged even when the status itself is left
    // out.
    if (status.lostEvents > 0) {
        write_(LostEventsText(status.lostEvents));
    }
    // A try under way says nothing; its outcome does. A failure told already is not
    // repeated at every try.
    const bool repeated =
        lastBroker_ && lastBroker_->state == status.state && lastBroker_->reason == status.reason;
    // lastBroker_ is not changed here. A failure, a new try and the same failure again therefore
    // give one line, since the try between them does not replace the remembered failure.
    if (status.state == BrokerState::kConnecting || repeated) {
        return;
    }
    lastBroker_ = status;
    write_(BrokerStatusText(status));
}

}  // namespace tavrin
