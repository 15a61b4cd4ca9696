#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "controller/device_operation.h"
#include "controller/operation_state.h"
#include "controller/password_bytes.h"

namespace tavrin {

// An operation as a request left it for the poll thread.
struct OperationOrder {
    uint32_t operation = kOpNone;
    uint32_t param = 0;
    std::array<uint8_t, kOperationBlockSize> block{};
    PasswordBytes password{};
};

// What the poll thread last made known of a controller: what a request is checked against.
struct ControllerFacts {
    bool acceptsOperations = false;  // link up and ready
    bool measurementRunning = false;
    uint32_t pendingOperation = kOpNone;
};

// Where requests from other threads meet the poll thread. The poll thread publishes the facts
// of every controller; a request is checked against them and leaves its order; the poll
// thread collects orders and cancels before it picks its next operation request. The mutex is
// held for a few copies only, never across an exchange or an event, so a request never waits
// for the line.
class OperationMailbox {
public:
    // One box per controller with nothing known yet: requests are refused until the facts are
    // published.
    void Reset(const std::vector<uint8_t>& addresses);

    // Leaves an order when the controller accepts operations and has none pending or waiting;
    // fill(order, facts) sets its parameters.
    template <typename Fill>
    bool Post(uint8_t address, uint32_t operation, const PasswordBytes& password, Fill&& fill);
    // Asks for `operation` to be cancelled when it is the one pending.
    bool Cancel(uint8_t address, uint32_t operation);

    // What requests for the controller are checked against now (nothing known: no such box).
    ControllerFacts Facts(uint8_t address) const;

    // Poll thread: publishes what it knows of a controller now.
    void Publish(uint8_t address, const ControllerFacts& facts);
    bool HasMail() const { return mail_.load(std::memory_order_acquire); }
    // Poll thread: hands every waiting order and cancel to
    // deliver(address, order or null, cancelled operation or kOpNone), which gives the
    // controller's facts after it, published at once.
    template <typename Deliver>
    void Collect(Deliver&& deliver);

private:
    struct Box {
        uint8_t address = 0;
        ControllerFacts facts;
        std::optional<OperationOrder> order;
        uint32_t cancel = kOpNone;
    };
    Box* Find(uint8_t address);

    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    std::atomic<bool> mail_{false};
};

template <typename Fill>
bool OperationMailbox::Post(uint8_t address, uint32_t operation, const PasswordBytes& password,
                            Fill&& fill) {
    std::lock_guard hold(mutex_);
    Box* box = Find(address);
    if (box == nullptr || !box->facts.acceptsOperations || box->facts.pendingOperation != kOpNone ||
        box->order) {
        return false;
    }
    OperationOrder& order = box->order.emplace();
    order.operation = operation;
    order.password = password;
    fill(order, box->facts);
    box->facts.pendingOperation = operation;  // refuses the next request until it is over
    box->cancel = kOpNone;
    mail_.store(true, std::memory_order_release);
    return true;
}

template <typename Deliver>
void OperationMailbox::Collect(Deliver&& deliver) {
    std::lock_guard hold(mutex_);
    mail_.store(false, std::memory_order_relaxed);
    for (Box& box : boxes_) {
        if (box.order || box.cancel != kOpNone) {
            box.facts = deliver(box.address, box.order ? &*box.order : nullptr, box.cancel);
            box.order.reset();
            box.cancel = kOpNone;
        }
    }
}

}  // namespace tavrin
