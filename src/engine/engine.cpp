#include "engine/engine.h"

#include <cstring>

#include "engine/notification_ids.h"
#include "model/text_forms.h"
#include "platform/cp1251.h"
#include "recording/csv_format.h"

namespace tavrin {

Engine::Engine(IWindowPoster& poster, Clock& clock, std::filesystem::path stationDirectory,
               PollEngineOptions options)
    : NotificationMap(poster),
      JournalingEngine(clock),
      ControllersPollEngine(clock, *this, std::move(stationDirectory), std::move(options)),
      clock_(clock) {}

Engine::~Engine() {
    // The poll thread raises the overrides above: it must end while this object is whole.
    StopPolling();
    StopBusSearch();
}

bool Engine::Start(const Settings& settings) {
    passwordTimeout = settings.passwordTimeout;
    Configure(settings.Journaling());
    {
        TCsLock hold(controllerListLock);
        controllers.clear();
        controllers.reserve(settings.connections.size());
        for (const ControllerConnection& connection : settings.connections) {
            ControllerExternals& c = controllers.emplace_back();
            c.address = connection.id;
            c.name = connection.title.empty() ? "ID(" + std::to_string(connection.id) + ")"
                                              : connection.title;
            c.password = ControllerModbusMaster::MakePasswordBytes(Utf8ToCp1251(connection.phrase));
            std::memset(c.foundSensorRecords.data(), 0xFF, sizeof c.foundSensorRecords);
            std::memset(c.foundRelayRecords.data(), 0xFF, sizeof c.foundRelayRecords);
        }
    }
    ControllersExploringMap.Clear();
    ControllersJournalReadingMap.Clear();
    return StartPolling(settings.Connection());
}

void Engine::Stop() {
    StopPolling();
    StopBusSearch();
    Clear();
    Notify(NOTIFY_ALARMS_CHANGED, 0, 0);
    ControllersExploringMap.Clear();
    Notify(NOTIFY_CONNECTING, 0, 0);
    ControllersJournalReadingMap.Clear();
    Notify(NOTIFY_JOURNAL_READING, 0, 0);
}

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
    std::string name;
    WithController(address, false, [&](const ControllerExternals& c) { name = c.name; });
    return name;
}

bool Engine::IsControllerReady(uint8_t address) const {
    bool ready = false;
    WithController(address, false,
                   [&](const ControllerExternals& c) { ready = c.linkUp && c.imageReady; });
    return ready;
}

bool Engine::IsPasswordRequired(uint8_t address) const {
    bool required = false;
    const int64_t now = clock_.Now();
    WithController(address, false, [&](const ControllerExternals& c) {
        if (c.password[0] == 0) {
            required = true;
        } else if (c.passwordEntered) {
            // A password from the settings never expires; a typed one does.
            required = now - c.passwordTime > passwordTimeout;
        }
    });
    return required;
}

void Engine::SetEnteredPassword(uint8_t address, const std::string& text) {
    const int64_t now = clock_.Now();
    WithController(address, false, [&](ControllerExternals& c) {
        c.password = ControllerModbusMaster::MakePasswordBytes(Utf8ToCp1251(text));
        c.passwordEntered = c.password[0] != 0 ? 1 : 0;
        c.passwordTime = now;
    });
}

bool Engine::IsPasswordEntered(uint8_t address) const {
    bool entered = false;
    WithController(address, false,
                   [&](const ControllerExternals& c) { entered = c.passwordEntered != 0; });
    return entered;
}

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

bool Engine::GetControllerVersion(uint8_t address, std::string& version) const {
    return WithController(address, true, [&](const ControllerExternals& c) {
        version = Cp1251ToUtf8(
            std::string(c.image.firmwareText.data(), strnlen(c.image.firmwareText.data(), 16)));
    });
}

bool Engine::GetControllerTime(uint8_t address, int64_t& controllerTime, int64_t& readAt) const {
    return WithController(address, true, [&](const ControllerExternals& c) {
        controllerTime = c.image.controllerTime;
        readAt = c.image.hostTimeAtRead;
    });
}

