#pragma once

#include <algorithm>
#include <cstdint>

namespace tavrin {

// Waits between tries to reach the broker: 1 s, doubling up to 60 s, back to 1 s once a
// connection was made, so a broker that is down for long costs one try a minute.
class ReconnectBackoff {
public:
    static constexpr uint32_t kFirstMs = 1000;
    static constexpr uint32_t kLongestMs = 60000;

    uint32_t Next() {
        const uint32_t wait = next_;
        next_ = std::min(next_ * 2, kLongestMs);
        return wait;
    }
    void Reset() { next_ = kFirstMs; }

private:
    uint32_t next_ = kFirstMs;
};

}  // namespace tavrin
