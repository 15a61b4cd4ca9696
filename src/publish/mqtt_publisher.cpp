/*
 * Keeps a broker connection going on one thread and feeds it from an outbox. Callers put messages
 * into the outbox under lock_ and wake the thread; the thread takes them out under the lock but
 * publishes with it released, so a caller never waits for a library call. Run alternates between
 * waiting for the next try and serving the open link, and each failure goes through Disconnected,
 * which sets the time of that try. Once stopping_ is seen, Finish flushes what it can and reports
 * for the last time.
 */
#include "publish/mqtt_publisher.h"

#include <algorithm>
#include <utility>

#include "publish/mosquitto_link.h"
#include "publish/publish_payloads.h"

namespace tavrin {

namespace {

std::unique_ptr<BrokerLink> MakeMosquittoLink() {
    return std::make_unique<MosquittoLink>();
}

}  // namespace

MqttPublisher::MqttPublisher(const MqttSettings& settings, std::string clientId, Clock& clock,
                             StatusCallback onStatus, LinkFactory makeLink, size_t eventCapacity)
    : settings_(settings),
      clientId_(std::move(clientId)),
      topics_(settings.MqttTopicPrefix()),
      clock_(clock),
      onStatus_(std::move(onStatus)),
      makeLink_(makeLink ? std::move(makeLink) : LinkFactory(&MakeMosquittoLink)),
      outbox_(eventCapacity),
      nextTry_(clock.TickCount()) {
    // Started in the body, when every member the thread uses is built. nextTry_ is already the
    // present tick, so the first try is due at once.
    thread_ = std::thread([this] { Run(); });
}

MqttPublisher::~MqttPublisher() {
    Stop();
}

// The flag is set before the wake, so the woken thread finds it. The wake is unconditional, unlike
// WakeThread's, to cut short a wait between tries as well. A second call finds nothing to join.
void MqttPublisher::Stop() {
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    wake_.Set();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MqttPublisher::PublishRetained(std::string topic, std::string payload) {
    {
        std::lock_guard hold(lock_);
        if (stopping_) {
            return;
        }
        outbox_.SetRetained(std::move(topic), std::move(payload));
    }
    WakeThread();
}

void MqttPublisher::PublishEvent(std::string topic, std::string payload) {
    {
        std::lock_guard hold(lock_);
        if (stopping_) {
            return;
        }
        outbox_.AddEvent(std::move(topic), std::move(payload), clock_.Now());
    }
    WakeThread();
}

BrokerStatus MqttPublisher::Status() const {
    std::lock_guard hold(lock_);
    return status_;
}

MqttPublisher::Backlog MqttPublisher::Waiting() const {
    std::lock_guard hold(lock_);
    return {outbox_.RetainedToSend(), outbox_.EventCount()};
}

void MqttPublisher::WakeThread() {
    // While the broker is away nothing can be sent: the thread sleeps on.
    if (connected_.load() && !wake_.IsSet()) {
        wake_.Set();
    }
}

void MqttPublisher::ClearWake() {
    // After a wait and before anything is taken: a message handed over after this wakes the
    // next wait, one handed over before it is taken now. Cleared anywhere else, a wake could
    // be lost and its message left for the next keep-alive round.
    if (wake_.IsSet()) {
        wake_.Clear();
    }
}

// The signed difference survives the tick counter's wrap: with `tick` at 5 and the counter at
// 0xFFFFFFFB, 10 ms are left. It holds for spans under 2^31 ms, about 24 days.
uint32_t MqttPublisher::Until(uint32_t tick) const {
    const auto left = static_cast<int32_t>(tick - clock_.TickCount());
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

void MqttPublisher::Run() {
    while (true) {
        {
            std::lock_guard hold(lock_);
            if (stopping_) {
                break;
            }
        }
        if (link_ != nullptr || OpenWhenDue()) {
            Serve();
        }
    }
    Finish();
}

bool MqttPublisher::OpenWhenDue() {
    if (const uint32_t wait = Until(nextTry_); wait > 0) {
        clock_.WaitForInput(wake_.Fd(), wait);
        ClearWake();
        return false;
    }
    Report({BrokerState::kConnecting, {}, 0, 0});
    link_ = makeLink_();
    openedAt_ = clock_.TickCount();
    // The station's own client id, the same at every start: a station that comes back takes
    // its old session over at once, so the old link's will cannot arrive after the new
    // "online".
    const LinkOptions options{clientId_, topics_.Status(), StationStatusPayload(false)};
    if (std::optional<BrokerResult> failed = link_->Open(settings_, options)) {
        link_.reset();
        Disconnected(*failed);
        return false;
    }
    return true;
}

void MqttPublisher::Serve() {
    // The wait watches for input only, so pending output is retried every 10 ms; otherwise a round
    // comes at least each second to keep the link alive.
    uint32_t timeout = link_->WantsWrite() ? 10 : 1000;
    if (!connected_) {
        // Opened 9700 ms ago, the link has 300 ms left and the wait shrinks to that. The lower
        // bound of 1 covers a deadline already passed.
        timeout = std::clamp(Until(openedAt_ + kConnectTimeoutMs), 1u, timeout);
    }
    const int ready = clock_.WaitForInput(link_->Socket(), timeout, wake_.Fd());
    ClearWake();
    // An error on the socket is for the library to read and tell.
    LinkProgress progress = link_->Service(ready > 0 || ready == -1);
    // Before the link's end is handled, so acknowledgements that came in the closing round still
    // count.
    Acknowledge(progress.acknowledged);
    if (progress.connected) {
        Connected();
    }
    if (progress.closed) {
        link_.reset();
        Disconnected(*progress.closed);
        return;
    }
    if (!connected_ && Until(openedAt_ + kConnectTimeoutMs) == 0) {
        link_.reset();
        Disconnected({BrokerOutcome::kNoBroker, "no answer"});
        return;
    }
    if (connected_) {
        SendPending();
    }
}

// "online" is handed over here, before Serve goes on to SendPending, so it precedes the values and
// events of this connection.
void MqttPublisher::Connected() {
    connected_ = true;
    backoff_.Reset();
    uint64_t lost = 0;
    {
        std::lock_guard hold(lock_);
        outbox_.Reconnected();
        lost = outbox_.TakeLostReport();
    }
    link_->Publish(topics_.Status(), StationStatusPayload(true), 1, true);
    Report({BrokerState::kConnected, {BrokerOutcome::kConnected, {}}, 0, lost});
}

void MqttPublisher::Disconnected(const BrokerResult& reason) {
    connected_ = false;
    const uint32_t wait = backoff_.Next();
    nextTry_ = clock_.TickCount() + wait;
    // Rounded up to whole seconds: a wait of 1500 ms is reported as 2.
    Report({BrokerState::kDisconnected, reason, (wait + 999) / 1000, 0});
}

// Takes messages under the lock, publishes without it, then records the ids under it again. No
// acknowledgement can slip in between, since those are read by Service on this same thread.
void MqttPublisher::SendPending() {
    std::vector<OutgoingMessage> retained;
    std::vector<OutgoingMessage> events;
    uint64_t lost = 0;
    {
        std::lock_guard hold(lock_);
        retained = outbox_.TakeRetained();
        events = outbox_.TakeEvents(kEventsInFlight);
        lost = outbox_.TakeLostReport();
    }
    // Retained values need no acknowledgement: every new link sends them all again.
    for (const OutgoingMessage& message : retained) {
        link_->Publish(message.topic, message.payload, 0, true);
    }
    std::vector<std::pair<uint64_t, int>> sent;
    sent.reserve(events.size());
    for (const OutgoingMessage& message : events) {
        // Negative returns go to the outbox too, so Sent must cope with -1 and kRejected as well
        // as real ids.
        sent.emplace_back(message.event, link_->Publish(message.topic, message.payload, 1, false));
    }
    if (!sent.empty()) {
        std::lock_guard hold(lock_);
        for (const auto& [event, messageId] : sent) {
            outbox_.Sent(event, messageId);
        }
    }
    if (lost > 0) {
        Report({BrokerState::kConnected, {BrokerOutcome::kConnected, {}}, 0, lost});
    }
}

void MqttPublisher::Acknowledge(const std::vector<int>& messageIds) {
    if (messageIds.empty()) {
        return;
    }
    std::lock_guard hold(lock_);
    for (const int messageId : messageIds) {
        outbox_.Acknowledged(messageId);
        // Stays true once set. Until "offline" is published offlineMessage_ is -1, which matches
        // no id the library gives.
        offlineDelivered_ = offlineDelivered_ || messageId == offlineMessage_;
    }
}

// With kStopFlushMs at 2000 the events get up to 1500 ms and "offline" 500 ms. A link that was
// never accepted skips both and is just closed.
void MqttPublisher::Finish() {
    if (link_ != nullptr && connected_) {
        // The events first, then "offline", each within its share of the time.
        Flush(clock_.TickCount() + kStopFlushMs - kStopFlushMs / 4, [&] {
            std::lock_guard hold(lock_);
            return outbox_.EventCount() == 0;
        });
        // The flush may have lost the link, so it is tested again.
        if (link_ != nullptr) {
            offlineMessage_ =
                link_->Publish(topics_.Status(), StationStatusPayload(false), 1, true);
            Flush(clock_.TickCount() + kStopFlushMs / 4, [&] {
                std::lock_guard hold(lock_);
                return offlineDelivered_;
            });
        }
    }
    if (link_ != nullptr) {
        link_->Close();
        link_.reset();
    }
    connected_ = false;
    uint64_t undelivered = 0;
    {
        std::lock_guard hold(lock_);
        // Events still queued plus those dropped from the queue and not yet reported.
        undelivered = outbox_.EventCount() + outbox_.TakeLostReport();
    }
    Report({BrokerState::kStopped, {}, 0, undelivered});
}

// `done` takes lock_ itself, so it must be called with the lock free. wake_ is left out of the
// wait: Stop may have left it set, and nothing here clears it, so the loop would spin.
void MqttPublisher::Flush(uint32_t deadline, const std::function<bool()>& done) {
    SendPending();
    while (link_ != nullptr && !done() && Until(deadline) > 0) {
        const uint32_t slice = std::min(Until(deadline), link_->WantsWrite() ? 10u : 100u);
        const int ready = clock_.WaitForInput(link_->Socket(), slice);
        LinkProgress progress = link_->Service(ready > 0 || ready == -1);
        Acknowledge(progress.acknowledged);
        if (progress.closed) {
            link_.reset();
            return;
        }
        SendPending();
    }
}

void MqttPublisher::Report(BrokerStatus status) {
    {
        std::lock_guard hold(lock_);
        status_ = status;
        status_.lostEvents = 0;  // told once, through the callback
    }
    if (onStatus_) {
        // Called with the lock released, so the callback may ask for Status() without deadlock.
        onStatus_(status);
    }
}

}  // namespace tavrin
