/*
 * Turns the outcome of taking the directory lock into a go or stop answer for the start. Only a
 * lock held elsewhere stops it, after an error box; a failed attempt is logged and lets the start
 * go on.
 */
#include "ui/platform/station_directory_guard.h"

#include <cstdio>

#include "platform/station_directory_lock.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

bool TakeStationDirectory(StationDirectoryLock& lock, const std::filesystem::path& directory) {
    switch (lock.Take(directory)) {
        case StationDirectoryLock::Result::kTaken:
            return true;
        case StationDirectoryLock::Result::kHeld:
            ShowError(nullptr, QStringLiteral("Станция уже работает с этим каталогом (служба "
                                              "tavrin-stationd или станция в другом сеансе):\n"
                                              "%1\n\nОстановите её, чтобы запустить станцию здесь.")
                                   .arg(QString::fromStdString(directory.string())));
            return false;
        // Leaves the switch for the common ending, which also catches a result outside the three
        // cases.
        case StationDirectoryLock::Result::kFailed:
            break;
    }
    std::fprintf(stderr, "TavrinMonitor: the station directory is not locked: %s\n",
                 lock.Error().c_str());
    return true;
}

}  // namespace tavrin
