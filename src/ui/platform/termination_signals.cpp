/*
 * Moves a signal out of handler context into the Qt event loop. OnSignal writes the signal number
 * as one byte to a socket pair, the notifier reports the read end as readable, and Drain emits
 * Requested for each byte read. The two descriptors are file-wide because a handler receives no
 * object pointer; writeEnd also marks that an instance exists.
 */
#include "ui/platform/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace tavrin {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The pair's write end, for the handler; -1 while no instance exists.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

void OnSignal(int number) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0) {
        ssize_t ignored = ::write(writeEnd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int pair[2];
    // Non-blocking ends keep the handler from stalling on a full buffer and let Drain's loop end
    // on an empty one.
    if (writeEnd >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        return;
    }
    // Both ends are stored before the handlers go in, so the first signal already has somewhere to
    // write.
    readEnd = pair[0];
    writeEnd = pair[1];
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    notifier_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::Drain);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) {
        return;
    }
    notifier_.reset();
    // The handlers are removed before the descriptors are closed; otherwise a late signal could
    // write to a closed or reused number.
    for (int number : kSignals) {
        std::signal(number, SIG_DFL);
    }
    ::close(writeEnd);
    writeEnd = -1;
    ::close(readEnd);
    readEnd = -1;
}

void TerminationSignals::Drain() {
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(readEnd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit Requested(bytes[i]);
        }
    }
}

}  // namespace tavrin
