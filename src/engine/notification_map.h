#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/window_poster.h"
#include "platform/critical_section.h"

namespace tavrin {

// Windows registered per notification id. The poll thread posts through it while windows
// live on the window thread; posting is queued, so holding the lock while posting cannot
// wait on a window.
class NotificationMap {
public:
    explicit NotificationMap(IWindowPoster& poster) : poster_(poster) {}
    NotificationMap(const NotificationMap&) = delete;
    NotificationMap& operator=(const NotificationMap&) = delete;

    // Adds the window to the id's list unless it is there already.
    void RegisterWindow(WindowHandle window, uint32_t id);
    // Removes the window from every list.
    void UnregisterWindow(WindowHandle window);
    // Posts (id, wParam, lParam) to every window of the id's list, in registration order.
    // Handles that no longer denote a window are skipped and stay registered.
    void Notify(uint32_t id, uintptr_t wParam, intptr_t lParam);

    // Windows in the id's list, dead ones included.
    size_t RegisteredCount(uint32_t id) const;

private:
    IWindowPoster& poster_;
    mutable TCriticalSection lock_;
    std::map<uint32_t, std::vector<WindowHandle>> lists_;
};

}  // namespace tavrin
