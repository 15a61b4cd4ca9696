#pragma once

#include <QDBusUnixFileDescriptor>

namespace tavrin {

// Keeps the machine from sleeping or idling while the station runs: a systemd-logind
// "sleep:idle" inhibitor, held as long as this object lives. Without a system bus or logind
// nothing is held and nothing is reported.
class KeepAwake {
public:
    KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    bool IsHeld() const { return inhibitor_.isValid(); }

private:
    QDBusUnixFileDescriptor inhibitor_;
};

}  // namespace tavrin
