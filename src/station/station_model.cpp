/*
 * Opens the station's journal and its publisher, hands them to the Engine and adds entries to the
 * journal. Both are owned by the model before they are attached, because the Engine is given the
 * object itself and not the pointer that owns it.
 */
#include "station/station_model.h"

#include <optional>
#include <string>

#include "platform/station_paths.h"
#include "platform/user_name.h"
#include "publish/broker_check.h"
#include "publish/station_client_id.h"

namespace tavrin {

bool StationModel::OpenHistory(const std::filesystem::path& file) {
    auto store = std::make_unique<HistoryStore>(file, clock);
    // Set before Open, so that the store has the notices while it opens. If Open fails, the local
    // store is dropped and the history member stays as it was.
    store->ReportTo(&notices);
    if (!store->Open()) {
        return false;
    }
    history = std::move(store);
    engine.AttachHistory(*history);
    ApplyHistorySettings();
    return true;
}

void StationModel::ApplyHistorySettings() {
    if (history == nullptr) {
        return;
    }
    history->SetRetentionDays(settings.historyDays);
    // The setting is in tenths: 5 gives a dead band of 0.5.
    engine.SetTrendDeadBand(settings.trendDeadBand / 10.0);
}

bool StationModel::OpenPublishing(MqttPublisher::StatusCallback onStatus) {
    const MqttSettings& mqtt = settings.Mqtt();
    // A publisher already running also gives false, and is left alone.
    if (mqtt.mqttEnabled == 0 || publisher) {
        return false;
    }
    if (const std::optional<std::string> refusal = PublishingRefusal(mqtt)) {
        notices.Set(kPublishingNotice, *refusal);
        return false;
    }
    notices.Clear(kPublishingNotice);
    const std::filesystem::path directory =
        stationDirectory.empty() ? StationDirectory() : stationDirectory;
    publisher = std::make_unique<MqttPublisher>(mqtt, StationClientId(directory), clock,
                                                std::move(onStatus));
    engine.AttachPublisher(*publisher, mqtt.mqttHomeAssistant != 0);
    return true;
}

int64_t StationModel::Journal(HistoryEvent event, uint8_t address, const std::string& text,
                              int64_t origin, int64_t time) {
    if (history == nullptr) {
        return 0;
    }
    HistoryEntry entry;
    entry.event = event;
    // A time of 0 stands for now, so an entry cannot carry time 0 itself.
    entry.time = time != 0 ? time : clock.Now();
    entry.address = address;
    if (address != 0) {
        entry.title = engine.GetControllerName(address);
    }
    entry.text = text;
    entry.user = UserName();
    entry.origin = origin;
    return history->Append(std::move(entry));
}

const std::string& StationModel::UserName() {
    // Looked up at the first call and kept for the life of the process.
    static const std::string name = DesktopUserName();
    return name;
}

}  // namespace tavrin
