// What the network view tests share: an Engine whose controller copies the test writes
// directly (the exact records and states a case needs), notifications that reach the real
// windows, and a recorder in place of the dialogs the view opens.
#pragma once

#include <QCoreApplication>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "model/text_forms.h"
#include "recording_prompts.h"
#include "ui/monitor_context.h"
#include "ui/dialogs/network_dialogs.h"
#include "ui/platform/registry_poster.h"
#include "when_modal.h"

namespace tavrin::test {

class ScriptedEngine : public Engine {
public:
    ScriptedEngine(IWindowPoster& poster, Clock& clock) : Engine(poster, clock) {}

    // A configured controller, linked, its image read: model with 64 slots, measurement
    // stopped, no devices.
    ControllerExternals& Add(uint8_t address) {
        TCsLock hold(controllerListLock);
        ControllerExternals c;
        c.address = address;
        c.name = "Контроллер " + std::to_string(address);
        c.linkUp = c.imageReady = c.everConnected = 1;
        c.image.builtInRelayCount = 17;
        controllers.push_back(std::move(c));
        return controllers.back();
    }
    ControllerExternals& Of(uint8_t address) {
        for (ControllerExternals& c : controllers) {
            if (c.address == address) {
                return c;
            }
        }
        qFatal("no controller %u", address);
    }
    // Posts a notification for a controller and lets the windows handle it.
    void Deliver(uint32_t id, uint8_t address, uintptr_t wParam = 1) {
        Notifications().Notify(id, wParam, address);
        QCoreApplication::processEvents();
    }
};

// A sensor record with every field set and plain values; tests change what they check.
inline SensorRecord Sensor(const char* name, const char* serial = "S0000001") {
    SensorRecord record;
    std::memset(&record, 0, sizeof record);
    StoreFieldText(record.serial, serial);
    StoreFieldText(record.cas, "630-08-0");
    StoreFieldText(record.unitCode, "ppm");
    StoreFieldText(record.name, name);
    record.calibrationDate = 1700000000;
    record.range = 100.0f;
    record.threshold1 = 20.0f;
    record.threshold2 = 50.0f;
    record.relayLinks = 1023u | 1023u << 10 | 1023u << 20;
    record.flags = 0;
    std::memset(&record.extension, 0xFF, sizeof record.extension);
    return record;
}

inline RelayRecord Relay(const char* name, const char* serial = "R0000001") {
    RelayRecord record;
    std::memset(&record, 0, sizeof record);
    StoreFieldText(record.serial, serial);
    StoreFieldText(record.name, name);
    return record;
}

// Records the dialogs the view asks for and answers them.
struct DialogRecorder {
    std::vector<NetworkDialogRequest> opened;
    int answer = 0;  // QDialog result given to every dialog
    bool keepLinksAnswer = true;

    DialogRecorder() {
        for (int d = 0; d <= static_cast<int>(NetworkDialog::RelaySettings); ++d) {
            NetworkDialogOpenerFor(static_cast<NetworkDialog>(d)) =
                [this](QWidget*, NetworkDialogRequest& request) {
                    if (request.dialog == NetworkDialog::CreateNetwork) {
                        request.keepLinks = keepLinksAnswer;
                    }
                    opened.push_back(request);
                    return answer;
                };
        }
    }
    ~DialogRecorder() {
        for (int d = 0; d <= static_cast<int>(NetworkDialog::RelaySettings); ++d) {
            NetworkDialogOpenerFor(static_cast<NetworkDialog>(d)) = nullptr;
        }
    }
};

// The station's model for the view: the scripted Engine on a fake clock.
struct NetworkStation {
    RegistryPoster poster;
    FakeClock clock{1000, 1700000000};
    MonitorContext context{std::make_unique<ScriptedEngine>(poster, clock)};
    ScriptedEngine& engine = static_cast<ScriptedEngine&>(context.engine);
    ScopedRecordingPrompts prompts;
    DialogRecorder dialogs;

    NetworkStation() { PublishContext(&context); }
    ~NetworkStation() { PublishContext(nullptr); }
};

}  // namespace tavrin::test