bool Engine::IsMeasurementRunning(uint8_t address) const {
    bool running = false;
    WithController(address, true,
                   [&](const ControllerExternals& c) { running = c.image.measurementRunning; });
    return running;
}

bool Engine::GetMeasurementState(uint8_t address, bool& stopping) const {
    bool running = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        running = c.image.measurementRunning;
        stopping = c.image.measurementStopping;
    });
    return running;
}

bool Engine::IsDisplayBoardConnected(uint8_t address) const {
    bool connected = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        connected = c.image.displayBoardConnected;
    });
    return connected;
}

bool Engine::IsCompactModel(uint8_t address) const {
    bool compact = false;
    WithController(address, true,
                   [&](const ControllerExternals& c) { compact = c.image.recordFormat68 != 0; });
    return compact;
}

int Engine::GetSensorCount(uint8_t address) const {
    int count = kMaxSensorSlots;
    WithController(address, true, [&](const ControllerExternals& c) {
        if (c.image.sensorCount != 0) {
            count = static_cast<int>(c.image.sensorCount);
        }
    });
    return count;
}

int Engine::GetBuiltInRelayCount(uint8_t address) const {
    int count = 17;
    WithController(address, true, [&](const ControllerExternals& c) {
        if (c.image.builtInRelayCount != 0) {
            count = static_cast<int>(c.image.builtInRelayCount);
        }
    });
    return count;
}

bool Engine::GetBuiltInRelayStates(uint8_t address, uint32_t& mask) const {
    return WithController(address, true,
                          [&](const ControllerExternals& c) { mask = c.image.builtInRelayStates; });
}

bool Engine::HasMeasurementJournal(uint8_t address) const {
    bool has = false;
    WithController(address, true,
                   [&](const ControllerExternals& c) { has = c.image.HasMeasurementJournal(); });
    return has;
}

bool Engine::IsSensorInstalled(uint8_t address, int index) const {
    bool installed = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        installed = index >= 0 && index < kMaxSensorSlots && !c.image.sensors[index].IsEmpty();
    });
    return installed;
}

bool Engine::GetSensorRecord(uint8_t address, int index, SensorRecord& record) const {
    if (index < 0 || index >= kMaxSensorSlots) {
        return false;
    }
    return WithController(address, true,
                          [&](const ControllerExternals& c) { record = c.image.sensors[index]; });
}

bool Engine::GetSensorState(uint8_t address, int index, uint8_t& state) const {
    if (index < 0 || index >= kMaxSensorSlots) {
        return false;
    }
    return WithController(
        address, true, [&](const ControllerExternals& c) { state = c.image.sensorStatus[index]; });
}

bool Engine::GetSensorValue(uint8_t address, int index, uint32_t& bits) const {
    if (index < 0 || index >= kMaxSensorSlots) {
        return false;
    }
    return WithController(address, true, [&](const ControllerExternals& c) {
        std::memcpy(&bits, &c.image.sensorValue[index], sizeof bits);
    });
}

namespace {

template <typename Predicate>
bool AnySensor(const ControllerData& image, Predicate predicate) {
    for (const SensorRecord& record : image.sensors) {
        if (!record.IsEmpty() && predicate(record)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool Engine::HasSensors(uint8_t address) const {
    bool any = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        any = AnySensor(c.image, [](const SensorRecord&) { return true; });
    });
    return any;
}

bool Engine::HasActiveSensors(uint8_t address) const {
    bool any = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        any = AnySensor(c.image, [](const SensorRecord& r) { return !r.IsPassive(); });
    });
    return any;
}

bool Engine::HasPassiveSensors(uint8_t address) const {
    bool any = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        any = AnySensor(c.image, [](const SensorRecord& r) { return r.IsPassive(); });
    });
    return any;
}

