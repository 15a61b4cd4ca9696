/*
 * Pairs an atomic flag with an eventfd, so that code can test the flag and poll() can wake.
 */
#include "platform/wait_interrupt.h"

#include <sys/eventfd.h>

#include <cstdint>

namespace tavrin {

WaitInterrupt::WaitInterrupt() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WaitInterrupt::Set() {
    // The flag goes first, so a thread woken by the descriptor already finds it set.
    set_ = true;
    if (event_.Valid()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written =
            RetryOnEintr([&] { return ::write(Fd(), &one, sizeof one); });
    }
}

void WaitInterrupt::Clear() {
    set_ = false;
    if (event_.Valid()) {
        uint64_t count = 0;
        // One read empties the counter however many times Set ran; with nothing to read, the
        // non-blocking descriptor returns at once.
        [[maybe_unused]] ssize_t got =
            RetryOnEintr([&] { return ::read(Fd(), &count, sizeof count); });
    }
}

}  // namespace tavrin
