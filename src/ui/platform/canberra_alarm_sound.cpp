/*
 * Plays the alarm through libcanberra and falls back to the application's bell. The session's
 * environment and files are examined first, and a context is created when they point to some
 * output. From then on the context pointer carries the decision: while it is null, Play goes
 * straight to the bell.
 */
#include "ui/platform/canberra_alarm_sound.h"

#include <canberra.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace tavrin {

SoundOutputPlaces SoundOutputPlaces::OfThisSession() {
    SoundOutputPlaces places;
    // getenv returns null for an unset variable, which must not be assigned to a path or string.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        places.runtimeDirectory = runtime;
    }
    if (const char* server = std::getenv("PULSE_SERVER")) {
        places.pulseServer = server;
    }
    // The error_code overloads keep an unreadable path from throwing; it counts as absent.
    std::error_code ignored;
    const char* home = std::getenv("HOME");
    places.configured =
        std::getenv("CANBERRA_DRIVER") != nullptr ||
        (home != nullptr &&
         std::filesystem::exists(std::filesystem::path(home) / ".asoundrc", ignored)) ||
        std::filesystem::exists("/etc/asound.conf", ignored);
    return places;
}

bool HasSoundOutput(const SoundOutputPlaces& places) {
    std::error_code ignored;
    if (places.configured || !places.pulseServer.empty()) {
        return true;
    }
    if (!places.runtimeDirectory.empty()) {
        for (const char* socket : {"pulse/native", "pipewire-0"}) {
            if (std::filesystem::exists(places.runtimeDirectory / socket, ignored)) {
                return true;
            }
        }
    }
    // A missing or unreadable directory sets the error code, which ends the loop without an
    // exception.
    for (std::filesystem::directory_iterator it(places.soundDevices, ignored), end;
         !ignored && it != end; it.increment(ignored)) {
        // A prefix test: "pcmC0D0p" matches, "controlC0" does not.
        if (it->path().filename().string().rfind("pcmC", 0) == 0) {
            return true;
        }
    }
    return false;
}

CanberraAlarmSound::CanberraAlarmSound(const SoundOutputPlaces& places) {
    if (!HasSoundOutput(places)) {
        std::fprintf(stderr, "TavrinMonitor: no sound output found; alarms use the bell\n");
        return;
    }
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    // The property list is variadic and has to end with a null pointer.
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Tavrin Monitor", nullptr);
}

CanberraAlarmSound::~CanberraAlarmSound() {
    if (context_) {
        ca_context_destroy(context_);
    }
}

bool CanberraAlarmSound::Play() {
    // Without a context the error value is filled in by hand, so the call takes the same bell
    // branch as a refused sound.
    const int result = context_ != nullptr
                           ? ca_context_play(context_, 0, CA_PROP_EVENT_ID, "dialog-error",
                                             CA_PROP_EVENT_DESCRIPTION, "Alarm", nullptr)
                           : CA_ERROR_STATE;
    lastBySoundSystem_ = result == CA_SUCCESS;
    if (!lastBySoundSystem_) {
        if (context_ != nullptr) {
            // Each attempt on a machine without a sound device makes the sound backend print
            // its own complaints; say it once and keep to the bell from now on.
            std::fprintf(stderr, "TavrinMonitor: alarm sound unavailable (%s), using the bell\n",
                         ca_strerror(result));
            // Clearing the pointer makes the fallback permanent and keeps the destructor from
            // destroying the context twice.
            ca_context_destroy(context_);
            context_ = nullptr;
        }
        QApplication::beep();
    }
    return true;
}

}  // namespace tavrin
