#pragma once

#include <atomic>

#include "platform/unique_fd.h"

namespace tavrin {

// Cuts every wait on the line short once set: a thread blocked in poll() on a socket or a
// port sees the event descriptor become readable beside it. Set and Clear from any thread.
class WaitInterrupt {
public:
    WaitInterrupt();
    WaitInterrupt(const WaitInterrupt&) = delete;
    WaitInterrupt& operator=(const WaitInterrupt&) = delete;

    void Set();
    void Clear();
    bool IsSet() const { return set_.load(); }
    // Readable while set; -1 when no descriptor could be made (waits then run their full time).
    int Fd() const { return event_.Get(); }

private:
    UniqueFd event_;
    std::atomic<bool> set_{false};
};

}  // namespace tavrin
