// What the operation dialog tests share: the station's model with its Engine on an
// in-process line to a simulated plant, poll steps driven by the test on a fake clock, the
// recorded message boxes, and answers for the password dialogs a dialog opens on its own.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "recording_prompts.h"
#include "sim_plant.h"
#include "sim_scenario.h"
#include "support/poll_stepper.h"
#include "support/stepped_engine.h"
#include "support/temp_dir.h"
#include "ui/dialogs/invalid_password_dlg.h"
#include "ui/dialogs/password_dlg.h"
#include "ui/monitor_context.h"
#include "ui/platform/control_id.h"
#include "ui/platform/registry_poster.h"

namespace tavrin::test {

inline const QString kDone = QStringLiteral("Выполнено");
inline const QString kFailed = QStringLiteral("Ошибка!");
inline const QString kWarning = QStringLiteral("Внимание!");
inline const QString kTypedRefused =
    QStringLiteral("Введен неверный пароль доступа к контроллеру!");
inline const QString kSettingsRefused =
    QStringLiteral("Задан неверный пароль в настройках соединения!");

// One 8-sensor controller per address, password 1234, measurement running, a CO sensor in
// slot 0 and relay 001 "Fan".
inline std::string SmallPlant(std::initializer_list<int> addresses) {
    std::string text;
    for (int address : addresses) {
        text += "controller address=" + std::to_string(address) +
                " model=8 firmware=0x10004 password=1234\n"
                "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0.5\n"
                "relay number=1 serial=R0000001 name=Fan\n";
    }
    return text;
}

// Answers PasswordDlg (a text, or nullopt for Cancel) and InvalidPasswordDlg (OK) whenever
// one is the active modal dialog, and records what they showed.
class PasswordAnswers {
public:
    PasswordAnswers() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }

    std::deque<std::optional<QString>> typed;  // empty queue: Cancel
    int asked = 0;
    QStringList refusals;  // texts of InvalidPasswordDlg

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* ask = qobject_cast<PasswordDlg*>(modal)) {
            ++asked;
            std::optional<QString> answer;
            if (!typed.empty()) {
                answer = typed.front();
                typed.pop_front();
            }
            if (answer) {
                Control<QLineEdit>(ask, 1029)->setText(*answer);
                Control(ask, 1)->click();
            } else {
                Control(ask, 2)->click();
            }
        } else if (auto* refused = qobject_cast<InvalidPasswordDlg*>(modal)) {
            refusals << Control<QLabel>(refused, 1001)->text();
            Control(refused, 1)->click();
        }
    }

    QTimer timer_;
};

// The station's model over a simulated plant. Notifications reach real dialogs as posted
// events, delivered after every poll step.
struct OperationStation {
    TempDir dir;
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    RegistryPoster poster;
    MonitorContext context{std::make_unique<SteppedEngine>(poster, clock, plant)};
    SteppedEngine& engine = static_cast<SteppedEngine&>(context.engine);
    PollStepper stepper{clock, plant, [this] { return engine.Poll().PollStep(); }};
    ScopedRecordingPrompts recording;
    RecordingPrompts& prompts = recording.prompts;
    PasswordAnswers passwords;

    OperationStation() { PublishContext(&context); }
    ~OperationStation() {
        engine.Stop();
        PublishContext(nullptr);
    }

    // Builds the plant and starts polling it over RTU; the password of each connection
    // is `phrase` (empty: none in the settings).
    void Start(const std::string& scenario, std::initializer_list<int> addresses,
               const std::string& phrase = "1234") {
        SimScenarioResult parsed = SimParseScenario(scenario);
        if (!parsed.ok) {
            qFatal("scenario: %s", parsed.error.c_str());
        }
        SimBuildPlant(plant, parsed.scenario);
        Settings& settings = context.settings;
        settings.comPort = 1;
        settings.recordingPath = dir.Path().string();
        for (int address : addresses) {
            settings.connections.push_back({static_cast<uint8_t>(address), "", phrase, 0, 502});
        }
        if (!engine.Start(settings)) {
            qFatal("the engine did not start");
        }
    }
    // Starts and waits until every controller is ready.
    void StartReady(const std::string& scenario, std::initializer_list<int> addresses,
                    const std::string& phrase = "1234") {
        Start(scenario, addresses, phrase);
        for (int address : addresses) {
            if (!RunUntil([&] {
                    return engine.Snapshot(static_cast<uint8_t>(address)).IsControllerReady();
                })) {
                qFatal("controller %d never became ready", address);
            }
        }
    }

    // Poll steps, each followed by the delivery of what they posted, until the condition
    // holds (true) or the simulated time is up (false).
    bool RunUntil(const std::function<bool()>& condition, uint32_t milliseconds = 120000) {
        return stepper.RunUntil(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            milliseconds);
    }
    void RunFor(uint32_t milliseconds) {
        RunUntil([] { return false; }, milliseconds);
    }

    SimControllerState& Sim(uint8_t address) {
        plant.Advance();
        return plant.Find(address)->State();
    }
    PasswordBytes HeldPassword(uint8_t address) {
        PasswordBytes password{};
        engine.GetPassword(address, password);
        return password;
    }
};

// The dialog is open and waits for nothing: OK and Cancel usable.
inline bool IsIdle(const QDialog& dialog) {
    return dialog.isVisible() && Control(&dialog, 1)->isEnabled() &&
           Control(&dialog, 2)->isEnabled();
}

}  // namespace tavrin::test
