#pragma once

#include <memory>

#include "station/station_model.h"
#include "ui/broker_status_relay.h"
#include "ui/change_relay.h"
#include "ui/station_journal/history_change_relay.h"

namespace tavrin {

// The program's model: the station's model (settings, station journal, publisher, Engine)
// and what the windows add to it. Every window and dialog reaches them through Context().
class MonitorContext : public StationModel {
public:
    using StationModel::StationModel;

    // The station's journal, and its commits relayed to the window thread.
    bool OpenHistory(const std::filesystem::path& file);
    // Publishing as the station's model opens it, its status relayed to the window thread.
    bool OpenPublishing();

    // The journal's commits as a signal on the window thread (the status line, the window).
    // Gone before the journal it relays.
    std::unique_ptr<HistoryChangeRelay> historyChanges;
    // The publisher's status reports as a signal on the window thread (the status line).
    std::unique_ptr<BrokerStatusRelay> publisherStatus;
    // The station's notices as a signal on the window thread (the status line).
    ChangeRelay noticeChanges{
        [this](ChangeRelay::Listener listener) { notices.SetOnChanged(std::move(listener)); }};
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
