#pragma once

#include <cstdint>
#include <string>

#include "publish/publish_topics.h"

namespace tavrin {

// How a try to reach the broker ended, or why the link is down.
enum class BrokerOutcome {
    kConnected,
    kRefused,           // bad user name or password
    kNoBroker,          // nothing answers at that address (or the name is unknown)
    kTlsUntrusted,      // the broker's certificate is not trusted (or not for that name)
    kNoHost,            // no broker address in the settings
    kCaFileUnreadable,  // the certificate authority file cannot be read
    kLost,              // the link was up and went down
    kOther,             // anything else; the library's words in `detail`
};

struct BrokerResult {
    BrokerOutcome outcome = BrokerOutcome::kOther;
    std::string detail;  // the library's words, a path, or empty

    bool operator==(const BrokerResult&) const = default;
};

enum class BrokerState { kConnecting, kConnected, kDisconnected, kStopped };

// What the status line shows while publishing is on.
struct BrokerStatus {
    BrokerState state = BrokerState::kConnecting;
    BrokerResult reason;          // kDisconnected: why
    uint32_t retryInSeconds = 0;  // kDisconnected: when the next try is
    // Events that did not fit the queue since the last report; told once, in the first
    // report after the broker is back (or, when it never went, after they were dropped).
    // kStopped: every event that was never delivered. Status() never repeats it.
    uint64_t lostEvents = 0;
};

// What the Engine hands its publishing to. Calls never wait for the broker: they leave the
// message with the publisher's own thread and return. Safe from any thread.
class Publisher {
public:
    virtual ~Publisher() = default;

    virtual const PublishTopics& Topics() const = 0;
    // The topic's latest value, retained by the broker; sent at once when the broker is
    // there and again after every reconnect, the latest value only. An empty payload
    // removes the broker's retained value.
    virtual void PublishRetained(std::string topic, std::string payload) = 0;
    // Delivered at least once (QoS 1), not retained, in the order given; kept while the
    // broker is away, up to a bounded number, the overflow counted and reported.
    virtual void PublishEvent(std::string topic, std::string payload) = 0;
    virtual BrokerStatus Status() const = 0;
};

}  // namespace tavrin
