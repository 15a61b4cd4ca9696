#pragma once

namespace tavrin {

// Builds the sensors panel and its settings dialog into the program (the frame's "Панель
// датчиков" items and the panel face of the monitor window).
void InstallSensorsPanel();

}  // namespace tavrin
