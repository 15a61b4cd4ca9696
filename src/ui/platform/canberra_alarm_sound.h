#pragma once

#include "ui/platform/alarm_sound.h"

struct ca_context;

namespace tavrin {

// The desktop's "dialog-error" sound event through libcanberra; where the sound system
// refuses it, the display's bell instead, from then on (the refusal is reported once).
class CanberraAlarmSound final : public IAlarmSound {
public:
    CanberraAlarmSound();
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
