#pragma once

#include "ui/platform/alarm_sound.h"

namespace tavrin::test {

// Counts the alarm sounds asked for; a test can make them fail to check retries.
class CountingAlarmSound final : public IAlarmSound {
public:
    bool result = true;
    int calls = 0;
    int played = 0;

    bool Play() override {
        ++calls;
        if (result) {
            ++played;
        }
        return result;
    }
};

}  // namespace tavrin::test
