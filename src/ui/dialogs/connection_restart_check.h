#pragma once

class QWidget;

namespace tavrin {

class Engine;
class Settings;

// What the frame does after the connection settings dialog.
enum class ConnectionsOutcome {
    KeepRunning,     // nothing changed and polling still runs
    EndApplication,  // the operator was told why; the caller posts MSG_EXIT_APPLICATION
    // The operator was told the station ends to apply the change; the caller posts
    // MSG_RESTART_APPLICATION and the station comes back on its own.
    RestartApplication,
};

// The station cannot go on after the connection dialog when no usable connection is
// configured, when the connections changed (the Engine took its copy at start), or when a
// search stopped polling. Tells the operator which of these applies.
ConnectionsOutcome CheckRestartAfterConnections(const Settings& settings, const Engine& engine,
                                                QWidget* parent);

// Runs "Настройка соединений" on the published context, then the check above (whichever
// button closed the dialog).
ConnectionsOutcome RunConnectionSettings(QWidget* parent);

}  // namespace tavrin
