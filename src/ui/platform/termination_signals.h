#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace tavrin {

// Turns SIGTERM and SIGINT (a logout, a service stop, Ctrl+C) into a signal on the window
// thread, so the station closes the way its own "Закрыть" does: engine stopped, recording
// files closed, the single-instance lock released, exit code 0. The handler only writes one
// byte to a socket pair; the rest happens in the event loop. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be installed (the signals then end the process as
    // before).
    bool IsInstalled() const { return notifier_ != nullptr; }

signals:
    void Requested(int signalNumber);

private:
    void Drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tavrin
