#pragma once

#include <memory>

#include "config/settings.h"
#include "engine/engine.h"
#include "history/history_store.h"
#include "publish/publisher.h"
#include "ui/broker_status_relay.h"
#include "ui/station_journal/history_change_relay.h"

namespace tavrin {

// The program's model: the settings, the station journal, the publisher, then the one Engine.
// Every window and dialog reaches them through Context(). Destroyed engine first, then the
// publisher (which says "offline"), then the journal (which writes what is queued), then
// settings.
class MonitorContext {
public:
    MonitorContext(IWindowPoster& poster, Clock& clock = SystemClock::Instance(),
                   std::filesystem::path stationDirectory = {})
        : MonitorContext(std::make_unique<Engine>(poster, clock, std::move(stationDirectory)),
                         clock) {}
    // An Engine made elsewhere (tests drive one on a simulated line step by step).
    explicit MonitorContext(std::unique_ptr<Engine> ownEngine,
                            Clock& clock = SystemClock::Instance())
        : clock(clock), engineOwner_(std::move(ownEngine)), engine(*engineOwner_) {}
    MonitorContext(const MonitorContext&) = delete;
    MonitorContext& operator=(const MonitorContext&) = delete;

    // Opens the station journal in the file and hands it to the Engine; without it (tests,
    // a file that cannot be kept) the station runs with no journal.
    bool OpenHistory(const std::filesystem::path& file);
    // When the settings ask for publishing, starts the publisher (it reaches the broker in the
    // background, and again whenever it is lost) and hands it to the Engine; false when
    // publishing is off. Called before the Engine starts.
    bool OpenPublishing();

    Settings settings;
    Clock& clock;
    // Made before the Engine and gone after it: the poll thread writes alarms into it.
    std::unique_ptr<HistoryStore> history;
    // The journal's commits as a signal on the window thread (the status line, the window).
    std::unique_ptr<HistoryChangeRelay> historyChanges;
    // The publisher's status reports as a signal on the window thread (the status line);
    // made with the publisher and gone after it.
    std::unique_ptr<BrokerStatusRelay> publisherStatus;
    // Made before the Engine and gone after it: the poll thread hands it the plant.
    std::unique_ptr<Publisher> publisher;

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
