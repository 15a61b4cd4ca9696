#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace tavrin {

// Only one station runs per user session. The first start holds a lock file and listens on
// a local socket, both in the runtime directory; a later start finds the lock taken, writes
// one byte to the socket (bringing the first forward) and should then exit quietly.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kLockName = "TavrinMonitorDupProtectionMutex";
    static constexpr const char* kActivationName = "TavrinMonitorActivationEvent";

    // runtimeDirectory empty: the session's runtime directory ($XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString& runtimeDirectory = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first instance. A second one has already signalled the first when this
    // returns false. When the lock cannot be made at all the start goes on as the first.
    bool TryBecomeFirst();

    // First instance: listen for activations. False when the socket cannot be made; the
    // station still runs but later starts cannot bring it forward.
    bool StartListening();
    void StopListening();

    QString LockFilePath() const;
    QString ActivationSocketPath() const;

signals:
    // One per activation by a later start (posted as message 2024 by the owner).
    void Activated();

private:
    void OnNewConnection();
    bool SignalFirstInstance() const;

    QString directory_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace tavrin
