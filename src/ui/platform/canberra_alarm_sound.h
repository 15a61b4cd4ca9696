#pragma once

#include <filesystem>
#include <string>

#include "ui/platform/alarm_sound.h"

struct ca_context;

namespace tavrin {

// Where a sound could go: a sound server's socket in the user's runtime directory, or a
// playback device of the kernel's sound drivers.
struct SoundOutputPlaces {
    std::filesystem::path runtimeDirectory;  // $XDG_RUNTIME_DIR, empty when unset
    std::string pulseServer;                 // $PULSE_SERVER
    std::filesystem::path soundDevices = "/dev/snd";
    // Sound set up by hand ($CANBERRA_DRIVER, ~/.asoundrc, /etc/asound.conf): the sound
    // system is asked whatever the places above say.
    bool configured = false;

    static SoundOutputPlaces OfThisSession();
};

// Whether any sound output is there to play to.
bool HasSoundOutput(const SoundOutputPlaces& places);

// The desktop's "dialog-error" sound event through libcanberra; where the sound system
// refuses it, the display's bell instead, from then on (the refusal is reported once). On a
// machine with no sound output at all the sound system is never asked (its backends would
// print their complaints on every beep); that is said once at start.
class CanberraAlarmSound final : public IAlarmSound {
public:
    explicit CanberraAlarmSound(
        const SoundOutputPlaces& places = SoundOutputPlaces::OfThisSession());
    ~CanberraAlarmSound() override;
    CanberraAlarmSound(const CanberraAlarmSound&) = delete;
    CanberraAlarmSound& operator=(const CanberraAlarmSound&) = delete;

    // Always true: the bell has no result, and a sound that never reports success would
    // otherwise be retried every timer tick.
    bool Play() override;

    // Whether the last Play went through libcanberra (false: the bell was used).
    bool LastPlayedBySoundSystem() const { return lastBySoundSystem_; }

private:
    ca_context* context_ = nullptr;
    bool lastBySoundSystem_ = false;
};

}  // namespace tavrin
