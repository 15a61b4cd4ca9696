#include "ui/broker_status_relay.h"

namespace tavrin {

BrokerStatusRelay::BrokerStatusRelay(QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>()) {
    link_->relay = this;
}

BrokerStatusRelay::~BrokerStatusRelay() {
    // Held while the callback posts, so it never posts to a relay being destroyed.
    std::lock_guard<std::mutex> hold(link_->mutex);
    link_->relay = nullptr;
}

MqttPublisher::StatusCallback BrokerStatusRelay::Callback() const {
    return [link = link_](const BrokerStatus& status) {
        std::lock_guard<std::mutex> hold(link->mutex);
        if (link->relay == nullptr) {
            return;
        }
        // Lost events are told once each: a report merged into a later one keeps its count.
        const uint64_t lost = link->posted ? link->latest.lostEvents : 0;
        link->latest = status;
        link->latest.lostEvents += lost;
        if (link->posted) {
            return;
        }
        link->posted = true;
        BrokerStatusRelay* relay = link->relay;
        // Qt drops the event if the relay is destroyed before it is delivered.
        QMetaObject::invokeMethod(
            relay,
            [link, relay] {
                BrokerStatus latest;
                {
                    std::lock_guard<std::mutex> taken(link->mutex);
                    latest = link->latest;
                    link->posted = false;
                }
                emit relay->Changed(latest);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace tavrin
