#pragma once

class QWidget;

namespace tavrin {

// The frame's "Соединения" command: the connection settings dialog, then the restart check.
// True when the station must end now.
bool RunConnectionsCommand(QWidget* parent);

}  // namespace tavrin
