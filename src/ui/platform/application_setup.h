#pragma once

class QApplication;

namespace tavrin {

// What the program sets on its application object before any window is made: its names, and
// that it lives on while its only visible window is closed to the tray.
void PrepareApplication(QApplication& application);

}  // namespace tavrin
