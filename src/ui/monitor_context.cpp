#include "ui/monitor_context.h"

#include <atomic>

#include "publish/mqtt_publisher.h"

namespace tavrin {
namespace {
std::atomic<MonitorContext*> published{nullptr};
}

bool MonitorContext::OpenHistory(const std::filesystem::path& file) {
    auto store = std::make_unique<HistoryStore>(file, clock);
    if (!store->Open()) {
        return false;
    }
    store->SetRetentionDays(settings.historyDays);
    history = std::move(store);
    historyChanges = std::make_unique<HistoryChangeRelay>(*history);
    engine.AttachHistory(*history);
    return true;
}

bool MonitorContext::OpenPublishing() {
    const MqttSettings& mqtt = settings.Mqtt();
    if (mqtt.mqttEnabled == 0 || publisher) {
        return false;
    }
    publisherStatus = std::make_unique<BrokerStatusRelay>();
    publisher = std::make_unique<MqttPublisher>(mqtt, clock, publisherStatus->Callback());
    engine.AttachPublisher(*publisher, mqtt.mqttHomeAssistant != 0);
    return true;
}

MonitorContext* Context() {
    return published.load();
}
void PublishContext(MonitorContext* context) {
    published.store(context);
}

}  // namespace tavrin
