/*
 * Runs the station from one main thread that sleeps until there is something to log or a signal to
 * obey. Run checks the options, blocks the signals, takes the directory lock and calls Serve,
 * which builds the model, starts polling and stays in WaitForSignal. Reports from the Engine and
 * the publisher pass through the poster's queue and are turned into log lines on the main thread.
 * The order of setup matters: signals are blocked before the model is built, and the lock is taken
 * before any station file is opened.
 */
#include "stationd/station_daemon.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>

#include "engine/notification_ids.h"
#include "platform/station_directory_lock.h"
#include "platform/station_paths.h"
#include "platform/unique_fd.h"
#include "station/station_model.h"
#include "station/station_texts.h"
#include "stationd/station_event_log.h"
#include "stationd/stationd_poster.h"

namespace tavrin {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t TerminationSignals() {
    sigset_t set;
    // A local sigset_t starts with indeterminate contents, so it must be emptied before signals
    // are added.
    sigemptyset(&set);
    for (int signalNumber : kTerminationSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = {};
    // localtime_r fills the caller's own buffer, so threads do not share a result. If it fails,
    // text stays all zeros and the line is logged with an empty time.
    if (localtime_r(&now, &parts) != nullptr) {
        std::strftime(text, sizeof text, "%F %T", &parts);
    }
    return text;
}

}  // namespace

void StationDaemon::Log(const std::string& line) {
    std::fprintf(log_, "%s tavrin-stationd: %s\n", LocalTimeNow().c_str(), line.c_str());
    // Flushed after each line, so a buffered log stream shows the event at once and not when its
    // buffer fills.
    std::fflush(log_);
}

int StationDaemon::Run(const StationdOptions& options) {
    // The error is checked before help, because both can be set: "--help --bad" reports the
    // unknown argument and exits with 2.
    if (!options.error.empty()) {
        std::fprintf(log_, "tavrin-stationd: %s\n\n%s", options.error.c_str(),
                     StationdUsage().c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(StationdUsage().c_str(), stdout);
        return kExitStopped;
    }
    // Blocked in every thread to come, and read from a descriptor beside the Engine's
    // reports: no handler runs at an arbitrary point.
    const sigset_t signals = TerminationSignals();
    // signalfd needs the signals blocked: otherwise their default action would end the process
    // before the descriptor could be read.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, a write to a connection closed by the other side fails with EPIPE
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    UniqueFd signalFd(signalfd(-1, &signals, SFD_CLOEXEC));
    if (!signalFd.Valid()) {
        Log(std::string("not started: no signal descriptor: ") + std::strerror(errno));
        return kExitNotStarted;
    }

    const std::filesystem::path directory =
        options.stationDirectory.empty() ? UserStationDirectory() : options.stationDirectory;
    std::error_code error;
    // The overload with an error code does not throw: a missing or unreadable path gives false and
    // ends in the log line below. The directory is not created here.
    if (!std::filesystem::is_directory(directory, error)) {
        Log("not started: no station directory " + directory.string());
        return kExitNotStarted;
    }
    // A local of Run, so it lives until Serve has returned and the model that uses the directory
    // is gone.
    StationDirectoryLock lock;
    switch (lock.Take(directory)) {
        case StationDirectoryLock::Result::kTaken:
            break;
        case StationDirectoryLock::Result::kHeld:
            Log("not started: another station (a desktop station or tavrin-stationd) works with " +
                directory.string());
            return kExitNotStarted;
        case StationDirectoryLock::Result::kFailed:
            Log("not started: the station directory cannot be locked: " + lock.Error());
            return kExitNotStarted;
    }
    return Serve(directory, signalFd.Get());
}

int StationDaemon::Serve(const std::filesystem::path& directory, int signalFd) {
    // The poster outlives the model: the publisher reports its stop as it goes.
    StationdPoster poster;
    StationEventLog events([this](const std::string& line) { Log(line); });
    // Declared outside the block so that the time logged at the end also covers the model's
    // destruction.
    std::chrono::steady_clock::time_point signalled;
    {
        StationModel model(poster, SystemClock::Instance(), directory);
        Settings& settings = model.settings;
        settings.LoadSettingsFrom(StationSettingsFileIn(directory));
        if (settings.IsConnectionIncomplete()) {
            Log("not started: " + settings.filePath.string() +
                " names no complete connection to poll (set it up in the desktop station's "
                "\"Настройки\")");
            return kExitNotStarted;
        }
        for (const Settings::DuplicateConnection& skipped : settings.duplicateConnections) {
            Log("skipped: Id_" + std::to_string(skipped.entry) + " repeats address " +
                std::to_string(skipped.id));
        }
        const std::filesystem::path historyFile = directory / kStationHistoryFileName;
        // A journal that cannot be opened does not stop the station; it is logged and polling goes
        // on.
        if (!model.OpenHistory(historyFile)) {
            Log("running without the station journal: " + historyFile.string() +
                " cannot be opened");
        }
        // The callback only queues. Broker reports are logged from WaitForSignal, so the "started"
        // line comes before them even if the publisher reports at once.
        model.OpenPublishing([&poster](const BrokerStatus& status) { poster.PostBroker(status); });
        events.Started(directory, settings);

        NotificationMap& notifications = model.engine.Notifications();
        // Registered before the Engine starts, so the first link and alarm changes already have a
        // receiver.
        notifications.RegisterWindow(StationdPoster::kHandle, NOTIFY_CONTROLLER_STATE);
        notifications.RegisterWindow(StationdPoster::kHandle, NOTIFY_ALARMS_CHANGED);
        model.Journal(HistoryEvent::kStationStarted, 0, kStationServiceStartedText);
        if (!model.engine.Start(settings)) {
            Log("not started: polling cannot start (the port or the controllers' addresses "
                "were refused)");
            // The start is already in the journal, so a refused start gets its matching end entry.
            model.Journal(HistoryEvent::kStationEnded, 0, kStationServiceNotPollingText);
            return kExitNotStarted;
        }

        const int signalNumber = WaitForSignal(model, poster, events, signalFd);
        signalled = std::chrono::steady_clock::now();
        // sigabbrev_np gives the name without its prefix, "TERM" for SIGTERM, hence the "SIG"
        // before it.
        Log(std::string("stopping on SIG") + sigabbrev_np(signalNumber));
        notifications.UnregisterWindow(StationdPoster::kHandle);
        model.Journal(HistoryEvent::kStationEnded, 0, StationEndReasonOfSignal(signalNumber));
        model.engine.Stop();
    }
    // The model is destroyed by now, so the publisher's last report is waiting in the queue.
    // Notifications left there are dropped: logging them would need the Engine, which no longer
    // exists.
    for (const StationdPoster::Item& item : poster.Take()) {
        if (item.broker) {
            events.Broker(*item.broker);
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    Log("stopped, " + std::to_string(took.count()) + " ms after the signal");
    return kExitStopped;
}

int StationDaemon::WaitForSignal(StationModel& model, StationdPoster& poster,
                                 StationEventLog& events, int signalFd) {
    for (;;) {
        // Waits without a timeout on two descriptors: entry 0 is the signals, entry 1 the poster's
        // queue.
        pollfd fds[] = {{signalFd, POLLIN, 0}, {poster.Fd(), POLLIN, 0}};
        if (RetryOnEintr([&] { return ::poll(fds, 2, -1); }) < 0) {
            return SIGTERM;  // cannot wait any longer: end as if asked
        }
        // The queue is emptied before the signal is looked at, so events that came ahead of the
        // signal are logged ahead of the "stopping" line. If only the signal woke the wait, the
        // list is simply empty.
        for (const StationdPoster::Item& item : poster.Take()) {
            if (item.broker) {
                events.Broker(*item.broker);
            } else if (item.id == NOTIFY_CONTROLLER_STATE) {
                const uint8_t address = NotifiedAddress(item.lParam);
                events.ControllerLink(address, model.engine.GetControllerName(address),
                                      item.wParam != 0);
            } else if (item.id == NOTIFY_ALARMS_CHANGED) {
                // The notice is only a prompt to read the current list; the event log finds the
                // differences. Two notices taken together therefore do not log the same alarm
                // twice.
                events.Alarms(model.engine.Alarms().GetAlarms());
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            // If the read fails, the loop goes back to waiting instead of returning a signal
            // number of 0.
            if (ReadAll(signalFd, &info, sizeof info)) {
                return static_cast<int>(info.ssi_signo);
            }
        }
    }
}

}  // namespace tavrin
