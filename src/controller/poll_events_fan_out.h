/*
 * Lets one PollEvents reference serve two listeners by repeating every call to the first and then
 * to the second, on the caller's thread and with the same arguments. Nothing is queued, filtered
 * or locked, so a slow first listener delays the second as well as the engine, and an exception
 * from the first keeps the event from the second. An event added to PollEvents needs an override
 * here too: without one the inherited empty body swallows it for both listeners, and the compiler
 * does not complain.
 */
#pragma once

#include "controller/poll_events.h"

namespace tavrin {

// Hands every event to two listeners in turn.
class PollEventsFanOut final : public PollEvents {
public:
    // Keeps the addresses of the listeners without owning them, so both must outlive this object.
    // A fan-out is itself a PollEvents, so passing one as an argument chains a third listener. The
    // same object given twice gets each event twice.
    PollEventsFanOut(PollEvents& first, PollEvents& second) : first_(&first), second_(&second) {}

    void OnControllerImage(uint8_t addr, bool linkUp, bool imageReady, bool everConnected,
                           const ControllerData& data) override {
        // Both listeners get a reference to the same data, not a copy of their own; one that needs
        // it after the call must copy it.
        first_->OnControllerImage(addr, linkUp, imageReady, everConnected, data);
        second_->OnControllerImage(addr, linkUp, imageReady, everConnected, data);
    }
    void OnLoadingProgress(uint8_t addr, int percent) override {
        first_->OnLoadingProgress(addr, percent);
        second_->OnLoadingProgress(addr, percent);
    }
    void OnControllerReady(uint8_t addr) override {
        first_->OnControllerReady(addr);
        second_->OnControllerReady(addr);
    }
    void OnControllerNotAnswering(uint8_t addr) override {
        first_->OnControllerNotAnswering(addr);
        second_->OnControllerNotAnswering(addr);
    }
    void OnControllerLost(uint8_t addr) override {
        first_->OnControllerLost(addr);
        second_->OnControllerLost(addr);
    }
    void OnForeignDevice(uint8_t addr) override {
        first_->OnForeignDevice(addr);
        second_->OnForeignDevice(addr);
    }
    void OnPollCycleRead(uint8_t addr) override {
        first_->OnPollCycleRead(addr);
        second_->OnPollCycleRead(addr);
    }
    // Each event reaches both listeners before the next one is raised. When a cycle closes, the
    // planner raises this event and then OnPollCycleRead, so the second listener has handled the
    // refresh before the first hears that the cycle was read.
    void OnControllerDataRefreshed(uint8_t addr) override {
        first_->OnControllerDataRefreshed(addr);
        second_->OnControllerDataRefreshed(addr);
    }
    // The planner clears sensorsResetPending before it raises this, once no sensor record is left
    // to read, so one pending reset gives each listener one call.
    void OnSensorTableChanged(uint8_t addr) override {
        first_->OnSensorTableChanged(addr);
        second_->OnSensorTableChanged(addr);
    }
    void OnRelayTableChanged(uint8_t addr) override {
        first_->OnRelayTableChanged(addr);
        second_->OnRelayTableChanged(addr);
    }
    void OnInvalidPassword(uint8_t addr) override {
        first_->OnInvalidPassword(addr);
        second_->OnInvalidPassword(addr);
    }
    void OnPasswordAccepted(uint8_t addr) override {
        first_->OnPasswordAccepted(addr);
        second_->OnPasswordAccepted(addr);
    }
    void OnOperationCompleted(uint8_t addr, int operation, bool success) override {
        first_->OnOperationCompleted(addr, operation, success);
        second_->OnOperationCompleted(addr, operation, success);
    }
    void OnOperationProgress(uint8_t addr, int operation, int percent) override {
        first_->OnOperationProgress(addr, operation, percent);
        second_->OnOperationProgress(addr, operation, percent);
    }
    void OnOperationCancelled(uint8_t addr, int operation) override {
        first_->OnOperationCancelled(addr, operation);
        second_->OnOperationCancelled(addr, operation);
    }
    // The bitmap is shared by reference as well. Address 10, for example, is bit 2 of byte 1, so a
    // listener tests bitmap[1] & 0x04.
    void OnDevicesSearched(uint8_t addr, bool sensors, const Bitmap& bitmap) override {
        first_->OnDevicesSearched(addr, sensors, bitmap);
        second_->OnDevicesSearched(addr, sensors, bitmap);
    }
    // Here addr is the controller and busAddress the device found on its bus; both are uint8_t, so
    // swapping them would still compile.
    void OnFoundSensorRead(uint8_t addr, uint8_t busAddress, const SensorRecord& record) override {
        first_->OnFoundSensorRead(addr, busAddress, record);
        second_->OnFoundSensorRead(addr, busAddress, record);
    }
    void OnFoundRelayRead(uint8_t addr, uint8_t busAddress, const RelayRecord& record) override {
        first_->OnFoundRelayRead(addr, busAddress, record);
        second_->OnFoundRelayRead(addr, busAddress, record);
    }
    void OnEventJournalStep(uint8_t addr) override {
        first_->OnEventJournalStep(addr);
        second_->OnEventJournalStep(addr);
    }
    void OnThresholdJournalStep(uint8_t addr) override {
        first_->OnThresholdJournalStep(addr);
        second_->OnThresholdJournalStep(addr);
    }
    void OnMeasurementJournalStep(uint8_t addr) override {
        first_->OnMeasurementJournalStep(addr);
        second_->OnMeasurementJournalStep(addr);
    }
    void OnEventJournalProgress(uint8_t addr, int percent) override {
        first_->OnEventJournalProgress(addr, percent);
        second_->OnEventJournalProgress(addr, percent);
    }
    void OnThresholdJournalProgress(uint8_t addr, int percent) override {
        first_->OnThresholdJournalProgress(addr, percent);
        second_->OnThresholdJournalProgress(addr, percent);
    }
    void OnMeasurementJournalProgress(uint8_t addr, int percent) override {
        first_->OnMeasurementJournalProgress(addr, percent);
        second_->OnMeasurementJournalProgress(addr, percent);
    }
    void OnEventJournalChanged(uint8_t addr) override {
        first_->OnEventJournalChanged(addr);
        second_->OnEventJournalChanged(addr);
    }
    void OnThresholdJournalChanged(uint8_t addr) override {
        first_->OnThresholdJournalChanged(addr);
        second_->OnThresholdJournalChanged(addr);
    }
    void OnMeasurementJournalChanged(uint8_t addr) override {
        first_->OnMeasurementJournalChanged(addr);
        second_->OnMeasurementJournalChanged(addr);
    }
    void OnSensorNormal(uint8_t addr, int index) override {
        first_->OnSensorNormal(addr, index);
        second_->OnSensorNormal(addr, index);
    }
    void OnSensorNotAnswering(uint8_t addr, int index) override {
        first_->OnSensorNotAnswering(addr, index);
        second_->OnSensorNotAnswering(addr, index);
    }
    void OnSensorFaulty(uint8_t addr, int index) override {
        first_->OnSensorFaulty(addr, index);
        second_->OnSensorFaulty(addr, index);
    }
    // RaiseSensorState raises this for kModel8; on other models the same status bit arrives as
    // OnSensorSerialChanged.
    void OnSensorOverflow(uint8_t addr, int index) override {
        first_->OnSensorOverflow(addr, index);
        second_->OnSensorOverflow(addr, index);
    }
    void OnSensorShortCircuit(uint8_t addr, int index) override {
        first_->OnSensorShortCircuit(addr, index);
        second_->OnSensorShortCircuit(addr, index);
    }
    void OnSensorNew(uint8_t addr, int index) override {
        first_->OnSensorNew(addr, index);
        second_->OnSensorNew(addr, index);
    }
    void OnSensorSerialChanged(uint8_t addr, int index) override {
        first_->OnSensorSerialChanged(addr, index);
        second_->OnSensorSerialChanged(addr, index);
    }
    // A sensor with both threshold bits set arrives from RaiseSensorState as OnSensorThreshold2
    // alone, so this call means that the higher bit was clear.
    void OnSensorThreshold1(uint8_t addr, int index) override {
        first_->OnSensorThreshold1(addr, index);
        second_->OnSensorThreshold1(addr, index);
    }
    void OnSensorThreshold2(uint8_t addr, int index) override {
        first_->OnSensorThreshold2(addr, index);
        second_->OnSensorThreshold2(addr, index);
    }
    void OnRelayNormal(uint8_t addr, int index) override {
        first_->OnRelayNormal(addr, index);
        second_->OnRelayNormal(addr, index);
    }
    void OnRelayNotAnswering(uint8_t addr, int index) override {
        first_->OnRelayNotAnswering(addr, index);
        second_->OnRelayNotAnswering(addr, index);
    }
    void OnRelayFaulty(uint8_t addr, int index) override {
        first_->OnRelayFaulty(addr, index);
        second_->OnRelayFaulty(addr, index);
    }
    // Comes on the search thread while the other events may be arriving on the poll thread. With
    // no lock here, a listener can be entered from both threads at once and must guard what its
    // handlers share.
    void OnBusSearchProgress(bool finished, int percent) override {
        first_->OnBusSearchProgress(finished, percent);
        second_->OnBusSearchProgress(finished, percent);
    }

private:
    // Set from references and not reassigned by any method, so the handlers call through them
    // without a null check, and two threads can read them without a lock.
    PollEvents* first_;
    PollEvents* second_;
};

}  // namespace tavrin
