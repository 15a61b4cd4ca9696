#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin {

// One message to hand to the broker.
struct OutgoingMessage {
    std::string topic;
    std::string payload;
    uint64_t event = 0;  // the event's number; 0 for a retained value
};

// What waits to be published: the latest value of every retained topic, and the events in
// order until the broker has acknowledged them. Not locked: the publisher holds its lock
// around every call.
//
// Events stay queued while they are in flight, so a link that drops before the broker
// acknowledged them sends them again, in order, on the next one (at least once).
class PublishOutbox {
public:
    explicit PublishOutbox(size_t eventCapacity) : eventCapacity_(eventCapacity) {}

    void SetRetained(std::string topic, std::string payload);
    // False when the queue is full: the event is dropped and counted. The first event that
    // fits after a run of dropped ones is preceded by a notice of them (LostEventsPayload),
    // in their place; `now` dates the run.
    bool AddEvent(std::string topic, std::string payload, int64_t now);

    // A new link: every retained value is sent again, and every event not acknowledged.
    void Reconnected();
    // The retained values changed since they were last taken, each topic once.
    std::vector<OutgoingMessage> TakeRetained();
    // The next events in order, now in flight, so that at most `inFlightLimit` are.
    std::vector<OutgoingMessage> TakeEvents(size_t inFlightLimit);
    // The broker's message id of an event just sent; a negative id that it could not be
    // sent, kept for the next link, or, when BrokerLink::kRejected, that it never can be: it
    // goes.
    void Sent(uint64_t event, int messageId);
    // The broker has the message: its event leaves the queue.
    void Acknowledged(int messageId);

    size_t EventCount() const { return events_.size(); }
    size_t InFlight() const { return inFlight_; }
    size_t RetainedToSend() const { return changed_.size(); }
    // Events dropped since the last call.
    uint64_t TakeLostReport();

private:
    struct Retained {
        std::string payload;
        bool changed = false;
    };
    struct Event {
        uint64_t number;
        std::string topic;
        std::string payload;
        int messageId = -1;  // while in flight
        bool acknowledged = false;
    };

    void Push(std::string topic, std::string payload);
    void Settle(Event& event);

    std::unordered_map<std::string, Retained> retained_;
    std::vector<std::string> changed_;  // topics whose value is to be sent, each once

    size_t eventCapacity_;
    std::deque<Event> events_;
    size_t sent_ = 0;  // the first events_ are in flight or acknowledged out of order
    size_t inFlight_ = 0;
    uint64_t nextNumber_ = 1;

    uint64_t dropped_ = 0;  // the present run of dropped events
    int64_t droppedFrom_ = 0;
    int64_t droppedTo_ = 0;
    uint64_t unreported_ = 0;
};

}  // namespace tavrin
