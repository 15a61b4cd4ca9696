#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "engine/window_poster.h"

namespace tavrin::test {

// Stands in for the windows' registry: windows are created and destroyed by the test, and
// every message posted to a live window is recorded in order.
class RecordingPoster : public IWindowPoster {
public:
    struct Message {
        WindowHandle window;
        uint32_t id;
        uintptr_t wParam;
        intptr_t lParam;
        bool operator==(const Message&) const = default;
    };

    void Create(WindowHandle window) {
        std::lock_guard lock(mutex_);
        live_.insert(window);
    }
    void Destroy(WindowHandle window) {
        std::lock_guard lock(mutex_);
        live_.erase(window);
    }

    bool IsWindow(WindowHandle window) override {
        std::lock_guard lock(mutex_);
        return live_.count(window) != 0;
    }
    void Post(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) override {
        {
            std::lock_guard lock(mutex_);
            // A post to a destroyed window would be a fault of the caller: record it anyway
            // so that tests see it.
            messages_.push_back({window, id, wParam, lParam});
            if (live_.count(window) == 0) {
                ++postsToDeadWindows_;
            }
        }
        if (onPost) {
            onPost({window, id, wParam, lParam});
        }
    }

    // Called for every post, as a window would react to it: to look at the model then.
    std::function<void(const Message&)> onPost;

    std::vector<Message> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<Message> MessagesTo(WindowHandle window) const {
        std::lock_guard lock(mutex_);
        std::vector<Message> result;
        for (const Message& message : messages_) {
            if (message.window == window) {
                result.push_back(message);
            }
        }
        return result;
    }
    int PostsToDeadWindows() const {
        std::lock_guard lock(mutex_);
        return postsToDeadWindows_;
    }
    void ClearMessages() {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::set<WindowHandle> live_;
    std::vector<Message> messages_;
    int postsToDeadWindows_ = 0;
};

}  // namespace tavrin::test
