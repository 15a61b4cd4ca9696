// Carrying out device operations on the poll thread: the step functions of the four
// patterns (direct write, mailbox command, search, reading found devices), the exchanges and
// what a finished operation changes in the image.
#include <algorithm>
#include <cstring>

#include "controller/controllers_poll_engine.h"
#include "controller/operation_block.h"

namespace tavrin {
namespace {

using Kind = OperationRequestKind;

OperationRequest Plain(Kind kind) {
    return OperationRequest{kind};
}
// Exchange reads the code and parameters for this kind only; the other kinds take their data from
// the image.
OperationRequest Command(uint16_t code, uint16_t p1, uint16_t p2) {
    return OperationRequest{Kind::kCommand, code, p1, p2};
}

// A step repeats the request it made last while retryRequest is set (and clears it);
// otherwise it moves on.
bool TakeRetry(ControllerImage& image) {
    if (!image.retryRequest) {
        return false;
    }
    image.retryRequest = 0;
    return true;
}

// The request of a step: the last one again while a retry is asked for, otherwise `next`
// as step `nextStep`.
OperationRequest RepeatOrMoveOn(ControllerImage& image, const OperationRequest& last,
                                uint32_t nextStep, const OperationRequest& next) {
    // operationStep names the request sent last and changes only when moving on, so after a repeat
    // the next call lands in the same case again.
    if (TakeRetry(image)) {
        return last;
    }
    image.operationStep = nextStep;
    return next;
}

// NextOperationRequest sends only the five direct writes here, so the default stands for
// kOpWriteRelayRecord.
Kind DirectWriteKind(uint32_t op) {
    switch (op) {
        case kOpToggleMeasurement:
            return Kind::kMeasurementControl;
        case kOpSetClock:
            return Kind::kClockWrite;
        case kOpSetNetworkPassword:
            return Kind::kNetworkPasswordWrite;
        case kOpWriteSensorRecord:
            return Kind::kSensorRecordWrite;
        default:
            return Kind::kRelayRecordWrite;
    }
}

// An operation listed here needs its own case in StepMailboxCommand, whose default builds the
// calibration command; without one it would be sent to the controller as a calibration.
bool UsesMailbox(uint32_t op) {
    switch (op) {
        case kOpToggleSensorPassive:
        case kOpChangeSensorAddress:
        case kOpRemoveSensor:
        case kOpChangeRelayAddress:
        case kOpRemoveRelay:
        case kOpClearLists:
        case kOpResetRelays:
        case kOpNewNetwork:
        case kOpReassignFoundDevice:
        case kOpInsertSensor:
        case kOpInsertRelay:
        case kOpClearJournals:
        case kOpCalibrateSensor:
            return true;
        default:
            return false;
    }
}

}  // namespace

ControllerImage* ControllersPollEngine::ChooseOperationRequest(OperationRequest& request) {
    const int count = static_cast<int>(images.size());
    for (int n = 1; n <= count; ++n) {
        // The round starts behind the controller served last and ends with that one, so one long
        // operation cannot starve the others. With three images and the cursor at 1 the order is
        // 2, 0, 1; with a negative cursor it is 0, 1, 2.
        int position = operationCursor < 0 ? n - 1 : (operationCursor + n) % count;
        ControllerImage& image = images[position];
        if (!image.linkUp || !image.imageReady || image.pendingOperation == kOpNone) {
            continue;
        }
        // This is more than a query: it advances the operation's step and may finish it and raise
        // events. An empty result means this controller has nothing to send, and the search goes
        // on with the next one.
        if (std::optional<OperationRequest> next = NextOperationRequest(image)) {
            operationCursor = position;
            request = *next;
            return &image;
        }
    }
    return nullptr;
}

// Picks the state machine for the pending operation. Each call assumes that the previous request
// has been carried out and its outcome stored in the image, so calls have to alternate with
// ExecuteOperationRequest.
std::optional<OperationRequest> ControllersPollEngine::NextOperationRequest(
    ControllerImage& image) {
    const uint32_t op = image.pendingOperation;
    std::optional<OperationRequest> request;
    if (op == kOpToggleMeasurement || op == kOpSetClock || op == kOpSetNetworkPassword ||
        op == kOpWriteSensorRecord || op == kOpWriteRelayRecord) {
        request = StepDirectWrite(image);
    } else if (UsesMailbox(op)) {
        request = StepMailboxCommand(image);
    } else if (op == kOpSearchDevices) {
        request = StepSearch(image);
    } else if (op == kOpReadFoundDevices) {
        request = StepReadFoundDevices(image);
    } else {
        image.pendingOperation = kOpNone;  // not an operation: dropped without a word
    }
    return request;
}

// Sends login, write and logout, each as often as a retry is asked for. The step number tells what
// was sent last: step 0 sends the login and sets 1, step 1 sends the write and sets 2, step 2
// sends the logout and sets 3, and step 3 finishes.
std::optional<OperationRequest> ControllersPollEngine::StepDirectWrite(ControllerImage& image) {
    const OperationRequest write = Plain(DirectWriteKind(image.pendingOperation));
    switch (image.operationStep) {
        case 0:
            image.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            return RepeatOrMoveOn(image, Plain(Kind::kLogin), 2, write);
        case 2:
            return RepeatOrMoveOn(image, write, 3, Plain(Kind::kLogout));
        case 3:
            if (TakeRetry(image)) {
                return Plain(Kind::kLogout);
            }
            // A refused write never gets here, because ApplyOperationFailure clears the pending
            // operation at once; arriving at this point therefore counts as success.
            FinishOperation(image, true);
            return std::nullopt;
        default:
            image.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

std::optional<OperationRequest> ControllersPollEngine::StepMailboxCommand(ControllerImage& image) {
    const OperationBlock block(image);
    const uint32_t op = image.pendingOperation;
    // Built anew from the image on every call, so operationParam and the operation block must stay
    // unchanged until the operation ends; only then does a retry send the same command.
    OperationRequest command;
    switch (op) {
        case kOpToggleSensorPassive:
            command = Command(kCmdToggleSensorPassive, block.First(), 0);
            break;
        case kOpChangeSensorAddress:
            command = Command(kCmdChangeSensorAddress, block.First(), block.Second());
            break;
        case kOpRemoveSensor:
            command = Command(kCmdRemoveSensor, block.First(), 0);
            break;
        case kOpChangeRelayAddress:
            command = Command(kCmdChangeRelayAddress, block.First(), block.Second());
            break;
        case kOpRemoveRelay:
            command = Command(kCmdRemoveRelay, block.First(), 0);
            break;
        case kOpClearLists:
            command = Command(kCmdClearLists, 0, static_cast<uint16_t>(image.operationParam));
            break;
        case kOpResetRelays:
            command = Command(kCmdResetRelays, 0, 0);
            break;
        case kOpNewNetwork:
            // Keeping the links is asked for on kModel8 alone; on another model the plain command
            // goes out even when operationParam is set.
            command =
                Command(image.modelKind == kModel8 && image.operationParam ? kCmdNewNetworkKeepLinks
                                                                           : kCmdNewNetwork,
                        0, 0);
            break;
        case kOpReassignFoundDevice:
            command = Command(kCmdReaddressFoundDevice, block.First(), block.Second());
            break;
        case kOpInsertSensor:
            command = Command(kCmdInsertSensor, SensorNumber(image.operationParam), 0);
            break;
        case kOpInsertRelay:
            // operationParam holds the zero-based index while the command takes the relay number,
            // so index 0 is sent as 1 and index 246 as 247.
            command = Command(kCmdInsertRelay, static_cast<uint16_t>(image.operationParam + 1), 0);
            break;
        case kOpClearJournals:
            command = Command(kCmdClearJournals, 0, static_cast<uint16_t>(image.operationParam));
            break;
        default:
            command = Command(kCmdCalibrateSensor, block.First(), block.Second());
            break;
    }
    // An insert command carries only a number, so the record has to be in the scratch registers
    // before the command is written. For the other operations the scratch request below is built
    // but not sent, as step 2 is entered only with this flag.
    const bool scratchFirst = op == kOpInsertSensor || op == kOpInsertRelay;
    const OperationRequest scratch =
        Plain(op == kOpInsertSensor ? Kind::kScratchSensorWrite : Kind::kScratchRelayWrite);
    switch (image.operationStep) {
        case 0:
            image.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            if (TakeRetry(image)) {
                return Plain(Kind::kLogin);
            }
            // Without a record to place, the sequence jumps from step 1 to step 3; an insert
            // passes through 2.
            image.operationStep = scratchFirst ? 2 : 3;
            return scratchFirst ? scratch : command;
        case 2:
            return RepeatOrMoveOn(image, scratch, 3, command);
        case 3:
            return RepeatOrMoveOn(image, command, 4, Plain(Kind::kCommandStatus));
        case 4:
            if (TakeRetry(image)) {
                return Plain(Kind::kCommandStatus);
            }  // still running
            image.operationStep = 5;
            return Plain(Kind::kLogout);
        case 5:
            if (TakeRetry(image)) {
                return Plain(Kind::kLogout);
            }
            // The logout leaves operationResult alone, so this still reports what the final status
            // read said. A command that ended badly is logged out as well before it is reported as
            // failed.
            FinishOperation(image, image.operationResult != 0);
            return std::nullopt;
        default:
            image.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

std::optional<OperationRequest> ControllersPollEngine::StepSearch(ControllerImage& image) {
    const OperationRequest search =
        Command(image.operationParam ? kCmdSearchSensors : kCmdSearchRelays, 0, 0);
    const OperationRequest abort = Command(kCmdAbortSearch, 0, 0);
    switch (image.operationStep) {
        case 0:
            // Cleared at the start, so addresses from an earlier search cannot pass for results of
            // this one.
            image.foundBitmap.fill(0);
            image.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            return RepeatOrMoveOn(image, Plain(Kind::kLogin), 2, search);
        case 2:
            return RepeatOrMoveOn(image, search, 3, Plain(Kind::kCommandStatus));
        case 3:  // after a status read
            // A retry here means that the search still runs or that the status read was only
            // acknowledged. This is the one place where a cancel takes effect: the abort goes out
            // instead of the next status read, and step 4 then returns here to wait for the
            // controller to end. cancelRequested is not cleared here, so a status that still says
            // running brings another abort.
            if (image.retryRequest) {
                image.retryRequest = 0;
                if (image.cancelRequested) {
                    image.operationStep = 4;
                    return abort;
                }
                return Plain(Kind::kCommandStatus);
            }
            // A search that failed or was aborted has a zero result and goes straight to the
            // logout without reading the bitmap.
            image.operationStep = image.operationResult ? 5 : 6;
            return Plain(image.operationResult ? Kind::kFoundBitmapRead : Kind::kLogout);
        case 4:  // after the abort command
            return RepeatOrMoveOn(image, abort, 3, Plain(Kind::kCommandStatus));
        case 5:
            return RepeatOrMoveOn(image, Plain(Kind::kFoundBitmapRead), 6, Plain(Kind::kLogout));
        case 6:
            if (TakeRetry(image)) {
                return Plain(Kind::kLogout);
            }
            // Raised before the operation is finished, so the listener has the addresses by the
            // time it hears of the completion.
            if (image.operationResult) {
                events_.OnDevicesSearched(image.address, image.operationParam != 0,
                                          image.foundBitmap);
            }
            FinishOperation(image, image.operationResult != 0);
            return std::nullopt;
        default:
            image.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

std::optional<OperationRequest> ControllersPollEngine::ChooseNextFoundDevice(
    ControllerImage& image) {
    // The bitmap is the one handed in with the request, not foundBitmap, which the search fills.
    const uint8_t* bitmap = image.operationBlock.data();
    // Addresses count from the lowest bit of each byte: address 10 is bit 2 of byte 1.
    const auto isSet = [&](uint32_t n) { return (bitmap[n / 8] >> (n % 8)) & 1u; };
    uint32_t total = 0;
    uint32_t upToCurrent = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        total += isSet(n);
        upToCurrent += n <= image.foundIndex ? isSet(n) : 0;
    }
    // Counts the devices up to foundIndex before it moves on: with addresses 3, 10, 20 and 40 and
    // foundIndex at 10, that is 2 of 4, or 50. An empty bitmap gives 0 instead of a division by
    // zero.
    image.foundProgress =
        total == 0 ? 0 : static_cast<uint32_t>(static_cast<double>(upToCurrent) / total * 100);
    // Starting one above foundIndex, which begins at 0, means that address 0 is never asked for.
    // The new index is stored at once because StepReadFoundDevices rebuilds the command from it
    // for a retry.
    for (uint32_t n = image.foundIndex + 1; n < 256; ++n) {
        if (isSet(n)) {
            image.foundIndex = n;
            image.operationStep = 2;
            return Command(image.operationParam ? kCmdReadFoundSensor : kCmdReadFoundRelay,
                           static_cast<uint16_t>(n), 0);
        }
    }
    // With no address left the operation logs out; step 9 is the shared exit for the end of the
    // list, a cancel and a failed device.
    image.operationStep = 9;
    return Plain(Kind::kLogout);
}

std::optional<OperationRequest> ControllersPollEngine::StepReadFoundDevices(
    ControllerImage& image) {
    const bool sensors = image.operationParam != 0;
    const OperationRequest command = Command(sensors ? kCmdReadFoundSensor : kCmdReadFoundRelay,
                                             static_cast<uint16_t>(image.foundIndex), 0);
    const OperationRequest scratch =
        Plain(sensors ? Kind::kScratchSensorRead : Kind::kScratchRelayRead);
    switch (image.operationStep) {
        case 0:
            image.foundIndex = 0;
            image.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            if (TakeRetry(image)) {
                return Plain(Kind::kLogin);
            }
            return ChooseNextFoundDevice(image);
        case 2:
            return RepeatOrMoveOn(image, command, 3, Plain(Kind::kCommandStatus));
        case 3:  // after a status read
            // Looked at before the retry, so a cancel also wins over a device whose status read
            // has just finished. No abort command is sent, unlike in the search: the operation
            // stops asking and logs out, and the zero result makes it end as not successful.
            if (image.cancelRequested) {
                image.operationResult = 0;
                ReportCancelled(image);  // unless the controller's abort was reported already
                image.retryRequest = 0;
                image.operationStep = 9;
                return Plain(Kind::kLogout);
            }
            if (TakeRetry(image)) {
                return Plain(Kind::kCommandStatus);
            }
            // One device that cannot be read ends the whole operation, and the addresses after it
            // are not tried.
            image.operationStep = image.operationResult ? 4 : 9;
            return image.operationResult ? scratch : Plain(Kind::kLogout);
        case 4:
            if (TakeRetry(image)) {
                return scratch;
            }
            // The scratch read has just filled the record, and foundIndex still names its device;
            // ChooseNextFoundDevice moves the index, so it has to come after these events.
            if (sensors) {
                events_.OnFoundSensorRead(image.address, static_cast<uint8_t>(image.foundIndex),
                                          image.scratchSensor);
            } else {
                events_.OnFoundRelayRead(image.address, static_cast<uint8_t>(image.foundIndex),
                                         image.scratchRelay);
            }
            events_.OnOperationProgress(image.address, kOpReadFoundDevices,
                                        static_cast<int>(image.foundProgress));
            return ChooseNextFoundDevice(image);
        case 9:
            if (TakeRetry(image)) {
                return Plain(Kind::kLogout);
            }
            FinishOperation(image, image.operationResult != 0);
            return std::nullopt;
        default:
            image.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

// Turns a request into one call of the master, which does its own repeats on the line. The retries
// of the step functions come on top, for a controller that answered but is not done yet.
ModbusResult ControllersPollEngine::Exchange(ControllerImage& image,
                                             const OperationRequest& request) {
    const uint8_t unit = image.address;
    const bool format68 = image.data.recordFormat68 != 0;
    const OperationBlock block(image);
    PasswordBytes password;
    std::memcpy(password.data(), image.operationPassword.data(), kPasswordBytes);
    switch (request.kind) {
        case Kind::kLogin:
            return master_.WriteAccess(unit, true, password);
        case Kind::kLogout:
            // By the time of this logout the controller has accepted the new network password, so
            // the logout has to carry it rather than the one used for the login.
            if (image.pendingOperation == kOpSetNetworkPassword) {
                std::memcpy(password.data(), block.Bytes(), kPasswordBytes);  // the new one
            }
            return master_.WriteAccess(unit, false, password);
        case Kind::kMeasurementControl:
            return master_.WriteMeasurementControl(unit, image.operationParam != 0);
        case Kind::kClockWrite:
            return master_.WriteClock(unit, static_cast<uint32_t>(block.Time()));
        case Kind::kNetworkPasswordWrite: {
            PasswordBytes newPassword;
            std::memcpy(newPassword.data(), block.Bytes(), kPasswordBytes);
            return master_.WriteNetworkPassword(unit, newPassword);
        }
        case Kind::kSensorRecordWrite:
            return master_.WriteSensorRecord(unit, static_cast<int>(image.operationParam),
                                             block.Sensor(), format68);
        case Kind::kRelayRecordWrite:
            return master_.WriteRelayRecord(unit, static_cast<int>(image.operationParam),
                                            block.Relay());
        case Kind::kCommand:
            return master_.WriteCommand(unit, request.command, request.param1, request.param2);
        case Kind::kFoundBitmapRead:
            return master_.ReadFoundBitmap(unit, image.foundBitmap);
        case Kind::kScratchSensorRead:
            return master_.ReadScratchSensor(unit, image.scratchSensor, format68);
        case Kind::kScratchRelayRead:
            return master_.ReadScratchRelay(unit, image.scratchRelay);
        case Kind::kScratchSensorWrite:
            return master_.WriteScratchSensor(unit, block.Sensor(), format68);
        case Kind::kScratchRelayWrite:
            return master_.WriteScratchRelay(unit, block.Relay());
        // ExecuteOperationRequest reads the status itself, because it needs the decoded state and
        // not just a result. Should the kind arrive here, the error below makes the operation end
        // as failed.
        case Kind::kCommandStatus:
            break;
    }
    return kModbusIllegalFunction;
}

// Carries out one request and leaves the outcome in the image for the next step: retryRequest to
// send it again, operationResult for the verdict on a command, and pendingOperation cleared when
// the operation ends here.
void ControllersPollEngine::ExecuteOperationRequest(ControllerImage& image,
                                                    const OperationRequest& request) {
    const int op = static_cast<int>(image.pendingOperation);
    if (request.kind == Kind::kCommandStatus) {
        CommandStatus status;
        ModbusResult result = master_.ReadCommandStatus(image.address, status);
        if (result != kModbusSuccess) {
            ApplyOperationFailure(image, result);
        } else if (status.state == CommandStatus::kRunning) {
            // Nothing failed: the step function will ask for the status again, which is how a long
            // command is waited for without blocking the other controllers.
            image.retryRequest = 1;
        } else if (status.state == CommandStatus::kProgress) {
            image.retryRequest = 1;
            events_.OnOperationProgress(image.address, op, status.value);
        } else {
            image.retryRequest = 0;
            // State 2 with value 1 gives 1; state 2 with value 0, state 3 and anything above give
            // 0. The operation is not ended here, as the logout is still to come.
            image.operationResult = status.Succeeded() ? 1 : 0;
            if (status.IsAborted()) {
                ReportCancelled(image);
            }
        }
    } else {
        ModbusResult result = Exchange(image, request);
        const bool access = request.kind == Kind::kLogin || request.kind == Kind::kLogout;
        if (result == kModbusSuccess) {
            image.retryRequest = 0;
            if (access) {
                events_.OnPasswordAccepted(image.address);
            }
        } else if (access && result == kModbusIllegalDataValue) {
            // On a login or logout this answer means the password was refused, which ends the
            // operation with its own event and no completion. The same answer to another request
            // is an ordinary refusal and goes to ApplyOperationFailure.
            image.retryRequest = 0;
            image.pendingOperation = kOpNone;
            // Other threads check requests against the published state, so the cleared operation
            // is published first; otherwise a listener that tries again from the event would be
            // refused as still pending.
            Publish(image);
            events_.OnInvalidPassword(image.address);
        } else {
            ApplyOperationFailure(image, result);
        }
    }
    RaiseImage(image);
}

void ControllersPollEngine::ReportCancelled(ControllerImage& image) {
    // Reading found devices can come here twice, once when the controller reports its abort and
    // once when the step sees the cancel; the flag keeps it to one event. Call it while
    // pendingOperation is still set, since the event names it.
    if (image.cancelReported) {
        return;
    }
    image.cancelReported = 1;
    events_.OnOperationCancelled(image.address, static_cast<int>(image.pendingOperation));
}

void ControllersPollEngine::ApplyOperationFailure(ControllerImage& image, ModbusResult result) {
    if (result == kModbusInterrupted) {
        return;  // the station is closing; the controller said nothing
    }
    // The controller has taken the request but is still working, so the operation stays pending
    // and the same request is sent again.
    if (result == kModbusAcknowledge) {
        image.retryRequest = 1;
    } else if (result >= kModbusIllegalFunction && result <= kModbusDeviceBusy) {
        // The controller refused but did answer, so only the operation ends and the link stays up.
        // The range test relies on the numeric order of the exception codes and includes busy,
        // which is not retried here. The operation is saved first because the event needs it after
        // the field is cleared.
        const int op = static_cast<int>(image.pendingOperation);
        image.pendingOperation = kOpNone;
        image.retryRequest = 0;
        Publish(image);
        events_.OnOperationCompleted(image.address, op, false);
    } else {
        // What remains is an exchange without a usable answer, so the controller is treated as
        // lost. TakeOffline abandons the operation, and no completion is reported for it.
        TakeOffline(image);
        RaiseImage(image);
        events_.OnControllerLost(image.address);
    }
}

}  // namespace tavrin
