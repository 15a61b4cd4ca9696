/*
 * Keeps a list of windows for each notification id and posts notifications to them. Each method
 * holds the same lock throughout, so a window can be registered or removed on one thread while
 * another is posting.
 */
#include "engine/notification_map.h"

#include <algorithm>

namespace tavrin {

void NotificationMap::RegisterWindow(WindowHandle window, uint32_t id) {
    TCsLock lock(lock_);
    std::vector<WindowHandle>& list = lists_[id];
    if (std::find(list.begin(), list.end(), window) == list.end()) {
        list.push_back(window);
    }
}

void NotificationMap::UnregisterWindow(WindowHandle window) {
    TCsLock lock(lock_);
    for (auto& [id, list] : lists_) {
        std::erase(list, window);
    }
}

void NotificationMap::Notify(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    TCsLock lock(lock_);
    // Looked up with find, so an id without windows does not gain an empty list.
    const auto found = lists_.find(id);
    if (found == lists_.end()) {
        return;
    }
    for (WindowHandle window : found->second) {
        if (poster_.IsWindow(window)) {
            poster_.Post(window, id, wParam, lParam);
        }
    }
}

size_t NotificationMap::RegisteredCount(uint32_t id) const {
    TCsLock lock(lock_);
    const auto found = lists_.find(id);
    return found == lists_.end() ? 0 : found->second.size();
}

}  // namespace tavrin
