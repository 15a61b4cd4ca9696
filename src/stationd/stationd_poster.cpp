/*
 * Collects notifications and broker reports under a lock and wakes the thread that waits on Fd().
 */
#include "stationd/stationd_poster.h"

namespace tavrin {

void StationdPoster::Post(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) {
    // Posts for any other window handle are dropped.
    if (window == kHandle) {
        Push({id, wParam, lParam, std::nullopt});
    }
}

void StationdPoster::PostBroker(const BrokerStatus& status) {
    // The zero id is not read: the daemon looks at broker first.
    Push({0, 0, 0, status});
}

void StationdPoster::Push(Item item) {
    {
        std::lock_guard hold(lock_);
        items_.push_back(std::move(item));
    }
    // Set after the item is stored, so the woken reader finds it.
    wake_.Set();
}

std::vector<StationdPoster::Item> StationdPoster::Take() {
    // Cleared before taking: an item pushed meanwhile sets it again.
    wake_.Clear();
    std::lock_guard hold(lock_);
    return std::exchange(items_, {});
}

}  // namespace tavrin
