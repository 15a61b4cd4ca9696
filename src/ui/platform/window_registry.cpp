/*
 * Keeps a map from integer handles to QObject pointers, so a window can be addressed by number
 * without holding its pointer. The operations on the map share one mutex, and Post hands messages
 * to Qt's event queue instead of calling the window.
 */
#include "ui/platform/window_registry.h"

#include <QCoreApplication>

#include "ui/platform/posted_message_event.h"

namespace tavrin {

WindowRegistry& WindowRegistry::Instance() {
    static WindowRegistry registry;
    return registry;
}

WindowHandle WindowRegistry::Register(QObject* window) {
    std::lock_guard lock(mutex_);
    WindowHandle handle = next_++;
    if (next_ == 0) {
        next_ = 1;  // 0 stays "no window"
    }
    windows_[handle] = window;
    return handle;
}

void WindowRegistry::Unregister(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    windows_.erase(handle);
}

bool WindowRegistry::Contains(WindowHandle handle) const {
    std::lock_guard lock(mutex_);
    return windows_.count(handle) != 0;
}

QObject* WindowRegistry::Find(WindowHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second;
}

bool WindowRegistry::Post(WindowHandle handle, uint32_t id, uintptr_t wParam,
                          intptr_t lParam) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    if (it == windows_.end()) {
        return false;
    }
    // postEvent takes ownership of the heap event and only queues it, so the window handles it
    // later, outside this mutex.
    QCoreApplication::postEvent(it->second, new PostedMessageEvent(id, wParam, lParam));
    return true;
}

}  // namespace tavrin
