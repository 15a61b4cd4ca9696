#include "ui/platform/canberra_alarm_sound.h"

#include <canberra.h>

#include <QApplication>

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
    lastBySoundSystem_ =
        context_ && ca_context_play(context_, 0, CA_PROP_EVENT_ID, "dialog-error",
                                    CA_PROP_EVENT_DESCRIPTION, "Alarm", nullptr) == CA_SUCCESS;
    if (!lastBySoundSystem_) {
        QApplication::beep();
    }
    return true;
}

}  // namespace tavrin
