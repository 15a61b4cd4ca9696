// Carrying out device operations on the poll thread: the step functions of the four
// patterns (direct write, mailbox command, search, reading found devices), the exchanges and
// what a finished operation changes in the image.
#include "controller/operation_runner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "controller/controller_modbus_master.h"
#include "controller/operation_block.h"
#include "controller/poll_events.h"

namespace tavrin {
namespace {

using Kind = OperationRequestKind;

OperationRequest Plain(Kind kind) {
    return OperationRequest{kind};
}
OperationRequest Command(uint16_t code, uint16_t p1, uint16_t p2) {
    return OperationRequest{Kind::kCommand, code, p1, p2};
}

// A step repeats the request it made last while retryRequest is set (and clears it);
// otherwise it moves on.
bool TakeRetry(OperationState& op) {
    if (!op.retryRequest) {
        return false;
    }
    op.retryRequest = 0;
    return true;
}

// The request of a step: the last one again while a retry is asked for, otherwise `next`
// as step `nextStep`.
OperationRequest RepeatOrMoveOn(OperationState& op, const OperationRequest& last, uint32_t nextStep,
                                const OperationRequest& next) {
    // A repeat leaves operationStep alone, so after the repeated exchange the same case decides
    // again.
    if (TakeRetry(op)) {
        return last;
    }
    op.operationStep = nextStep;
    return next;
}

// NextRequest lets five codes through to here, so the default case stands for kOpWriteRelayRecord.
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

// A code listed here also needs its own case in StepMailboxCommand, whose default sends the
// calibration command. A code missing here and from NextRequest's other tests is dropped.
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

// Drops running operations and uncollected mail together. states_ has to keep the order of the
// images, because ChooseRequest uses one position for both.
void OperationRunner::Reset(const std::vector<uint8_t>& addresses) {
    mailbox_.Reset(addresses);
    states_.clear();
    for (uint8_t address : addresses) {
        states_.push_back({address, {}});
    }
    // -1 means no image has had a turn yet, so the next choice begins at position 0.
    cursor_ = -1;
}

OperationState& OperationRunner::State(uint8_t address) {
    for (Entry& entry : states_) {
        if (entry.address == address) {
            return entry.state;
        }
    }
    // Images and states are made from the same addresses.
    std::abort();
}

const OperationState* OperationRunner::StateOf(uint8_t address) const {
    for (const Entry& entry : states_) {
        if (entry.address == address) {
            return &entry.state;
        }
    }
    return nullptr;
}

// The orders and cancels left since the last look go into the states.
void OperationRunner::CollectMail(std::span<const ControllerImage> images) {
    // A flag read without the lock, so a poll round with no mail doesn't touch the mutex.
    if (!mailbox_.HasMail()) {
        return;
    }
    // This runs while Collect holds the mailbox mutex, which isn't recursive: calling Publish or
    // Facts from here would deadlock, so the new facts go back as the return value. The images
    // must include one for each address given to Reset, since the result of the search is used as
    // found.
    mailbox_.Collect([&](uint8_t address, const OperationOrder* order, uint32_t cancel) {
        const ControllerImage* image = nullptr;
        for (const ControllerImage& candidate : images) {
            if (candidate.address == address) {
                image = &candidate;
                break;
            }
        }
        OperationState& op = State(address);
        if (order != nullptr) {
            TakeOrder(*image, op, *order);
        }
        // The order goes first because TakeOrder clears cancelRequested. When a request is posted
        // and cancelled between two looks, the order sets pendingOperation, the cancel then
        // matches it, and the operation starts already marked for cancelling. The other way round
        // the cancel would be lost.
        if (cancel != kOpNone && op.pendingOperation == cancel) {
            op.cancelRequested = 1;
        }
        return FactsOf(*image);
    });
}

// A link lost since the request was accepted takes its operation along, without a completion.
void OperationRunner::TakeOrder(const ControllerImage& image, OperationState& op,
                                const OperationOrder& order) {
    // The dropped order is still removed from its box by Collect, which then stores the facts
    // returned by CollectMail. The controller therefore no longer shows the dropped operation as
    // pending.
    if (!image.linkUp || !image.imageReady || op.pendingOperation != kOpNone) {
        return;
    }
    op.operationParam = order.param;
    op.operationBlock = order.block;
    op.cancelRequested = 0;
    op.operationStep = 0;
    op.retryRequest = 0;
    op.cancelReported = 0;
    op.operationResult = 0;  // nothing of an earlier operation passes for this one's result
    // Kept for the whole operation, because both the login and the logout send it.
    std::memcpy(op.operationPassword.data(), order.password.data(), kPasswordBytes);
    // This is what makes ChooseRequest consider the state; with kOpNone it is skipped whatever the
    // other fields hold.
    op.pendingOperation = order.operation;
}

// Both the link and the image must be ready before requests are accepted. A controller without a
// state counts as having nothing pending.
ControllerFacts OperationRunner::FactsOf(const ControllerImage& image) const {
    const OperationState* op = StateOf(image.address);
    return {image.linkUp != 0 && image.imageReady != 0, image.data.measurementRunning != 0,
            op != nullptr ? op->pendingOperation : kOpNone};
}

void OperationRunner::Publish(const ControllerImage& image) {
    mailbox_.Publish(image.address, FactsOf(image));
}

void OperationRunner::PublishAll(std::span<const ControllerImage> images) {
    for (const ControllerImage& image : images) {
        Publish(image);
    }
}

void OperationRunner::RaiseImage(const ControllerImage& image) {
    // Published first, so that a handler making a request from within the event is checked against
    // the facts of this image and not those of the step before.
    Publish(image);
    RaiseControllerImage(events_, image);
}

// The retry and cancel flags may keep old values here, since TakeOrder resets them before the next
// operation. The mailbox goes on showing the old facts until Publish is called for this
// controller.
void OperationRunner::Abandon(uint8_t address) {
    OperationState& op = State(address);
    op.pendingOperation = kOpNone;
    op.operationStep = 0;
    op.foundBitmap.fill(0);
}

ControllerImage* OperationRunner::ChooseRequest(std::span<ControllerImage> images,
                                                OperationRequest& request) {
    const int count = static_cast<int>(images.size());
    for (int n = 1; n <= count; ++n) {
        // Starts just after the image served last and ends with that one. With three images and
        // cursor_ 1 the order is 2, 0, 1; with cursor_ -1 it is 0, 1, 2. A long operation on one
        // controller thus can't hold back the others.
        int position = cursor_ < 0 ? n - 1 : (cursor_ + n) % count;
        ControllerImage& image = images[position];
        OperationState& op = states_[position].state;
        if (!image.linkUp || !image.imageReady || op.pendingOperation == kOpNone) {
            continue;
        }
        // An operation may end inside NextRequest and yield nothing. The loop then tries the next
        // image, and cursor_ stays put because no request was made.
        if (std::optional<OperationRequest> next = NextRequest(image, op)) {
            cursor_ = position;
            request = *next;
            return &image;
        }
    }
    return nullptr;
}

// Advances operationStep as it builds the request, so each returned request must go through
// Execute before the next call. Two calls in a row would skip an exchange: the first returns the
// login, the second already moves on to what follows it.
std::optional<OperationRequest> OperationRunner::NextRequest(ControllerImage& image,
                                                             OperationState& op) {
    const uint32_t code = op.pendingOperation;
    std::optional<OperationRequest> request;
    if (code == kOpToggleMeasurement || code == kOpSetClock || code == kOpSetNetworkPassword ||
        code == kOpWriteSensorRecord || code == kOpWriteRelayRecord) {
        request = StepDirectWrite(image, op);
    } else if (UsesMailbox(code)) {
        request = StepMailboxCommand(image, op);
    } else if (code == kOpSearchDevices) {
        request = StepSearch(image, op);
    } else if (code == kOpReadFoundDevices) {
        request = StepReadFoundDevices(image, op);
    } else {
        op.pendingOperation = kOpNone;  // not an operation: dropped without a word
    }
    return request;
}

// In the step functions operationStep tells which exchange was made last, and the case decides
// what follows from its outcome. Here step 1 is after the login, 2 after the write and 3 after the
// logout. If the controller acknowledges the write without finishing it, Execute sets
// retryRequest, case 2 returns the write again and the step stays 2; after a success it becomes 3
// with the logout.
std::optional<OperationRequest> OperationRunner::StepDirectWrite(ControllerImage& image,
                                                                 OperationState& op) {
    const OperationRequest write = Plain(DirectWriteKind(op.pendingOperation));
    switch (op.operationStep) {
        case 0:
            op.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            return RepeatOrMoveOn(op, Plain(Kind::kLogin), 2, write);
        case 2:
            return RepeatOrMoveOn(op, write, 3, Plain(Kind::kLogout));
        case 3:
            if (TakeRetry(op)) {
                return Plain(Kind::kLogout);
            }
            // Success is certain here: a refused exchange clears pendingOperation, and
            // ChooseRequest then no longer comes to this state.
            Finish(image, op, true);
            return std::nullopt;
        default:
            op.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

std::optional<OperationRequest> OperationRunner::StepMailboxCommand(ControllerImage& image,
                                                                    OperationState& op) {
    // The command is built anew on each call from the parameter and block that TakeOrder stored.
    // No step changes them, so a retry sends the same values.
    const OperationBlock block(op);
    const uint32_t code = op.pendingOperation;
    OperationRequest command;
    switch (code) {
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
            command = Command(kCmdClearLists, 0, static_cast<uint16_t>(op.operationParam));
            break;
        case kOpResetRelays:
            command = Command(kCmdResetRelays, 0, 0);
            break;
        case kOpNewNetwork:
            // Links are kept only when the model is kModel8 and the parameter is nonzero; any
            // other combination sends the plain command.
            command =
                Command(image.modelKind == kModel8 && op.operationParam ? kCmdNewNetworkKeepLinks
                                                                        : kCmdNewNetwork,
                        0, 0);
            break;
        case kOpReassignFoundDevice:
            command = Command(kCmdReaddressFoundDevice, block.First(), block.Second());
            break;
        case kOpInsertSensor:
            command = Command(kCmdInsertSensor, SensorNumber(op.operationParam), 0);
            break;
        case kOpInsertRelay:
            // The parameter counts from 0 and the command from 1, so parameter 0 is sent as 1.
            command = Command(kCmdInsertRelay, static_cast<uint16_t>(op.operationParam + 1), 0);
            break;
        case kOpClearJournals:
            command = Command(kCmdClearJournals, 0, static_cast<uint16_t>(op.operationParam));
            break;
        default:
            command = Command(kCmdCalibrateSensor, block.First(), block.Second());
            break;
    }
    // An insert first writes the new record to the scratch area, and the command then takes its
    // number. For other codes `scratch` is built but not sent, because step 2 is entered only when
    // scratchFirst is true.
    const bool scratchFirst = code == kOpInsertSensor || code == kOpInsertRelay;
    const OperationRequest scratch =
        Plain(code == kOpInsertSensor ? Kind::kScratchSensorWrite : Kind::kScratchRelayWrite);
    switch (op.operationStep) {
        case 0:
            op.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            if (TakeRetry(op)) {
                return Plain(Kind::kLogin);
            }
            // Without a scratch write, step 2 is passed over and the command goes out straight
            // after the login.
            op.operationStep = scratchFirst ? 2 : 3;
            return scratchFirst ? scratch : command;
        case 2:
            return RepeatOrMoveOn(op, scratch, 3, command);
        case 3:
            return RepeatOrMoveOn(op, command, 4, Plain(Kind::kCommandStatus));
        case 4:
            // Execute sets retryRequest while the command is running or reporting progress, so
            // this step polls until a final status has filled operationResult.
            if (TakeRetry(op)) {
                return Plain(Kind::kCommandStatus);
            }  // still running
            op.operationStep = 5;
            return Plain(Kind::kLogout);
        case 5:
            if (TakeRetry(op)) {
                return Plain(Kind::kLogout);
            }
            // Still the result of the command: a successful logout doesn't touch operationResult.
            // A failed command therefore logs out too before it is finished as failed.
            Finish(image, op, op.operationResult != 0);
            return std::nullopt;
        default:
            op.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

std::optional<OperationRequest> OperationRunner::StepSearch(ControllerImage& image,
                                                            OperationState& op) {
    const OperationRequest search =
        Command(op.operationParam ? kCmdSearchSensors : kCmdSearchRelays, 0, 0);
    const OperationRequest abort = Command(kCmdAbortSearch, 0, 0);
    switch (op.operationStep) {
        case 0:
            // Bits of an earlier search must not show up in this one's result.
            op.foundBitmap.fill(0);
            op.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            return RepeatOrMoveOn(op, Plain(Kind::kLogin), 2, search);
        case 2:
            return RepeatOrMoveOn(op, search, 3, Plain(Kind::kCommandStatus));
        case 3:  // after a status read
            // Unlike in the other patterns, a retry here is also the point where a cancel takes
            // effect. If the search has already ended, the cancel is passed over and the result is
            // used as usual.
            if (op.retryRequest) {
                op.retryRequest = 0;
                if (op.cancelRequested) {
                    // Step 4 leads back to the status read, which tells how the abort went.
                    // cancelRequested stays set, so as long as the status still says running,
                    // another abort goes out before the next read.
                    op.operationStep = 4;
                    return abort;
                }
                return Plain(Kind::kCommandStatus);
            }
            // Only a successful search has a bitmap worth reading; a failed or aborted one goes
            // straight to the logout.
            op.operationStep = op.operationResult ? 5 : 6;
            return Plain(op.operationResult ? Kind::kFoundBitmapRead : Kind::kLogout);
        case 4:  // after the abort command
            return RepeatOrMoveOn(op, abort, 3, Plain(Kind::kCommandStatus));
        case 5:
            return RepeatOrMoveOn(op, Plain(Kind::kFoundBitmapRead), 6, Plain(Kind::kLogout));
        case 6:
            if (TakeRetry(op)) {
                return Plain(Kind::kLogout);
            }
            // The bitmap was read in step 5 and is handed out only now, after the logout. Without
            // success there is no such event, just the finish with false.
            if (op.operationResult) {
                events_.OnDevicesSearched(image.address, op.operationParam != 0, op.foundBitmap);
            }
            Finish(image, op, op.operationResult != 0);
            return std::nullopt;
        default:
            op.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

std::optional<OperationRequest> OperationRunner::ChooseNextFoundDevice(OperationState& op) {
    // The devices to read come from the order's block, not from foundBitmap. The lowest bit of a
    // byte comes first: device 10 is bit 2 of byte 1. The 256 bits take up the block's first 32
    // bytes.
    const uint8_t* bitmap = op.operationBlock.data();
    const auto isSet = [&](uint32_t n) { return (bitmap[n / 8] >> (n % 8)) & 1u; };
    uint32_t total = 0;
    uint32_t upToCurrent = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        total += isSet(n);
        upToCurrent += n <= op.foundIndex ? isSet(n) : 0;
    }
    // The share of listed devices up to the current one, cut to a whole percent and worked out
    // before foundIndex moves on. With devices 3, 10 and 20 listed it is 0 when 3 is chosen, 33
    // when 10 is chosen and 66 when 20 is chosen. An empty list gives 0 and avoids dividing by
    // zero.
    op.foundProgress =
        total == 0 ? 0 : static_cast<uint32_t>(static_cast<double>(upToCurrent) / total * 100);
    // Looking only above the current index makes the devices come in rising order and the
    // operation end: after 255 the loop has nothing left and the logout follows.
    for (uint32_t n = op.foundIndex + 1; n < 256; ++n) {
        if (isSet(n)) {
            op.foundIndex = n;
            op.operationStep = 2;
            return Command(op.operationParam ? kCmdReadFoundSensor : kCmdReadFoundRelay,
                           static_cast<uint16_t>(n), 0);
        }
    }
    // Step 9 is after the logout, shared by a finished list, a failed read and a cancel.
    op.operationStep = 9;
    return Plain(Kind::kLogout);
}

std::optional<OperationRequest> OperationRunner::StepReadFoundDevices(ControllerImage& image,
                                                                      OperationState& op) {
    const bool sensors = op.operationParam != 0;
    // Built from foundIndex, which ChooseNextFoundDevice has already set, so a retry in step 2
    // asks for the same device again.
    const OperationRequest command = Command(sensors ? kCmdReadFoundSensor : kCmdReadFoundRelay,
                                             static_cast<uint16_t>(op.foundIndex), 0);
    const OperationRequest scratch =
        Plain(sensors ? Kind::kScratchSensorRead : Kind::kScratchRelayRead);
    switch (op.operationStep) {
        case 0:
            op.foundIndex = 0;
            op.operationStep = 1;
            return Plain(Kind::kLogin);
        case 1:
            if (TakeRetry(op)) {
                return Plain(Kind::kLogin);
            }
            // No step is set here, because the call sets it itself: 2 with a device to read, 9
            // with none left.
            return ChooseNextFoundDevice(op);
        case 2:
            return RepeatOrMoveOn(op, command, 3, Plain(Kind::kCommandStatus));
        case 3:  // after a status read
            // Tested before the retry, so a cancel ends the operation after the next status read
            // even if the device is still being read. Clearing the result makes Finish report no
            // success. A cancel that arrives during the scratch read waits until the next device's
            // status, so the record just read is still delivered.
            if (op.cancelRequested) {
                op.operationResult = 0;
                ReportCancelled(image, op);  // unless the controller's abort was reported already
                op.retryRequest = 0;
                op.operationStep = 9;
                return Plain(Kind::kLogout);
            }
            if (TakeRetry(op)) {
                return Plain(Kind::kCommandStatus);
            }
            // One device that can't be read ends the whole operation; the devices after it are not
            // tried.
            op.operationStep = op.operationResult ? 4 : 9;
            return op.operationResult ? scratch : Plain(Kind::kLogout);
        case 4:
            if (TakeRetry(op)) {
                return scratch;
            }
            // Delivered before the next device is chosen, because its scratch read overwrites the
            // same record in the state.
            if (sensors) {
                events_.OnFoundSensorRead(image.address, static_cast<uint8_t>(op.foundIndex),
                                          op.scratchSensor);
            } else {
                events_.OnFoundRelayRead(image.address, static_cast<uint8_t>(op.foundIndex),
                                         op.scratchRelay);
            }
            events_.OnOperationProgress(image.address, kOpReadFoundDevices,
                                        static_cast<int>(op.foundProgress));
            return ChooseNextFoundDevice(op);
        case 9:
            if (TakeRetry(op)) {
                return Plain(Kind::kLogout);
            }
            Finish(image, op, op.operationResult != 0);
            return std::nullopt;
        default:
            op.pendingOperation = kOpNone;
            return std::nullopt;
    }
}

ModbusResult OperationRunner::Exchange(const ControllerImage& image, OperationState& op,
                                       const OperationRequest& request) {
    const uint8_t unit = image.address;
    const bool format68 = image.data.recordFormat68 != 0;
    const OperationBlock block(op);
    PasswordBytes password;
    std::memcpy(password.data(), op.operationPassword.data(), kPasswordBytes);
    switch (request.kind) {
        case Kind::kLogin:
            return master_.WriteAccess(unit, true, password);
        case Kind::kLogout:
            // The logout comes only after the password write has succeeded, so the controller is
            // addressed with the new password from the block, while the login used the one from
            // the order.
            if (op.pendingOperation == kOpSetNetworkPassword) {
                std::memcpy(password.data(), block.Bytes(), kPasswordBytes);  // the new one
            }
            return master_.WriteAccess(unit, false, password);
        case Kind::kMeasurementControl:
            return master_.WriteMeasurementControl(unit, op.operationParam != 0);
        case Kind::kClockWrite:
            return master_.WriteClock(unit, static_cast<uint32_t>(block.Time()));
        case Kind::kNetworkPasswordWrite: {
            PasswordBytes newPassword;
            std::memcpy(newPassword.data(), block.Bytes(), kPasswordBytes);
            return master_.WriteNetworkPassword(unit, newPassword);
        }
        case Kind::kSensorRecordWrite:
            return master_.WriteSensorRecord(unit, static_cast<int>(op.operationParam),
                                             block.Sensor(), format68);
        case Kind::kRelayRecordWrite:
            return master_.WriteRelayRecord(unit, static_cast<int>(op.operationParam),
                                            block.Relay());
        case Kind::kCommand:
            return master_.WriteCommand(unit, request.command, request.param1, request.param2);
        case Kind::kFoundBitmapRead:
            return master_.ReadFoundBitmap(unit, op.foundBitmap);
        case Kind::kScratchSensorRead:
            return master_.ReadScratchSensor(unit, op.scratchSensor, format68);
        case Kind::kScratchRelayRead:
            return master_.ReadScratchRelay(unit, op.scratchRelay);
        case Kind::kScratchSensorWrite:
            return master_.WriteScratchSensor(unit, block.Sensor(), format68);
        case Kind::kScratchRelayWrite:
            return master_.WriteScratchRelay(unit, block.Relay());
        case Kind::kCommandStatus:
            break;
    }
    // kCommandStatus ends up here, since Execute reads the status itself and doesn't pass it on.
    // The value makes ApplyFailure end the operation as refused if it is passed all the same.
    return kModbusIllegalFunction;
}

// Leaves the outcome in the state for the next step to read: retryRequest to ask again,
// operationResult for a finished command, or a cleared pendingOperation when the operation is
// over.
void OperationRunner::Execute(ControllerImage& image, const OperationRequest& request) {
    OperationState& op = State(image.address);
    const int code = static_cast<int>(op.pendingOperation);
    if (request.kind == Kind::kCommandStatus) {
        CommandStatus status;
        ModbusResult result = master_.ReadCommandStatus(image.address, status);
        if (result != kModbusSuccess) {
            ApplyFailure(image, op, result);
        } else if (status.state == CommandStatus::kRunning) {
            op.retryRequest = 1;
        } else if (status.state == CommandStatus::kProgress) {
            op.retryRequest = 1;
            events_.OnOperationProgress(image.address, code, status.value);
        } else {
            op.retryRequest = 0;
            op.operationResult = status.Succeeded() ? 1 : 0;
            // Reported while pendingOperation is still set, because the event names the operation.
            // A later call from StepReadFoundDevices does nothing, since cancelReported is then
            // set.
            if (status.IsAborted()) {
                ReportCancelled(image, op);
            }
        }
    } else {
        ModbusResult result = Exchange(image, op, request);
        const bool access = request.kind == Kind::kLogin || request.kind == Kind::kLogout;
        if (result == kModbusSuccess) {
            op.retryRequest = 0;
            if (access) {
                events_.OnPasswordAccepted(image.address);
            }
        } else if (access && result == kModbusIllegalDataValue) {
            op.retryRequest = 0;
            op.pendingOperation = kOpNone;
            // The mailbox has to show nothing pending before the event, or a handler that tries
            // again with another password would be refused.
            Publish(image);
            events_.OnInvalidPassword(image.address);
        } else {
            ApplyFailure(image, op, result);
        }
    }
    // Raised after each exchange whatever its outcome, so listeners also see the image after a
    // failure.
    RaiseImage(image);
}

void OperationRunner::ReportCancelled(const ControllerImage& image, OperationState& op) {
    // Both the controller's own abort and a requested cancel can lead here; the flag keeps it to
    // one event per operation until TakeOrder clears it.
    if (op.cancelReported) {
        return;
    }
    op.cancelReported = 1;
    events_.OnOperationCancelled(image.address, static_cast<int>(op.pendingOperation));
}

void OperationRunner::ApplyFailure(ControllerImage& image, OperationState& op,
                                   ModbusResult result) {
    if (result == kModbusInterrupted) {
        return;  // the station is closing; the controller said nothing
    }
    // Must be tested before the range below: Modbus numbers its exceptions from 1, illegal
    // function, to 6, device busy, and acknowledge is 5. In the range it would end an operation
    // the controller is still working on.
    if (result == kModbusAcknowledge) {
        op.retryRequest = 1;
    } else if (result >= kModbusIllegalFunction && result <= kModbusDeviceBusy) {
        // Saved before pendingOperation is cleared, because the event has to name the operation.
        // Clearing and publishing come before the event so that its handler can request the next
        // one.
        const int code = static_cast<int>(op.pendingOperation);
        op.pendingOperation = kOpNone;
        op.retryRequest = 0;
        Publish(image);
        events_.OnOperationCompleted(image.address, code, false);
    } else {
        // Any other result is no answer from the controller to this request, so the link is
        // treated as gone. No completion is raised here, and the poll engine's callback takes
        // over.
        linkLost_(image);
    }
}

}  // namespace tavrin
