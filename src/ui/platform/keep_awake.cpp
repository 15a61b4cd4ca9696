/*
 * Asks logind over the system bus for one blocking inhibitor and keeps the file descriptor it
 * answers with. The inhibitor lasts while that descriptor is open, so closing it with the object
 * is the whole release.
 */
#include "ui/platform/keep_awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace tavrin {
namespace {

// A stalled bus must not hold up the start.
constexpr int kCallTimeoutMs = 3000;

}  // namespace

KeepAwake::KeepAwake() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Tavrin Monitor")
         << QStringLiteral("Monitoring gas detection controllers") << QStringLiteral("block");
    QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // An error, a timeout or a reply of another type leaves inhibitor_ invalid, and IsHeld() then
    // answers false.
    if (reply.isValid()) {
        inhibitor_ = reply.value();
    }
}

}  // namespace tavrin
