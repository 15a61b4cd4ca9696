/*
 * Turns a controller image into listener calls: the status bits of one slot become exactly one
 * sensor event, and the image is passed on as a whole, with no state kept between calls.
 */
#include "controller/poll_events.h"

#include "model/controller_model.h"

namespace tavrin {

void RaiseSensorState(PollEvents& events, const ControllerImage& image, int slot) {
    const ControllerData& d = image.data;
    const uint8_t addr = image.address;
    // The slot indexes the arrays with no check, so the caller must keep it in range.
    const uint8_t status = d.sensorStatus[slot];
    if (d.sensors[slot].IsEmpty() || !d.measurementRunning) {
        events.OnSensorNormal(addr, slot);
        return;
    }
    // Two of the bits depend on the model: one raises OnSensorShortCircuit on kModel8 but
    // OnSensorNew elsewhere.
    const bool compact = image.modelKind == kModel8;
    // The first match wins: faulty and threshold 2 set together raise only OnSensorFaulty.
    if (status & kSensorNotAnswering) {
        events.OnSensorNotAnswering(addr, slot);
    } else if (status & kSensorFaulty) {
        events.OnSensorFaulty(addr, slot);
    } else if (status & kSensorShortOrNewSensor) {
        compact ? events.OnSensorShortCircuit(addr, slot) : events.OnSensorNew(addr, slot);
    } else if (status & kSensorOverflowOrNewSerial) {
        compact ? events.OnSensorOverflow(addr, slot) : events.OnSensorSerialChanged(addr, slot);
    } else if (status & kSensorThreshold2) {
        events.OnSensorThreshold2(addr, slot);
    } else if (status & kSensorThreshold1) {
        events.OnSensorThreshold1(addr, slot);
    } else {
        events.OnSensorNormal(addr, slot);
    }
}

void RaiseControllerImage(PollEvents& events, const ControllerImage& image) {
    events.OnControllerImage(image.address, image.linkUp != 0, image.imageReady != 0,
                             image.everConnected != 0, image.data);
}

}  // namespace tavrin
