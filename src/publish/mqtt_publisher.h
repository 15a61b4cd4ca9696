#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/settings.h"
#include "platform/clock.h"
#include "platform/wait_interrupt.h"
#include "publish/broker_link.h"
#include "publish/publish_outbox.h"
#include "publish/publisher.h"
#include "publish/reconnect_backoff.h"

namespace tavrin {

// Publishes to the broker of the settings from a thread of its own. It connects in the
// background and again after every loss, waiting 1 s, then longer up to 60 s; after each
// connection it says "online" on <prefix>/status (retained; "offline" is the will, and is
// said on a clean stop too), then republishes every retained topic and sends the events
// queued meanwhile, in order.
//
// The status callback runs on the publisher's thread, outside its locks; it must not wait.
class MqttPublisher final : public Publisher {
public:
    using StatusCallback = std::function<void(const BrokerStatus&)>;
    using LinkFactory = std::function<std::unique_ptr<BrokerLink>()>;

    static constexpr size_t kEventCapacity = 10000;
    // A link the broker has not accepted by then is given up as "no broker".
    static constexpr uint32_t kConnectTimeoutMs = 10000;
    // How long a stop waits for the broker to take what is in flight and "offline".
    static constexpr uint32_t kStopFlushMs = 2000;
    static constexpr size_t kEventsInFlight = 100;

    // Starts at once, connecting as clientId (the station's own: StationClientId). makeLink
    // gives each new link (libmosquitto unless a test says otherwise).
    MqttPublisher(const MqttSettings& settings, std::string clientId, Clock& clock,
                  StatusCallback onStatus = {}, LinkFactory makeLink = {},
                  size_t eventCapacity = kEventCapacity);
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Delivers what it can within kStopFlushMs, says "offline" and disconnects cleanly; then
    // the thread ends. The last report (kStopped) counts the events never delivered.
    // Further messages are dropped.
    void Stop();

    const PublishTopics& Topics() const override { return topics_; }
    void PublishRetained(std::string topic, std::string payload) override;
    void PublishEvent(std::string topic, std::string payload) override;
    BrokerStatus Status() const override;

    // What waits to be handed to the broker: retained values changed since they were sent,
    // and events not yet acknowledged.
    struct Backlog {
        size_t retained = 0;
        size_t events = 0;
    };
    Backlog Waiting() const;

private:
    void Run();
    // Opens a link when its time has come; false while waiting for it.
    bool OpenWhenDue();
    void Serve();
    void Connected();
    void Disconnected(const BrokerResult& reason);
    void SendPending();
    void Acknowledge(const std::vector<int>& messageIds);
    void Finish();
    // Serves the link until `done` or the deadline.
    void Flush(uint32_t deadline, const std::function<bool()>& done);
    void Report(BrokerStatus status);
    void WakeThread();
    void ClearWake();
    uint32_t Until(uint32_t tick) const;

    const MqttSettings settings_;
    const std::string clientId_;
    const PublishTopics topics_;
    Clock& clock_;
    const StatusCallback onStatus_;
    const LinkFactory makeLink_;

    mutable std::mutex lock_;  // guards outbox_, stopping_, status_
    PublishOutbox outbox_;
    bool stopping_ = false;
    BrokerStatus status_;

    WaitInterrupt wake_;
    std::atomic<bool> connected_{false};  // whether waking the thread for new messages helps

    // The thread's own.
    std::unique_ptr<BrokerLink> link_;
    ReconnectBackoff backoff_;
    uint32_t nextTry_ = 0;
    uint32_t openedAt_ = 0;
    int offlineMessage_ = -1;
    bool offlineDelivered_ = false;

    std::thread thread_;
};

}  // namespace tavrin
