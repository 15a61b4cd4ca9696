#pragma once

#include <optional>
#include <string>
#include <vector>

#include "publish/publisher.h"

namespace tavrin {

struct MqttSettings;

// What a link is opened with, beside the settings.
struct LinkOptions {
    std::string clientId;   // empty: one the library makes up
    std::string willTopic;  // empty: no will
    std::string willPayload;
};

// What one round of servicing a link brought.
struct LinkProgress {
    bool connected = false;              // the broker accepted the connection
    std::vector<int> acknowledged;       // message ids of QoS 1 messages the broker has
    std::optional<BrokerResult> closed;  // the link is over, and why
};

// One connection to the broker, driven by one thread: it opens it, waits on Socket() for
// input, and calls Service() after each wait. Nothing here blocks on the network.
class BrokerLink {
public:
    virtual ~BrokerLink() = default;

    // Starts connecting; a result when it failed at once.
    virtual std::optional<BrokerResult> Open(const MqttSettings& settings,
                                             const LinkOptions& options) = 0;
    // The descriptor to wait on for input; -1 when there is none.
    virtual int Socket() const = 0;
    // Output is waiting for the socket to take it.
    virtual bool WantsWrite() const = 0;
    // Reads (when `readable`), writes what the socket takes, keeps the link alive.
    virtual LinkProgress Service(bool readable) = 0;
    // The message id; -1 when the link cannot take it now (it is going down), kRejected when
    // the message can never be sent (its topic or size is refused).
    static constexpr int kRejected = -2;
    virtual int Publish(const std::string& topic, const std::string& payload, int qos,
                        bool retain) = 0;
    // Ends the link cleanly, so the broker keeps the will to itself.
    virtual void Close() = 0;
};

}  // namespace tavrin
