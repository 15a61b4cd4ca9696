/*
 * Keeps at most one trend window per controller address and connects the opening and closing of
 * them to the host in trends_host. Open takes a fresh snapshot of the controller, then either
 * creates its window or updates the sensors of the one it has. A window the operator closed stays
 * in the map, hidden, and comes back with its chart until CloseAll destroys it.
 */
#include "ui/trends/trend_windows.h"

#include "ui/monitor_context.h"
#include "ui/trends/trend_sensor_picker.h"
#include "ui/trends/trend_sensors.h"
#include "ui/trends/trend_window.h"

namespace tavrin {

TrendWindows& TrendWindows::Instance() {
    static TrendWindows windows;
    return windows;
}

TrendWindow* TrendWindows::Open(const TrendRequest& request) {
    MonitorContext* context = Context();
    if (context == nullptr || !context->history) {
        return nullptr;  // no history file: nothing to chart
    }
    const ControllerSnapshot controller = context->engine.Snapshot(request.address);
    std::vector<TrendSensor> sensors = TrendSensorsOf(controller);
    // operator[] adds an empty pointer for a new address, and the reference lets the branch below
    // fill it in place.
    std::unique_ptr<TrendWindow>& window = windows_[request.address];
    if (!window) {
        // Collected before the window is made, because sensors is moved into its setup.
        std::vector<unsigned> first;
        for (const TrendSensor& sensor : sensors) {
            if (first.size() < static_cast<size_t>(TrendSensorPicker::kMaxChosen)) {
                first.push_back(sensor.number);
            }
        }
        window = std::make_unique<TrendWindow>(TrendWindowSetup{
            context->history->File(), request.address,
            QString::fromStdString(context->engine.GetControllerName(request.address)),
            std::move(sensors), context->clock});
        window->ShowSensors(request.sensors.empty() ? first : request.sensors);
    } else {
        // The list is renewed first, so that AddSensor can find a sensor installed since the
        // window was made.
        window->SetSensors(std::move(sensors));
        for (unsigned number : request.sensors) {
            window->AddSensor(number);
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window.get();
}

void TrendWindows::CloseAll() {
    windows_.clear();
}

TrendWindow* TrendWindows::WindowOf(uint8_t address) const {
    auto found = windows_.find(address);
    return found == windows_.end() ? nullptr : found->second.get();
}

void InstallTrendWindows() {
    Trends().open = [](const TrendRequest& request) { TrendWindows::Instance().Open(request); };
    Trends().closeAll = [] { TrendWindows::Instance().CloseAll(); };
}

}  // namespace tavrin
