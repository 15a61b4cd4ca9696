#pragma once

namespace tavrin {

// Gives the frame's views the contents built into the program (readings, journals).
void RegisterViewContents();

}  // namespace tavrin
