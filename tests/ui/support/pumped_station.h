// The station's model over a simulated plant, stepped from the event loop: the Engine polls
// the in-process simulator on a fake clock and a pump steps it while modal dialogs run, so
// they carry their operations to the end exactly as on a live line, only faster.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "sim_plant.h"
#include "sim_scenario.h"
#include "support/poll_stepper.h"
#include "support/stepped_engine.h"
#include "ui/monitor_context.h"
#include "ui/platform/registry_poster.h"

namespace tavrin::test {

class PumpedStation {
public:
    // Fake time after which the pump gives up on a dialog that never ends.
    static constexpr uint32_t kPumpLimitMs = 30 * 60 * 1000;

    explicit PumpedStation(const std::string& scenario) {
        SimScenarioResult parsed = SimParseScenario(scenario);
        if (!parsed.ok) {
            qFatal("scenario: %s", parsed.error.c_str());
        }
        SimBuildPlant(plant, parsed.scenario);
        auto made = std::make_unique<SteppedEngine>(poster, clock, plant);
        engine = made.get();
        context = std::make_unique<MonitorContext>(std::move(made));
        PublishContext(context.get());
        QObject::connect(&pump_, &QTimer::timeout, [this] { PumpStep(); });
    }
    ~PumpedStation() {
        pump_.stop();
        engine->Stop();
        PublishContext(nullptr);
    }

    // Starts polling controllers with the demo password and waits until each is ready.
    bool Start(std::initializer_list<uint8_t> addresses) {
        Settings& settings = context->settings;
        settings.comPort = 1;
        for (uint8_t address : addresses) {
            settings.connections.push_back({address, "", "1234", 0, 502});
        }
        if (!engine->Start(settings)) {
            return false;
        }
        for (uint8_t address : addresses) {
            if (!RunUntil([&] { return engine->Snapshot(address).IsControllerReady(); })) {
                return false;
            }
        }
        Settle();
        return true;
    }

    bool RunUntil(const std::function<bool()>& condition, uint32_t ms = 120000) {
        return stepper.RunUntil(condition, ms);
    }
    // A full refresh (5 s) and the notifications it posted handled.
    void Settle() {
        stepper.RunFor(6000);
        QApplication::processEvents();
    }

    // Steps the engine from the event loop while modal dialogs run.
    void StartPump() {
        pumped_ = 0;
        pump_.start(0);
    }
    void StopPump() { pump_.stop(); }
    // Runs before every pumped step: acting there sees each state the dialogs pass through.
    void BeforeEachStep(std::function<void()> hook) { beforeStep_ = std::move(hook); }
    bool PumpGaveUp() const { return gaveUp_; }

    RegistryPoster poster;
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    SteppedEngine* engine = nullptr;
    std::unique_ptr<MonitorContext> context;
    PollStepper stepper{clock, plant, [this] { return engine->Poll().PollStep(); }};

private:
    void PumpStep() {
        if (beforeStep_) {
            beforeStep_();
        }
        stepper.Tick();
        pumped_ += ControllersPollEngine::kPollWaitMs;
        if (pumped_ > kPumpLimitMs) {
            gaveUp_ = true;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->done(QDialog::Rejected);
            }
        }
    }

    QTimer pump_;
    std::function<void()> beforeStep_;
    uint32_t pumped_ = 0;
    bool gaveUp_ = false;
};

// Acts on the modal dialog of type T once it shows; `act` returns false to be asked again.
// The watch ends with the returned timer, so it never outlives its test.
template <class T>
[[nodiscard]] std::unique_ptr<QTimer> WatchModal(std::function<bool(T*)> act) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(1);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, [raw, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && act(dialog)) {
            raw->stop();
        }
    });
    timer->start();
    return timer;
}

}  // namespace tavrin::test
