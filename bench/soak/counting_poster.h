#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "engine/window_poster.h"

namespace tavrin::soak {

// The one window of the soak run: counts the notifications posted to it per id and hands
// each to a listener, on the posting thread, as a window's queue would deliver it.
class CountingPoster : public IWindowPoster {
public:
    static constexpr WindowHandle kWindow = 1;
    using Listener = std::function<void(uint32_t id)>;

    // Set before polling starts; Mute stops counting and listening (for the shutdown).
    void SetListener(Listener listener) { listener_ = std::move(listener); }
    void Mute() { muted_ = true; }

    bool IsWindow(WindowHandle window) override { return window == kWindow; }
    void Post(WindowHandle, uint32_t id, uintptr_t, intptr_t) override {
        if (muted_) {
            return;
        }
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ++counts_[id];
        }
        if (listener_) {
            listener_(id);
        }
    }

    std::map<uint32_t, uint64_t> Counts() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return counts_;
    }

private:
    Listener listener_;
    std::atomic<bool> muted_{false};
    mutable std::mutex mutex_;
    std::map<uint32_t, uint64_t> counts_;
};

}  // namespace tavrin::soak
