// An Engine fed by hand: benchmarks hand it controller images as the poll thread would.
#pragma once

#include "engine/engine.h"

namespace tavrin::bench {

class ImageSink : public Engine {
public:
    using Engine::Engine;
    using Engine::OnControllerImage;
};

}  // namespace tavrin::bench
