/*
 * Gives windows one global way to reach the model and pairs the journal and the publisher with
 * relays.
 */
#include "ui/monitor_context.h"

#include <atomic>

namespace tavrin {
namespace {
std::atomic<MonitorContext*> published{nullptr};
}

bool MonitorContext::OpenHistory(const std::filesystem::path& file) {
    if (!StationModel::OpenHistory(file)) {
        return false;
    }
    // Built only after the base call has succeeded, because the relay is made from the opened
    // journal.
    historyChanges = std::make_unique<HistoryChangeRelay>(*history);
    return true;
}

bool MonitorContext::OpenPublishing() {
    if (settings.Mqtt().mqttEnabled == 0 || publisher) {
        return false;
    }
    // Created before the base call, which takes its callback.
    publisherStatus = std::make_unique<BrokerStatusRelay>();
    return StationModel::OpenPublishing(publisherStatus->Callback());
}

MonitorContext* Context() {
    return published.load();
}
void PublishContext(MonitorContext* context) {
    published.store(context);
}

}  // namespace tavrin
