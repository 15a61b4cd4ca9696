#include "ui/platform/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tavrin {
namespace {

constexpr int kConnectTimeoutMs = 1000;

QString RuntimeDirectory(const QString& given) {
    if (!given.isEmpty()) {
        return given;
    }
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

}  // namespace

SingleInstance::SingleInstance(const QString& runtimeDirectory, QObject* parent)
    : QObject(parent), directory_(RuntimeDirectory(runtimeDirectory)) {}

SingleInstance::~SingleInstance() {
    StopListening();
}

QString SingleInstance::LockFilePath() const {
    return QDir(directory_).filePath(QString::fromLatin1(kLockName));
}

QString SingleInstance::ActivationSocketPath() const {
    return QDir(directory_).filePath(QString::fromLatin1(kActivationName));
}

bool SingleInstance::TryBecomeFirst() {
    lock_ = std::make_unique<QLockFile>(LockFilePath());
    // Held for the program's life: never let age alone make it look stale. A lock left by a
    // crashed station is still recognised by its dead process id.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        return true;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        return true;  // no lock possible here: run rather than refuse to start
    }
    SignalFirstInstance();
    return false;
}

bool SingleInstance::SignalFirstInstance() const {
    QLocalSocket socket;
    socket.connectToServer(ActivationSocketPath());
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    const char wake = 1;
    socket.write(&wake, 1);
    bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::StartListening() {
    StopListening();
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock holder gets here, so a socket file left behind by a crash can go.
    QLocalServer::removeServer(ActivationSocketPath());
    if (!server_->listen(ActivationSocketPath())) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::StopListening() {
    if (server_) {
        server_->close();
        server_.reset();
    }
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each byte is one activation; a start that wrote and left at once still counts.
        auto drain = [this, socket] {
            const qsizetype count = socket->readAll().size();
            for (qsizetype i = 0; i < count; ++i) {
                emit Activated();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, drain);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        drain();
        if (socket->state() == QLocalSocket::UnconnectedState) {
            socket->deleteLater();
        }
    }
}

}  // namespace tavrin
