#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavrin {

// An event that releases one waiter and resets itself, like a Win32 auto-reset event.
class AutoResetEvent {
public:
    explicit AutoResetEvent(bool signalled = false) : signalled_(signalled) {}

    void Set();
    void Reset();
    // True when the event was signalled within the time-out (and is now reset).
    bool Wait(uint32_t timeoutMs);
    void WaitForever();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
};

}  // namespace tavrin