bool Engine::HasSensorRelayLinks(uint8_t address) const {
    bool any = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        any = AnySensor(c.image, [](const SensorRecord& r) {
            return r.Threshold1Relay() != kNoRelay || r.Threshold2Relay() != kNoRelay ||
                   r.FaultRelay() != kNoRelay;
        });
    });
    return any;
}

bool Engine::IsRelayInstalled(uint8_t address, int index) const {
    bool installed = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        installed = index >= 0 && index < kMaxRelays && !c.image.relays[index].IsEmpty();
    });
    return installed;
}

bool Engine::HasRelays(uint8_t address) const {
    bool any = false;
    WithController(address, true, [&](const ControllerExternals& c) {
        for (const RelayRecord& relay : c.image.relays) {
            any = any || !relay.IsEmpty();
        }
    });
    return any;
}

bool Engine::GetRelayRecord(uint8_t address, int index, RelayRecord& record) const {
    if (index < 0 || index >= kMaxRelays) {
        return false;
    }
    return WithController(address, true,
                          [&](const ControllerExternals& c) { record = c.image.relays[index]; });
}

bool Engine::GetRelayState(uint8_t address, int index, uint8_t& state) const {
    if (index < 0 || index >= kMaxRelays) {
        return false;
    }
    return WithController(
        address, true, [&](const ControllerExternals& c) { state = c.image.relayStatus[index]; });
}

template <typename Record, typename Store>
bool Engine::CopyJournal(uint8_t address, JournalRing ControllerData::*ring,
                         const Store ControllerData::*store, bool needMeasurementJournal,
                         std::vector<Record>& records, std::vector<uint32_t>& numbers) const {
    records.clear();
    numbers.clear();
    bool ok = false;
    WithController(address, false, [&](const ControllerExternals& c) {
        const ControllerData& d = c.image;
        if (!c.imageReady || (needMeasurementJournal && !d.HasMeasurementJournal())) {
            return;
        }
        ok = true;
        const JournalRing& r = d.*ring;
        const Store& s = d.*store;
        if (!r.IsValid() || s.EntryCount() != r.capacity) {
            return;
        }
        for (uint32_t place = r.oldest; place != r.next; place = r.After(place)) {
            if (s.readFlags[place] != 0) {
                records.push_back(s.records[place]);
                numbers.push_back(s.sequenceNumbers[place]);
            }
        }
    });
    return ok;
}

bool Engine::GetEventJournal(uint8_t address, std::vector<ControllerJournalRecord>& records,
                             std::vector<uint32_t>& numbers) const {
    return CopyJournal(address, &ControllerData::eventRing, &ControllerData::eventJournal, false,
                       records, numbers);
}

bool Engine::GetThresholdJournal(uint8_t address, std::vector<ControllerJournalRecord>& records,
                                 std::vector<uint32_t>& numbers) const {
    return CopyJournal(address, &ControllerData::thresholdRing, &ControllerData::thresholdJournal,
                       false, records, numbers);
}

bool Engine::GetMeasurementJournal(uint8_t address, std::vector<ControllerMeJournalRecord>& records,
                                   std::vector<uint32_t>& numbers) const {
    return CopyJournal(address, &ControllerData::measurementRing,
                       &ControllerData::measurementJournal, true, records, numbers);
}

std::string Engine::FormatSensorLabel(uint8_t address, int index) const {
    std::string label = SensorNumberText(static_cast<unsigned>(index));
    WithController(address, false, [&](const ControllerExternals& c) {
        label = MakeSensorLabel(c.image, SensorNumber(static_cast<unsigned>(index)));
    });
    return label;
}

std::string Engine::FormatRelayLabel(uint8_t address, int index) const {
    std::string label = RelayNumberText(static_cast<unsigned>(index));
    WithController(address, false, [&](const ControllerExternals& c) {
        label = MakeRelayLabel(c.image, static_cast<unsigned>(index) + 1);
    });
    return label;
}

}  // namespace tavrin
