#include "ui/station_journal/history_change_relay.h"

#include "history/history_store.h"

namespace tavrin {

HistoryChangeRelay::HistoryChangeRelay(HistoryStore& store, QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>()) {
    link_->relay = this;
    store.SetOnChanged([link = link_] {
        std::lock_guard<std::mutex> hold(link->mutex);
        if (link->relay == nullptr || link->posted.exchange(true)) {
            return;
        }
        HistoryChangeRelay* relay = link->relay;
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

HistoryChangeRelay::~HistoryChangeRelay() {
    // Held while the listener posts, so it never posts to a relay being destroyed.
    std::lock_guard<std::mutex> hold(link_->mutex);
    link_->relay = nullptr;
}

}  // namespace tavrin
