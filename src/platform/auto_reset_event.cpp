/*
 * Set stores the signal in a flag, and the wait that sees it clears it under the same mutex, so
 * repeated Sets before a wait release one waiter.
 */
#include "platform/auto_reset_event.h"

#include <chrono>

namespace tavrin {

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wake-ups and accepts an earlier Set at once.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; })) {
        return false;
    }
    signalled_ = false;
    return true;
}

void AutoResetEvent::WaitForever() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

}  // namespace tavrin
