// An Engine fed by hand: benchmarks hand it controller images as the poll thread would, and
// its notifications go nowhere.
#pragma once

#include "engine/engine.h"

namespace tavrin::bench {

class NullPoster : public IWindowPoster {
public:
    bool IsWindow(WindowHandle) override { return false; }
    void Post(WindowHandle, uint32_t, uintptr_t, intptr_t) override {}
};

class ImageSink : public Engine {
public:
    using Engine::Engine;
    using Engine::OnControllerImage;
};

}  // namespace tavrin::bench
