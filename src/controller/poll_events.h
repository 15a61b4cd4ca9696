#pragma once

#include <array>
#include <cstdint>

#include "controller/operation_state.h"
#include "model/controller_data.h"
#include "model/controller_image.h"
#include "model/relay_record.h"
#include "model/sensor_record.h"

namespace tavrin {

// What the poll engine reports. Every event does nothing here, so a listener implements
// only the ones it needs. Events are raised on the poll thread (the bus search's on the
// search thread; the first images on the thread that starts polling) with no lock of the
// poll engine held: a handler may call the engine's requests, but must never wait for the
// window thread. addr is the controller address; index a sensor slot or relay index.
class PollEvents {
public:
    using Bitmap = std::array<uint8_t, kFoundBitmapSize>;

    // Image and link.
    virtual void OnControllerImage(uint8_t /*addr*/, bool /*linkUp*/, bool /*imageReady*/,
                                   bool /*everConnected*/, const ControllerData&) {}
    virtual void OnLoadingProgress(uint8_t /*addr*/, int /*percent*/) {}
    virtual void OnControllerReady(uint8_t /*addr*/) {}
    virtual void OnControllerNotAnswering(uint8_t /*addr*/) {}
    virtual void OnControllerLost(uint8_t /*addr*/) {}
    virtual void OnForeignDevice(uint8_t /*addr*/) {}
    virtual void OnPollCycleRead(uint8_t /*addr*/) {}
    // The controller's data was refreshed: a poll cycle closed, or an operation changed its
    // clock or measurement state.
    virtual void OnControllerDataRefreshed(uint8_t /*addr*/) {}
    virtual void OnSensorTableChanged(uint8_t /*addr*/) {}
    virtual void OnRelayTableChanged(uint8_t /*addr*/) {}

    // Operations.
    virtual void OnInvalidPassword(uint8_t /*addr*/) {}
    virtual void OnPasswordAccepted(uint8_t /*addr*/) {}
    virtual void OnOperationCompleted(uint8_t /*addr*/, int /*operation*/, bool /*success*/) {}
    virtual void OnOperationProgress(uint8_t /*addr*/, int /*operation*/, int /*percent*/) {}
    virtual void OnOperationCancelled(uint8_t /*addr*/, int /*operation*/) {}
    virtual void OnDevicesSearched(uint8_t /*addr*/, bool /*sensors*/, const Bitmap&) {}
    virtual void OnFoundSensorRead(uint8_t /*addr*/, uint8_t /*busAddress*/, const SensorRecord&) {}
    virtual void OnFoundRelayRead(uint8_t /*addr*/, uint8_t /*busAddress*/, const RelayRecord&) {}

    // Journals.
    virtual void OnEventJournalStep(uint8_t /*addr*/) {}
    virtual void OnThresholdJournalStep(uint8_t /*addr*/) {}
    virtual void OnMeasurementJournalStep(uint8_t /*addr*/) {}
    virtual void OnEventJournalProgress(uint8_t /*addr*/, int /*percent*/) {}
    virtual void OnThresholdJournalProgress(uint8_t /*addr*/, int /*percent*/) {}
    virtual void OnMeasurementJournalProgress(uint8_t /*addr*/, int /*percent*/) {}
    virtual void OnEventJournalChanged(uint8_t /*addr*/) {}
    virtual void OnThresholdJournalChanged(uint8_t /*addr*/) {}
    virtual void OnMeasurementJournalChanged(uint8_t /*addr*/) {}

    // Sensor and relay states.
    virtual void OnSensorNormal(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorNotAnswering(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorFaulty(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorOverflow(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorShortCircuit(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorNew(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorSerialChanged(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorThreshold1(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnSensorThreshold2(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnRelayNormal(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnRelayNotAnswering(uint8_t /*addr*/, int /*index*/) {}
    virtual void OnRelayFaulty(uint8_t /*addr*/, int /*index*/) {}

    // Bus search (on the search thread).
    virtual void OnBusSearchProgress(bool /*finished*/, int /*percent*/) {}

protected:
    PollEvents() = default;
    PollEvents(const PollEvents&) = default;
    PollEvents& operator=(const PollEvents&) = default;
    ~PollEvents() = default;
};

// Raises the state event of a sensor by the priority of its status bits: occupied slots
// while the measurement runs report their alarm state, every other slot is normal.
void RaiseSensorState(PollEvents& events, const ControllerImage& image, int slot);
// Hands the listener the image as it stands now.
void RaiseControllerImage(PollEvents& events, const ControllerImage& image);

}  // namespace tavrin
