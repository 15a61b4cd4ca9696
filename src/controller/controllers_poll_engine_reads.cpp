// The read steps of the poll engine: reading what the planner chose and raising what it found.
#include <algorithm>
#include <bit>
#include <cstring>

#include "controller/controllers_poll_engine.h"

namespace tavrin {

// Carries one planned step from the bus to the listeners: the read for its kind, the busy mark,
// the raised image, the end of the cycle, then the journal notices. answeredBusy_ is cleared
// before the switch because it is tested after it; a value left from an earlier step would mark
// the wrong kind as busy. Kinds without a case of their own go through ExecuteSimpleRead, whose
// result is handed to ApplyReadFailure here, while the other methods deal with their own failures.
void ControllersPollEngine::ExecuteReadStep(ControllerImage& image, const ReadStep& step) {
    answeredBusy_ = false;
    switch (step.kind) {
        case ReadKind::kProbe:
            ExecuteProbe(image);
            break;
        case ReadKind::kStatus:
            ExecuteStatus(image);
            break;
        case ReadKind::kSensorStatus:
            ExecuteSensorStatus(image, step);
            break;
        case ReadKind::kRelayStatus:
            ExecuteRelayStatus(image, step);
            break;
        case ReadKind::kJournalPointers:
            ExecuteJournalPointers(image);
            break;
        case ReadKind::kEventJournal:
            ExecuteJournalBatch(image, JournalKind::kEvent, step);
            break;
        case ReadKind::kThresholdJournal:
            ExecuteJournalBatch(image, JournalKind::kThreshold, step);
            break;
        case ReadKind::kMeasurementJournal:
            ExecuteJournalBatch(image, JournalKind::kMeasurement, step);
            break;
        default:
            ApplyReadFailure(image, ExecuteSimpleRead(image, step));
            break;
    }
    // busyReads keeps one bit for each ReadKind, so a kind with value 5 sets 0x20, and kind values
    // must stay below 32 for the shift to be defined. The bit stands for the whole kind, not for
    // the slots of this step.
    if (answeredBusy_ && image.imageReady) {
        // Asked again at the next refresh; the controller's other reads go on meanwhile.
        image.busyReads |= 1u << static_cast<unsigned>(step.kind);
    }
    RaiseImage(image);
    planner_.CloseCycleIfThrough(image);
    // These go out whether the batch succeeded or failed, so they only tell that a step was made.
    // The notice of changed records is RaiseChanged in ExecuteJournalBatch, which a failed read
    // does not reach.
    switch (step.kind) {
        case ReadKind::kEventJournal:
            events_.OnEventJournalStep(image.address);
            break;
        case ReadKind::kThresholdJournal:
            events_.OnThresholdJournalStep(image.address);
            break;
        case ReadKind::kMeasurementJournal:
            events_.OnMeasurementJournalStep(image.address);
            break;
        default:
            break;
    }
}

// Besides refreshing the pointers, this is where a loading image becomes ready: the pointers were
// read, the link is up and the planner has no load step left to choose.
void ControllersPollEngine::ExecuteJournalPointers(ControllerImage& image) {
    if (ModbusResult result = journals_.ReadPointers(image); result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    if (image.imageReady) {
        RaiseImage(image);  // the copy first: windows read it when told
    } else if (image.linkUp && !planner_.ChooseLoadStep(image)) {
        // The flags and ticks are set before RaiseImage so that the raised image is already ready
        // when OnControllerReady is sent. Both ticks take one clock reading and so start from the
        // same moment. everConnected later keeps ExecuteProbe from reporting this controller as
        // not answering.
        image.imageReady = 1;
        image.everConnected = 1;
        image.refreshTick = image.cycleTick = clock_.TickCount();
        RaiseImage(image);
        events_.OnControllerReady(image.address);
    }
}

// The image is raised before the change is told, so whoever reacts to RaiseChanged finds the new
// state. A failed batch tells of no change.
void ControllersPollEngine::ExecuteJournalBatch(ControllerImage& image, JournalKind kind,
                                                const ReadStep& step) {
    if (ModbusResult result = journals_.ReadBatch(image, kind, step); result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    RaiseImage(image);
    journals_.RaiseChanged(image.address, kind);
}

// Finds out what sits at the address. A known signature brings the link up, an answer that fits no
// model marks a foreign device, and an unreachable address is taken offline. The flush comes
// before the clock is started, so its time does not count against the answer.
void ControllersPollEngine::ExecuteProbe(ControllerImage& image) {
    master_.FlushTransport(image.address);
    const uint32_t start = clock_.TickCount();
    uint32_t signature = 0;
    ModbusResult result = master_.ReadSignature(image.address, signature);
    // An answer that takes exactly the limit still counts: with a limit of 300 ticks, 300 passes
    // and 301 does not. The result is replaced before it is examined, so a late answer, even with
    // a known signature, neither brings the link up nor marks the device as foreign.
    if (!IsModbusUnreachable(result) && TicksSince(start, clock_.TickCount()) > timelyAnswerMs_) {
        result = kModbusNoValidAnswer;  // too late to count as an answer (timelyAnswerMs_)
    }
    if (result == kModbusSuccess) {
        if (const ModelProperties* model = FindModelProperties(ModelForSignature(signature))) {
            image.modelKind = model->model;
            image.linkUp = 1;
            image.notAnswering = 0;
            image.data.ApplyModel(*model);
            return;
        }
    }
    // Success gets here only when the signature matched no model. The exception codes count too,
    // since a device that refuses the request is still present; the range test needs these codes
    // to stay in sequence.
    if (result == kModbusSuccess ||
        (result >= kModbusIllegalFunction && result <= kModbusDeviceFailure)) {
        image.modelKind = kModelForeign;
        TakeOffline(image);
        events_.OnForeignDevice(image.address);
    } else if (IsModbusUnreachable(result) && result != kModbusInterrupted) {
        // Taken before TakeOffline, so the choice rests on the state the probe found. A controller
        // that was ready before raises no event here, and an interrupted read changes nothing
        // because it says nothing about the device.
        bool neverReady = image.everConnected == 0;
        TakeOffline(image);
        if (neverReady) {
            events_.OnControllerNotAnswering(image.address);
        }
    }
}

// Firmware, clock, tables, readings and built-in relays: stored and marked read, nothing
// else to decide.
ModbusResult ControllersPollEngine::ExecuteSimpleRead(ControllerImage& image,
                                                      const ReadStep& step) {
    ControllerData& d = image.data;
    const uint8_t unit = image.address;
    ModbusResult result = kModbusSuccess;
    // A read mark is set only after success, so a failed read leaves the earlier marks standing
    // and the caller handles the result. The step's range indexes the arrays directly and must lie
    // within them.
    switch (step.kind) {
        case ReadKind::kFirmwareNumber:
            if ((result = master_.ReadFirmwareNumber(unit, d.firmwareNumber)) == kModbusSuccess) {
                d.firmwareNumberRead = 1;
            }
            break;
        case ReadKind::kFirmwareText: {
            // Read into a local buffer first, so a failure leaves the stored text as it was.
            char text[16];
            if ((result = master_.ReadFirmwareText(unit, text)) == kModbusSuccess) {
                std::memcpy(d.firmwareText.data(), text, sizeof text);
                d.firmwareText[kFirmwareTextLength] = '\0';
                d.firmwareTextRead = 1;
            }
            break;
        }
        case ReadKind::kClock: {
            uint32_t seconds = 0;
            if ((result = master_.ReadClock(unit, seconds)) == kModbusSuccess) {
                d.controllerTime = seconds;
                // Host time is taken right after the controller's answer, so the two values form a
                // pair that can be compared later.
                d.hostTimeAtRead = clock_.Now();
                d.controllerTimeRead = 1;
            }
            break;
        }
        case ReadKind::kSensorRecords:
            result = master_.ReadSensorRecords(unit, step.first, step.count, &d.sensors[step.first],
                                               d.recordFormat68 != 0);
            if (result == kModbusSuccess) {
                std::fill_n(&d.sensorRead[step.first], step.count, 1u);
            }
            break;
        case ReadKind::kRelayRecords:
            if ((result = master_.ReadRelayRecords(unit, step.first, step.count,
                                                   &d.relays[step.first])) == kModbusSuccess) {
                std::fill_n(&d.relayRead[step.first], step.count, 1u);
            }
            break;
        case ReadKind::kSensorValues:
            if ((result = master_.ReadSensorValues(unit, step.first, step.count,
                                                   &d.sensorValue[step.first])) == kModbusSuccess) {
                // A pulled reading is an extra one, so it does not mark its slots as read. The
                // pull bits below are cleared either way, since a regular reading serves a pull as
                // well: first 4 and count 2 clear bits 4 and 5.
                if (!step.pulled) {
                    std::fill_n(&d.sensorValueRead[step.first], step.count, 1u);
                }
                image.readingsPulled &= ~SlotMask(step.first, step.count);
            }
            break;
        case ReadKind::kBuiltInRelays:
            if ((result = master_.ReadBuiltInRelays(unit, d.builtInRelayStates)) ==
                kModbusSuccess) {
                // The same rule as for sensor values: a pulled read adds 0 and keeps the mark as
                // it was.
                d.builtInRelayStatesRead |= step.pulled ? 0 : 1;
                image.builtInRelaysPulled = 0;
            }
            break;
        default:
            break;
    }
    return result;
}

void ControllersPollEngine::ExecuteStatus(ControllerImage& image) {
    ControllerData& d = image.data;
    uint16_t status = 0;
    ModbusResult result = master_.ReadStatus(image.address, status);
    if (result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    d.measurementRunning = (status & kStatusMeasurementRunning) ? 1 : 0;
    d.sensorTableChanged = (status & kStatusSensorTableChanged) ? 1 : 0;
    d.relayTableChanged = (status & kStatusRelayTableChanged) ? 1 : 0;
    d.displayBoardConnected = (status & kStatusDisplayBoard) ? 1 : 0;
    d.measurementStopping = (status & kStatusMeasurementStopping) ? 1 : 0;
    d.statusRead = 1;
    // While the image is still loading, the change bits are stored but no table is reset.
    if (!image.imageReady) {
        return;
    }
    // A changed table makes all that was read by slot doubtful, so records, states and values are
    // marked unread together. Waiting pulls are dropped too, since they name slots of the old
    // table.
    if (d.sensorTableChanged) {
        for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
            reinterpret_cast<uint8_t&>(d.sensors[slot].serial[0]) = 0xFF;
            d.sensorRead[slot] = d.sensorStatusRead[slot] = d.sensorValueRead[slot] = 0;
        }
        image.sensorsResetPending = 1;
        image.readingsPulled = 0;
    }
    if (d.relayTableChanged) {
        for (int i = 0; i < kMaxRelays; ++i) {
            reinterpret_cast<uint8_t&>(d.relays[i].serial[0]) = 0xFF;
            d.relayRead[i] = d.relayStatusRead[i] = 0;
        }
        image.relaysResetPending = 1;
    }
}

void ControllersPollEngine::ExecuteSensorStatus(ControllerImage& image, const ReadStep& step) {
    ControllerData& d = image.data;
    // Only the step's range is filled; the other elements hold no defined value, so the comparison
    // below must keep to the same range.
    std::array<uint8_t, kMaxSensorSlots> before;
    std::copy_n(&d.sensorStatus[step.first], step.count, &before[step.first]);
    ModbusResult result = master_.ReadSensorStatus(image.address, step.first, step.count,
                                                   &d.sensorStatus[step.first]);
    if (result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    std::fill_n(&d.sensorStatusRead[step.first], step.count, 1u);
    // A new state pulls its reading: the number shown beside it is read right after it, not
    // with the next round of readings.
    if (image.imageReady && d.measurementRunning) {
        for (int slot = step.first; slot < step.first + step.count; ++slot) {
            if (!d.sensors[slot].IsEmpty() && d.sensorStatus[slot] != before[slot]) {
                // The constant is 64 bits wide because slot 40, for instance, would be out of
                // range for a shift of a plain int.
                image.readingsPulled |= uint64_t{1} << slot;
                image.builtInRelaysPulled = d.builtInRelayCount != 0 ? 1 : 0;
            }
        }
    }
    for (int slot = step.first; slot < step.first + step.count; ++slot) {
        RaiseSensorState(events_, image, slot);
    }
}

void ControllersPollEngine::ExecuteRelayStatus(ControllerImage& image, const ReadStep& step) {
    ControllerData& d = image.data;
    ModbusResult result =
        master_.ReadRelayStatus(image.address, step.first, step.count, &d.relayStatus[step.first]);
    if (result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    std::fill_n(&d.relayStatusRead[step.first], step.count, 1u);
    for (int i = step.first; i < step.first + step.count; ++i) {
        const uint8_t status = d.relayStatus[i];
        // Empty places and a stopped measurement are reported as normal, whatever the status bits
        // say. After that, not answering takes precedence over faulty when both bits are set.
        // Events are sent for each relay in the step, changed or not.
        if (d.relays[i].IsEmpty() || !d.measurementRunning) {
            events_.OnRelayNormal(image.address, i);
        } else if (status & kRelayNotAnswering) {
            events_.OnRelayNotAnswering(image.address, i);
        } else if (status & kRelayFaulty) {
            events_.OnRelayFaulty(image.address, i);
        } else {
            events_.OnRelayNormal(image.address, i);
        }
    }
}

}  // namespace tavrin
