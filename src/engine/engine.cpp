/*
 * Ties the poll engine to the list of controllers, the alarm model, the recording and the
 * publishing. Start rebuilds the list from the settings and begins polling last; Stop ends polling
 * first and then closes or clears what polling had filled. The accessors reach a controller
 * through WithController and give out copies. History and publisher are optional, so their use is
 * guarded by null checks.
 */
#include "engine/engine.h"

#include <cstring>

#include "engine/notification_ids.h"
#include "model/text_forms.h"
#include "platform/cp1251.h"
#include "recording/csv_format.h"

namespace tavrin {

Engine::Engine(IWindowPoster& poster, Clock& clock, std::filesystem::path stationDirectory,
               PollEngineOptions options)
    : clock_(clock),
      stationDirectory_(stationDirectory),
      notifications_(poster),
      recording_(clock),
      recordingFailures_(clock),
      poll_(clock, *this, std::move(stationDirectory), std::move(options)) {}

Engine::~Engine() {
    // The poll thread raises this object's events: it must end while this object is whole.
    poll_.StopPolling();
    poll_.StopBusSearch();
    // Closed only after both stops, so that polling is over before the history ends.
    CloseReadingHistory();
    recordingFailures_.CloseAll();
}

bool Engine::Start(const Settings& settings) {
    passwordTimeout = settings.passwordTimeout;
    if (stationDirectory_.empty()) {
        recording_.Configure(settings.Journaling());
    } else {
        recording_.Configure(settings.Journaling(), stationDirectory_);
    }
    {
        // The hold ends with this block: GetControllerAddresses takes the same lock below, and the
        // alarm model may ask for a controller name while it starts.
        TCsLock hold(controllerListLock);
        // The records are built anew, so images, found devices and typed passwords of an earlier
        // run are dropped.
        controllers.clear();
        controllers.reserve(settings.connections.size());
        for (const ControllerConnection& connection : settings.connections) {
            ControllerExternals& c = controllers.emplace_back();
            c.address = connection.id;
            // A controller with id 7 and no title is shown as "ID(7)".
            c.name = connection.title.empty() ? "ID(" + std::to_string(connection.id) + ")"
                                              : connection.title;
            c.password = ControllerModbusMaster::MakePasswordBytes(Utf8ToCp1251(connection.phrase));
            // ControllerExternals gives these two arrays no initial value, unlike the bitmaps, so
            // all 256 records of each are filled here.
            std::memset(c.foundSensorRecords.data(), 0xFF, sizeof c.foundSensorRecords);
            std::memset(c.foundRelayRecords.data(), 0xFF, sizeof c.foundRelayRecords);
        }
    }
    ControllersExploringMap.Clear();
    ControllersJournalReadingMap.Clear();
    if (alarmModel_) {
        std::vector<uint8_t> addresses;
        GetControllerAddresses(addresses);
        // Done before polling starts, so the open alarms are already unknown when the first states
        // are read and can be confirmed or closed by them.
        alarmModel_->Start(addresses, clock_.Now());
    }
    return poll_.StartPolling(settings.Connection());
}

void Engine::Stop() {
    poll_.StopPolling();
    poll_.StopBusSearch();
    CloseReadingHistory();
    recordingFailures_.CloseAll();
    // The strip empties; the alarms are not gone, only out of sight.
    if (alarmModel_) {
        // Must come before the strip is cleared: an Update with an empty list closes active alarms
        // as seen to go, but passes over unknown ones.
        alarmModel_->Stop(clock_.Now());
    }
    alarms_.Clear();
    Notify(NOTIFY_ALARMS_CHANGED);
    ControllersExploringMap.Clear();
    Notify(NOTIFY_CONNECTING);
    ControllersJournalReadingMap.Clear();
    Notify(NOTIFY_JOURNAL_READING);
}

// Returns the first match or null. The pointer is into the vector, so it is good only until Start
// rebuilds the list; hold controllerListLock while using it.
ControllerExternals* Engine::Find(uint8_t address) {
    for (ControllerExternals& c : controllers) {
        if (c.address == address) {
            return &c;
        }
    }
    return nullptr;
}

const ControllerExternals* Engine::Find(uint8_t address) const {
    return const_cast<Engine*>(this)->Find(address);
}

// Accessors.

void Engine::GetControllerAddresses(std::vector<uint8_t>& addresses) const {
    TCsLock hold(controllerListLock);
    addresses.clear();
    for (const ControllerExternals& c : controllers) {
        addresses.push_back(c.address);
    }
}

std::string Engine::GetControllerName(uint8_t address) const {
    // Stays empty unless the lambda sets it, and AlarmModel::Go takes an empty title as a reason
    // to keep the recorded one.
    std::string name;
    WithController(address, false, [&](const ControllerExternals& c) { name = c.name; });
    return name;
}

bool Engine::IsPasswordRequired(const ControllerExternals& c, int64_t now) const {
    if (c.password[0] == 0) {
        return true;
    }
    // A password from the settings never expires; a typed one does.
    return c.passwordEntered && now - c.passwordTime > passwordTimeout;
}

// Copies the whole state in one WithController call, so the caller can go on reading it while
// polling changes the original. If the lambda does not run, only the address is filled in.
ControllerSnapshot Engine::Snapshot(uint8_t address) const {
    ControllerSnapshot snapshot;
    snapshot.address = address;
    const int64_t now = clock_.Now();
    WithController(address, false, [&](const ControllerExternals& c) {
        snapshot.listed = true;
        snapshot.name = c.name;
        snapshot.linkUp = c.linkUp != 0;
        snapshot.imageReady = c.imageReady != 0;
        snapshot.everConnected = c.everConnected != 0;
        snapshot.passwordRequired = IsPasswordRequired(c, now);
        snapshot.passwordEntered = c.passwordEntered != 0;
        snapshot.data = c.image;
    });
    return snapshot;
}

void Engine::SetEnteredPassword(uint8_t address, const std::string& text) {
    const int64_t now = clock_.Now();
    WithController(address, false, [&](ControllerExternals& c) {
        c.password = ControllerModbusMaster::MakePasswordBytes(Utf8ToCp1251(text));
        // A text that yields a first byte of 0 counts as no password, so it is not marked as typed
        // either.
        c.passwordEntered = c.password[0] != 0 ? 1 : 0;
        c.passwordTime = now;
    });
}

// Tells only whether a password is held; expiry is judged by IsPasswordRequired alone. When the
// result is false, the caller's buffer is left as it was.
bool Engine::GetPassword(uint8_t address, PasswordBytes& password) const {
    bool held = false;
    WithController(address, false, [&](const ControllerExternals& c) {
        held = c.password[0] != 0;
        if (held) {
            password = c.password;
        }
    });
    return held;
}

bool Engine::GetEventJournal(uint8_t address, std::vector<ControllerJournalRecord>& records,
                             std::vector<uint32_t>& numbers) const {
    return Snapshot(address).GetEventJournal(records, numbers);
}

bool Engine::GetThresholdJournal(uint8_t address, std::vector<ControllerJournalRecord>& records,
                                 std::vector<uint32_t>& numbers) const {
    return Snapshot(address).GetThresholdJournal(records, numbers);
}

bool Engine::GetMeasurementJournal(uint8_t address, std::vector<ControllerMeJournalRecord>& records,
                                   std::vector<uint32_t>& numbers) const {
    return Snapshot(address).GetMeasurementJournal(records, numbers);
}

std::string Engine::FormatSensorLabel(uint8_t address, int index) const {
    // The bare number is the fallback for when the lambda does not replace it with the label from
    // the image.
    std::string label = SensorNumberText(static_cast<unsigned>(index));
    WithController(address, false, [&](const ControllerExternals& c) {
        label = MakeSensorLabel(c.image, SensorNumber(static_cast<unsigned>(index)));
    });
    return label;
}

std::string Engine::FormatRelayLabel(uint8_t address, int index) const {
    std::string label = RelayNumberText(static_cast<unsigned>(index));
    WithController(address, false, [&](const ControllerExternals& c) {
        // Relay slots count from 0 and relay numbers from 1, so index 0 is relay 1.
        label = MakeRelayLabel(c.image, static_cast<unsigned>(index) + 1);
    });
    return label;
}

void Engine::AttachHistory(HistoryStore& store) {
    // The model may call the title function while it is being constructed, when it closes doubtful
    // alarms, so controllerListLock must not be held here.
    alarmModel_ = std::make_unique<AlarmModel>(
        store, [this](uint8_t address) { return GetControllerName(address); }, clock_.Now());
    // A publisher attached earlier is connected now; AttachPublisher does the same for an existing
    // model, so the two can be attached in either order.
    if (publishing_) {
        alarmModel_->SetObserver(publishing_.get());
    }
    readingHistory_ = std::make_unique<ReadingHistory>(store);
    recordingFailures_.AttachHistory(
        store, [this](uint8_t address) { return GetControllerName(address); });
}

void Engine::AttachNotices(StationNotices& notices) {
    recordingFailures_.AttachNotices(notices);
}

void Engine::SetLogSink(RepeatLimitedLog::Sink sink) {
    recordingFailures_.SetLogSink(std::move(sink));
}

// A file that a change of the controller's files left behind is written no more.
void Engine::EndGivenUpFiles(const JournalingFiles& before, const JournalingFiles& after) {
    // Pointers to members let one loop compare the same path in both sets.
    const std::string JournalingFiles::*paths[] = {
        &JournalingFiles::measurementsPath, &JournalingFiles::eventJournalPath,
        &JournalingFiles::thresholdJournalPath, &JournalingFiles::measurementJournalPath};
    for (const auto path : paths) {
        // A change from "a.csv" to "b.csv" reports "a.csv" as closed; an unchanged path, or one
        // that was empty before, reports nothing.
        if (!(before.*path).empty() && before.*path != after.*path) {
            recordingFailures_.Closed(before.*path);
        }
    }
}

void Engine::SetTrendDeadBand(double percentOfRange) {
    // Without an attached history the value is dropped, not kept for later, so AttachHistory has
    // to come first.
    if (readingHistory_) {
        readingHistory_->SetDeadBand(TrendDeadBand{percentOfRange});
    }
}

void Engine::CloseReadingHistory() {
    if (readingHistory_) {
        // Takes milliseconds, unlike the alarm model's times. Stop and the destructor both come
        // here, so the same history can be closed twice.
        readingHistory_->Close(clock_.NowMs());
    }
}

void Engine::AttachPublisher(Publisher& publisher, bool homeAssistant) {
    if (alarmModel_) {
        // The model holds a plain pointer to the old publishing object, which the assignment below
        // destroys, so it has to be unset first.
        alarmModel_->SetObserver(nullptr);
    }
    publishing_ = std::make_unique<PlantPublishing>(publisher, homeAssistant);
    if (alarmModel_) {
        // The new object hears all open alarms at once as kHeld, and so starts from the full
        // state.
        alarmModel_->SetObserver(publishing_.get());
    }
}

}  // namespace tavrin
