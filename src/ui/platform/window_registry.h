#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "engine/window_poster.h"

class QObject;

namespace tavrin {

// Integer handles for the station's windows. A window enters when it is created and leaves
// in its destructor; posting looks the handle up under the mutex and queues the event while
// still holding it, so a window being destroyed on the window thread is either found alive or
// skipped. Handles are never reused while the program runs.
class WindowRegistry {
public:
    WindowRegistry() = default;
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // The program's registry.
    static WindowRegistry& Instance();

    WindowHandle Register(QObject* window);
    void Unregister(WindowHandle handle);

    bool Contains(WindowHandle handle) const;
    // Window thread only: the object may be destroyed right after on any other thread.
    QObject* Find(WindowHandle handle) const;

    // Queues a PostedMessageEvent for the window; false when the handle is not a window.
    // Safe from any thread.
    bool Post(WindowHandle handle, uint32_t id, uintptr_t wParam, intptr_t lParam) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<WindowHandle, QObject*> windows_;
    WindowHandle next_ = 1;
};

}  // namespace tavrin
