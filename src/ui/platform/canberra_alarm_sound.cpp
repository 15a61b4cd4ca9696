#include "ui/platform/canberra_alarm_sound.h"

#include <canberra.h>

#include <QApplication>
#include <cstdio>

namespace tavrin {

CanberraAlarmSound::CanberraAlarmSound() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Tavrin Monitor", nullptr);
}

CanberraAlarmSound::~CanberraAlarmSound() {
    if (context_) {
        ca_context_destroy(context_);
    }
}

bool CanberraAlarmSound::Play() {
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
            ca_context_destroy(context_);
            context_ = nullptr;
        }
        QApplication::beep();
    }
    return true;
}

}  // namespace tavrin
