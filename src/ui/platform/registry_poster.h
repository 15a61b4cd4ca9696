#pragma once

#include "engine/window_poster.h"
#include "ui/platform/window_registry.h"

namespace tavrin {

// The core's view of the windows: handles from the registry, messages as queued events.
class RegistryPoster final : public IWindowPoster {
public:
    explicit RegistryPoster(WindowRegistry& registry = WindowRegistry::Instance())
        : registry_(registry) {}

    bool IsWindow(WindowHandle window) override { return registry_.Contains(window); }
    void Post(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) override;

private:
    WindowRegistry& registry_;
};

// Posts a message between the station's own windows; false when the target is gone.
bool PostWindowMessage(WindowHandle window, uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0);

}  // namespace tavrin
