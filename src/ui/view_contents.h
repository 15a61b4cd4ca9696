#pragma once

namespace tavrin {

// Gives the frame's views the contents built into the program (readings, network,
// journals) and the network view the dialogs it opens.
void RegisterViewContents();

}  // namespace tavrin
