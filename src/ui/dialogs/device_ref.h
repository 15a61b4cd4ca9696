#pragma once

#include <QString>

#include "model/text_forms.h"

namespace tavrin {

// The device a device dialog is about: a sensor slot or a network relay index, and the
// number the operator knows it by (sensor "%02u", slot 63 being 65; relay "%03u").
struct DeviceRef {
    bool sensor = true;
    int index = 0;

    static DeviceRef Sensor(int slot) { return {true, slot}; }
    static DeviceRef Relay(int index) { return {false, index}; }

    unsigned Number() const {
        return sensor ? SensorNumber(static_cast<unsigned>(index))
                      : static_cast<unsigned>(index) + 1;
    }
    QString NumberText() const {
        return QString::fromStdString(sensor ? SensorNumberText(static_cast<unsigned>(index))
                                             : RelayNumberText(static_cast<unsigned>(index)));
    }
    // One of two texts by the kind of device.
    QString Pick(const char* sensorText, const char* relayText) const {
        return QString::fromUtf8(sensor ? sensorText : relayText);
    }
};

}  // namespace tavrin
