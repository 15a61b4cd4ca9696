#pragma once

#include <QWidget>
#include <functional>

namespace tavrin {

// The full-screen sensors panel is made through this maker, which the panel installs when it
// is built into the program; without one the station has no panel face.
using SensorsPanelMaker = std::function<QWidget*(uintptr_t monitorWindow)>;
SensorsPanelMaker& SensorsPanelFactory();
inline bool SensorsPanelAvailable() {
    return static_cast<bool>(SensorsPanelFactory());
}

// Runs the panel's settings dialog; true when it ended with OK (the panel is then shown).
using SensorsPanelSettingsRunner = std::function<bool(QWidget* parent)>;
SensorsPanelSettingsRunner& SensorsPanelSettings();

}  // namespace tavrin
