#pragma once

#include <memory>

#include "config/settings.h"
#include "engine/engine.h"

namespace tavrin {

// The program's model: the settings, then the one Engine. Every window and dialog reaches
// both through Context(). Destroyed engine first, then settings.
class MonitorContext {
public:
    MonitorContext(IWindowPoster& poster, Clock& clock = SystemClock::Instance(),
                   std::filesystem::path stationDirectory = {})
        : MonitorContext(std::make_unique<Engine>(poster, clock, std::move(stationDirectory))) {}
    // An Engine made elsewhere (tests drive one on a simulated line step by step).
    explicit MonitorContext(std::unique_ptr<Engine> ownEngine)
        : engineOwner_(std::move(ownEngine)), engine(*engineOwner_) {}
    MonitorContext(const MonitorContext&) = delete;
    MonitorContext& operator=(const MonitorContext&) = delete;

    Settings settings;

private:
    std::unique_ptr<Engine> engineOwner_;

public:
    Engine& engine;
};

// The published context; nullptr before MonitorWindow creates it and after it is gone.
MonitorContext* Context();
// Publishes (or, with nullptr, withdraws) the context; MonitorWindow and tests call it.
void PublishContext(MonitorContext* context);

// Shortcuts for windows, valid while the context is published.
inline Settings& AppSettings() {
    return Context()->settings;
}
inline Engine& AppEngine() {
    return Context()->engine;
}

}  // namespace tavrin
