// What a finished operation changes in the image, and the events that announce it.
#include <algorithm>
#include <cstring>

#include "controller/operation_block.h"
#include "controller/operation_runner.h"
#include "controller/poll_events.h"

namespace tavrin {
namespace {

// Slot of a sensor number in an operation: as shown, and any number that names no slot
// (0, 64, above 65) falls on slot 63 as the controller treats it.
int SlotOfNumber(uint32_t number) {
    const int slot = SlotOfSensorNumber(number);
    return slot >= 0 ? slot : 63;
}
// Index of a relay number; numbers outside 1..247 map to index 0.
int IndexOfRelay(uint32_t number) {
    return number >= 1 && number <= static_cast<uint32_t>(kMaxRelays) ? static_cast<int>(number) - 1
                                                                      : 0;
}

void EmptySensor(SensorRecord& record) {
    std::memset(&record, 0xFF, sizeof record);
}
void EmptyRelay(RelayRecord& record) {
    std::memset(&record, 0xFF, sizeof record);
}

// Replaces every link of occupied slots equal to `from` (any of the three) with `to`.
void RelinkSensors(ControllerData& d, uint32_t from, uint32_t to) {
    for (SensorRecord& record : d.sensors) {
        // An emptied record is filled with ones, so its link fields must not be taken for relay
        // numbers.
        if (record.IsEmpty()) {
            continue;
        }
        // The word packs three 10-bit relay numbers. Replacing 5 by 9 in 5 | 7 << 10 (7173) gives
        // 9 | 7 << 10 (7177); the mask on `to` keeps it out of the neighbouring fields.
        for (int shift : {0, 10, 20}) {
            if (((record.relayLinks >> shift) & 0x3FF) == from) {
                record.relayLinks =
                    (record.relayLinks & ~(0x3FFu << shift)) | ((to & 0x3FF) << shift);
            }
        }
    }
}

}  // namespace

void OperationRunner::Finish(ControllerImage& image, OperationState& op, bool success) {
    // The copy comes first: once pendingOperation is cleared, a completion handler may store a new
    // request over the same block and parameter.
    const FinishedOperation done(op);
    op.pendingOperation = kOpNone;
    Publish(image);
    events_.OnOperationCompleted(image.address, static_cast<int>(done.code), success);
    // A handler of the completion may have left the next request: it waits in the mailbox
    // until the next step, so the image below is still this operation's.
    if (!success) {
        // A failed operation is announced all the same, but leaves the tables and journals as they
        // were.
        return;
    }
    // The split goes by numeric order, with codes up to 6 as direct writes. kOpSetNetworkPassword
    // lands in the default branch there and changes nothing in the image.
    if (done.code <= kOpWriteRelayRecord) {
        ApplyDirectWrite(image, done);
    } else {
        ApplyMailboxCommand(image, done);
    }
}

void OperationRunner::ApplyDirectWrite(ControllerImage& image, const FinishedOperation& done) {
    ControllerData& d = image.data;
    const OperationParameters block = done.Parameters();
    switch (done.code) {
        case kOpToggleMeasurement:
            // Until the next status read: running, and stopping when a stop was written.
            d.measurementRunning = 1;
            // A parameter of 0 is the written stop and gives running 1, stopping 1; any other
            // value gives 1 and 0.
            d.measurementStopping = done.param == 0 ? 1 : 0;
            RaiseImage(image);
            events_.OnControllerDataRefreshed(image.address);
            break;
        case kOpSetClock:
            d.controllerTime = block.Time();
            // Controller and host time are stored as a pair; updating only one would shift the
            // offset between them.
            d.hostTimeAtRead = clock_.Now();
            RaiseImage(image);
            events_.OnControllerDataRefreshed(image.address);
            break;
        case kOpWriteSensorRecord:
            // Here the parameter is itself the table index, without the mapping SlotOfNumber does
            // for mailbox commands, so it must already be in range.
            d.sensors[done.param] = block.Sensor();
            RaiseImage(image);
            events_.OnSensorTableChanged(image.address);
            break;
        case kOpWriteRelayRecord:
            d.relays[done.param] = block.Relay();
            RaiseImage(image);
            events_.OnRelayTableChanged(image.address);
            break;
        default:
            break;
    }
}

void OperationRunner::ApplyMailboxCommand(ControllerImage& image, const FinishedOperation& done) {
    ControllerData& d = image.data;
    const OperationParameters block = done.Parameters();
    const uint32_t flags = done.param;
    switch (done.code) {
        case kOpChangeSensorAddress: {
            int from = SlotOfNumber(block.First());
            int to = SlotOfNumber(block.Second());
            // Saved before the source is emptied and stored last, so the record survives even when
            // both numbers name the same slot.
            SensorRecord moved = d.sensors[from];
            EmptySensor(d.sensors[from]);
            d.sensors[to] = moved;
            break;
        }
        case kOpRemoveSensor:
            EmptySensor(d.sensors[SlotOfNumber(block.First())]);
            break;
        case kOpChangeRelayAddress: {
            int from = IndexOfRelay(block.First());
            int to = IndexOfRelay(block.Second());
            RelayRecord moved = d.relays[from];
            EmptyRelay(d.relays[from]);
            d.relays[to] = moved;
            // Links are matched by the relay numbers from the block, not by the table indexes,
            // which are one lower.
            RelinkSensors(d, block.First(), block.Second());
            break;
        }
        case kOpRemoveRelay:
            EmptyRelay(d.relays[IndexOfRelay(block.First())]);
            RelinkSensors(d, block.First(), kNoRelay);
            break;
        case kOpClearLists:
            for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
                SensorRecord& record = d.sensors[slot];
                // Clearing sensors stops at sensorCount, while passive sensors are cleared in
                // whatever slot they occupy. With sensorCount 10, a passive sensor in slot 20 goes
                // only when its own flag is set.
                if (((flags & kClearSensors) && slot < static_cast<int>(d.sensorCount)) ||
                    ((flags & kClearPassiveSensors) && !record.IsEmpty() && record.IsPassive())) {
                    EmptySensor(record);
                }
                // Tested after the emptying above, so a record cleared in this pass is skipped and
                // only the remaining ones lose their links.
                if ((flags & kClearLinks) && !record.IsEmpty()) {
                    record.relayLinks |= (kNoRelay) | (kNoRelay << 10) | (kNoRelay << 20);
                }
            }
            if (flags & kClearRelays) {
                std::for_each(d.relays.begin(), d.relays.end(), EmptyRelay);
            }
            break;
        case kOpNewNetwork:
            std::for_each(d.relays.begin(), d.relays.end(), EmptyRelay);
            // Sensors are cleared for this model only, and just in the first sensorCount slots;
            // for other models the sensor table stays as it is.
            if (image.modelKind == kModel64) {
                std::for_each(d.sensors.begin(), d.sensors.begin() + d.sensorCount, EmptySensor);
            }
            break;
        case kOpClearJournals:
            if (flags & kClearEventJournal)
                d.eventJournal.Free();
            if (flags & kClearThresholdJournal)
                d.thresholdJournal.Free();
            if (flags & kClearMeasurementJournal)
                d.measurementJournal.Free();
            // One flag covers the pointers of all journals, so clearing a single journal makes
            // them all be read again: ChooseStep sees journalInfoRead at 0 and asks for them
            // first. A currentPage of -1 makes the next paged batch write its page.
            if (flags & (kClearEventJournal | kClearThresholdJournal | kClearMeasurementJournal)) {
                d.journalInfoRead = 0;
                d.journalRequestCount = 0;
                d.currentPage = -1;
            }
            RaiseImage(image);
            if (flags & kClearEventJournal)
                events_.OnEventJournalChanged(image.address);
            if (flags & kClearThresholdJournal)
                events_.OnThresholdJournalChanged(image.address);
            if (flags & kClearMeasurementJournal)
                events_.OnMeasurementJournalChanged(image.address);
            // Leaves early because no table changed, so the table events below do not apply.
            return;
        default:
            return;  // the controller's status bits make the tables be read again
    }
    RaiseImage(image);
    // These two touch the sensor table alone. The other commands that get here can alter relays as
    // well as sensors or their links, so both tables are announced.
    if (done.code == kOpChangeSensorAddress || done.code == kOpRemoveSensor) {
        events_.OnSensorTableChanged(image.address);
        return;
    }
    events_.OnRelayTableChanged(image.address);
    events_.OnSensorTableChanged(image.address);
}

}  // namespace tavrin
