#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "publish/publisher.h"

namespace tavrin {

struct MqttSettings;

// Tries the broker of the settings once, as the publisher would connect (TLS, user and
// password), and disconnects at once: nothing is published, no will is left. Gives up after
// `timeoutMs` (nothing answering then is "no broker"). Blocks the caller for that long at
// most, plus the host name's lookup.
BrokerResult CheckBroker(const MqttSettings& settings, uint32_t timeoutMs = 5000);

// The words for a result, as the settings dialog says them.
std::string BrokerResultText(const BrokerResult& result);
// The status line's words for the broker's state, and for events lost in the queue.
std::string BrokerStatusText(const BrokerStatus& status);
std::string LostEventsText(uint64_t count);
// Why publishing cannot start with these settings, in the words the status line and the log
// give it: "Публикация отключена: недопустимый префикс темы 'plant/#'" (or the port, or the
// keep-alive, as written); nothing when it can.
std::optional<std::string> PublishingRefusal(const MqttSettings& settings);

}  // namespace tavrin
