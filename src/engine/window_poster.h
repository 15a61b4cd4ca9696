#pragma once

#include <cstdint>

namespace tavrin {

// A window as the core knows it: an integer handed out by the windows' registry. The
// registry never hands the same number out twice while the station runs, so a handle that
// outlived its window can only ever be "no window".
using WindowHandle = uint32_t;

// What the core needs of the windows: whether a handle still denotes a window, and a
// queued (never synchronous) message to it. The windows layer implements it.
class IWindowPoster {
public:
    virtual ~IWindowPoster() = default;
    virtual bool IsWindow(WindowHandle window) = 0;
    virtual void Post(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) = 0;
};

// No windows at all: for a core that runs without any (benchmarks, tests of one window).
class NullWindowPoster final : public IWindowPoster {
public:
    bool IsWindow(WindowHandle) override { return false; }
    void Post(WindowHandle, uint32_t, uintptr_t, intptr_t) override {}
};

}  // namespace tavrin
