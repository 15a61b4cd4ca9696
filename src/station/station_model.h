#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "config/settings.h"
#include "engine/engine.h"
#include "history/history_store.h"
#include "platform/station_notices.h"
#include "publish/mqtt_publisher.h"
#include "publish/publisher.h"

namespace tavrin {

// The station's model without any window: the settings, the station journal, the publisher,
// then the one Engine. The desktop station and tavrin-stationd are each one of these with
// their own way of showing it. Destroyed engine first, then the publisher (which says
// "offline"), then the journal (which writes what is queued), then settings.
class StationModel {
public:
    StationModel(IWindowPoster& poster, Clock& clock = SystemClock::Instance(),
                 std::filesystem::path stationDirectory = {})
        : StationModel(std::make_unique<Engine>(poster, clock, stationDirectory), clock,
                       stationDirectory) {}
    // An Engine made elsewhere (tests drive one on a simulated line step by step).
    explicit StationModel(std::unique_ptr<Engine> ownEngine, Clock& clock = SystemClock::Instance(),
                          std::filesystem::path stationDirectory = {})
        : clock(clock),
          stationDirectory(std::move(stationDirectory)),
          engineOwner_(std::move(ownEngine)),
          engine(*engineOwner_) {
        engine.AttachNotices(notices);
    }
    StationModel(const StationModel&) = delete;
    StationModel& operator=(const StationModel&) = delete;

    // Opens the station journal in the file, keeping entries for the settings' days, and
    // hands it to the Engine; without it (tests, a file that cannot be kept) the station runs
    // with no journal.
    bool OpenHistory(const std::filesystem::path& file);
    // Hands the settings' retention and trend dead band to the open journal and the Engine
    // (after the common settings changed).
    void ApplyHistorySettings();
    // When the settings ask for publishing, starts the publisher (it reaches the broker in the
    // background, and again whenever it is lost) and hands it to the Engine; false when
    // publishing is off. Settings it cannot start with (PublishingRefusal) leave it off with
    // the "publishing" notice saying why. Called before the Engine starts. onStatus runs on
    // the publisher's thread.
    bool OpenPublishing(MqttPublisher::StatusCallback onStatus = {});
    // The notices' source of publishing.
    static constexpr const char* kPublishingNotice = "publishing";

    // One entry of the station journal with the time (now unless given) and the name of the
    // user the station runs as; the controller's title when address is not 0. Its id, 0 when
    // no journal is open.
    int64_t Journal(HistoryEvent event, uint8_t address, const std::string& text,
                    int64_t origin = 0, int64_t time = 0);

    // The name of the user the station runs as, as the journal and the broker are told it.
    static const std::string& UserName();

    Settings settings;
    Clock& clock;
    // Where the station keeps its settings and journal; empty: StationDirectory(). It tells
    // this station's client id at the broker from another's on the same host.
    const std::filesystem::path stationDirectory;
    // What the status line must say until it is over (a held journal, a recording that cannot
    // be written, publishing off); made before every part that sets a notice.
    StationNotices notices;
    // Made before the Engine and gone after it: the poll thread writes alarms into it.
    std::unique_ptr<HistoryStore> history;
    // Made before the Engine and gone after it: the poll thread hands it the plant.
    std::unique_ptr<Publisher> publisher;

private:
    std::unique_ptr<Engine> engineOwner_;

public:
    Engine& engine;
};

}  // namespace tavrin
