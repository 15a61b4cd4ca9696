#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/window_poster.h"
#include "platform/wait_interrupt.h"
#include "publish/publisher.h"

namespace tavrin {

// The one "window" of tavrin-stationd: what the Engine posts to it, and the publisher's
// reports, queued for the main thread, which waits on Fd() beside the signals. Posting never
// waits for the main thread.
class StationdPoster final : public IWindowPoster {
public:
    static constexpr WindowHandle kHandle = 1;

    struct Item {
        uint32_t id = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        std::optional<BrokerStatus> broker;  // a publisher's report instead of a notification
    };

    bool IsWindow(WindowHandle window) override { return window == kHandle; }
    void Post(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void PostBroker(const BrokerStatus& status);

    // Readable while something waits.
    int Fd() const { return wake_.Fd(); }
    // Everything queued, in order.
    std::vector<Item> Take();

private:
    void Push(Item item);

    std::mutex lock_;
    std::vector<Item> items_;
    WaitInterrupt wake_;
};

}  // namespace tavrin
