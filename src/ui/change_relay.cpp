#include "ui/change_relay.h"

namespace tavrin {

ChangeRelay::ChangeRelay(const std::function<void(Listener)>& listen, QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>()) {
    link_->relay = this;
    listen([link = link_] {
        std::lock_guard<std::mutex> hold(link->mutex);
        if (link->relay == nullptr || link->posted.exchange(true)) {
            return;
        }
        ChangeRelay* relay = link->relay;
        // Qt drops the event if the relay is destroyed before it is delivered.
        QMetaObject::invokeMethod(
            relay,
            [link, relay] {
                link->posted = false;
                emit relay->Changed();
            },
            Qt::QueuedConnection);
    });
}

ChangeRelay::~ChangeRelay() {
    // Held while the listener posts, so it never posts to a relay being destroyed.
    std::lock_guard<std::mutex> hold(link_->mutex);
    link_->relay = nullptr;
}

}  // namespace tavrin
