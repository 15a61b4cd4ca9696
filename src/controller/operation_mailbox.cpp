/*
 * Keeps one locked box per controller, where request threads and the poll thread trade facts,
 * orders and cancels. Publish refreshes the facts that Cancel tests a request against; Cancel only
 * notes the wish and raises mail_, so the poll thread finds it at its next look. Reset has to come
 * first, because an address without a box is refused.
 */
#include "controller/operation_mailbox.h"

namespace tavrin {

void OperationMailbox::Reset(const std::vector<uint8_t>& addresses) {
    std::lock_guard hold(mutex_);
    boxes_.clear();
    for (uint8_t address : addresses) {
        boxes_.push_back(Box{address, {}, std::nullopt, kOpNone});
    }
    mail_.store(false, std::memory_order_relaxed);
}

bool OperationMailbox::Cancel(uint8_t address, uint32_t operation) {
    std::lock_guard hold(mutex_);
    Box* box = Find(address);
    if (box == nullptr || !box->facts.acceptsOperations ||
        box->facts.pendingOperation != operation) {
        return false;
    }
    box->cancel = operation;
    mail_.store(true, std::memory_order_release);
    return true;
}

ControllerFacts OperationMailbox::Facts(uint8_t address) const {
    std::lock_guard hold(mutex_);
    for (const Box& box : boxes_) {
        if (box.address == address) {
            return box.facts;
        }
    }
    return {};
}

void OperationMailbox::Publish(uint8_t address, const ControllerFacts& facts) {
    std::lock_guard hold(mutex_);
    if (Box* box = Find(address)) {
        box->facts = facts;
        // An order not yet collected is pending as far as requests are concerned.
        if (box->order) {
            // Without this, a publish that comes before collection would show kOpNone, and Cancel
            // would refuse the waiting order's own operation.
            box->facts.pendingOperation = box->order->operation;
        }
    }
}

OperationMailbox::Box* OperationMailbox::Find(uint8_t address) {
    for (Box& box : boxes_) {
        if (box.address == address) {
            return &box;
        }
    }
    return nullptr;
}

}  // namespace tavrin
