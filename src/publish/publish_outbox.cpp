/*
 * Holds messages back until the link can take them: each retained topic keeps one latest payload,
 * while events stand in a deque whose first sent_ entries have been handed out. The event number
 * lets Sent find the entry TakeEvents gave out, and the message id noted there lets Acknowledged
 * find it again. Both end in Settle, and Reconnected turns what is left back to unsent.
 */
#include "publish/publish_outbox.h"

#include <algorithm>
#include <utility>

#include "publish/broker_link.h"
#include "publish/publish_payloads.h"

namespace tavrin {

void PublishOutbox::SetRetained(std::string topic, std::string payload) {
    auto [at, added] = retained_.try_emplace(std::move(topic));
    at->second.payload = std::move(payload);
    // A second value before TakeRetained replaces the payload only, so the topic is not listed
    // twice.
    if (!at->second.changed) {
        at->second.changed = true;
        changed_.push_back(at->first);
    }
}

bool PublishOutbox::AddEvent(std::string topic, std::string payload, int64_t now) {
    // A notice of a run of dropped events needs a place of its own before this one.
    const size_t needed = dropped_ > 0 ? 2 : 1;
    // With a capacity of 10 and a run of drops open, 8 queued events leave room for notice and
    // event; at 9 the new event joins the run.
    if (events_.size() + needed > eventCapacity_) {
        if (dropped_ == 0) {
            droppedFrom_ = now;
        }
        ++dropped_;
        ++unreported_;
        droppedTo_ = now;
        return false;
    }
    if (dropped_ > 0) {
        // The notice takes this event's topic, so topic is copied here and moved only below.
        Push(topic, LostEventsPayload(dropped_, droppedFrom_, droppedTo_));
        dropped_ = 0;
    }
    Push(std::move(topic), std::move(payload));
    return true;
}

void PublishOutbox::Push(std::string topic, std::string payload) {
    events_.push_back({nextNumber_++, std::move(topic), std::move(payload)});
}

void PublishOutbox::Reconnected() {
    changed_.clear();
    for (auto& [topic, value] : retained_) {
        value.changed = true;
        changed_.push_back(topic);
    }
    // Acknowledged ones that waited behind an unacknowledged one are delivered: they go.
    // The others are sent again from the first.
    const auto sentEnd = events_.begin() + static_cast<ptrdiff_t>(sent_);
    const auto kept =
        std::remove_if(events_.begin(), sentEnd, [](const Event& e) { return e.acknowledged; });
    events_.erase(kept, sentEnd);
    // Message ids belong to the old link; a stale one could match an acknowledgement on the new
    // link.
    for (Event& e : events_) {
        e.messageId = -1;
    }
    sent_ = 0;
    inFlight_ = 0;
}

std::vector<OutgoingMessage> PublishOutbox::TakeRetained() {
    std::vector<OutgoingMessage> out;
    out.reserve(changed_.size());
    for (std::string& topic : changed_) {
        Retained& value = retained_[topic];
        value.changed = false;
        // The payload is copied because Reconnected must be able to send it again.
        out.push_back({std::move(topic), value.payload, 0});
    }
    changed_.clear();
    return out;
}

std::vector<OutgoingMessage> PublishOutbox::TakeEvents(size_t inFlightLimit) {
    std::vector<OutgoingMessage> out;
    while (sent_ < events_.size() && inFlight_ < inFlightLimit) {
        const Event& e = events_[sent_++];
        ++inFlight_;
        out.push_back({e.topic, e.payload, e.number});
    }
    return out;
}

void PublishOutbox::Sent(uint64_t event, int messageId) {
    for (size_t i = 0; i < sent_; ++i) {
        if (events_[i].number == event) {
            events_[i].messageId = messageId;
            if (messageId == BrokerLink::kRejected) {
                Settle(events_[i]);
            }
            return;
        }
    }
}

void PublishOutbox::Acknowledged(int messageId) {
    if (messageId < 0) {
        return;
    }
    for (size_t i = 0; i < sent_; ++i) {
        if (!events_[i].acknowledged && events_[i].messageId == messageId) {
            Settle(events_[i]);
            return;
        }
    }
}

// If 1, 2 and 3 are sent and 2 is acknowledged first, it stays; once 1 is too, both leave and
// sent_ falls from 3 to 1. The reference may be dead after the loop.
void PublishOutbox::Settle(Event& event) {
    event.acknowledged = true;
    --inFlight_;
    while (sent_ > 0 && events_.front().acknowledged) {
        events_.pop_front();
        --sent_;
    }
}

uint64_t PublishOutbox::TakeLostReport() {
    return std::exchange(unreported_, 0);
}

}  // namespace tavrin
