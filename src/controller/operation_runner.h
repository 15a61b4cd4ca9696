#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "controller/device_operation.h"
#include "controller/operation_mailbox.h"
#include "controller/operation_state.h"
#include "controller/password_bytes.h"
#include "modbus/modbus_master.h"
#include "model/controller_image.h"
#include "platform/clock.h"

namespace tavrin {

class ControllerModbusMaster;
class PollEvents;
struct FinishedOperation;

// Carries out the operations requested on controllers, one exchange at a time, on the poll
// thread. Requests from any thread meet it in the mailbox; it keeps where each controller's
// operation stands, runs the exchanges of its pattern (direct write, mailbox command, search,
// reading found devices), and puts what a finished operation changed into the image. The
// poll engine hands it the images and takes the controller offline when an exchange finds
// the link gone.
class OperationRunner {
public:
    // Takes a controller whose link an exchange found gone offline, and reports it lost.
    using LinkLost = std::function<void(ControllerImage&)>;

    OperationRunner(const Clock& clock, ControllerModbusMaster& master, PollEvents& events,
                    LinkLost linkLost)
        : clock_(clock), master_(master), events_(events), linkLost_(std::move(linkLost)) {}

    // Any thread: leaves an order when the controller accepts operations and has none pending
    // or waiting; fill(order, facts) sets its parameters.
    template <typename Fill>
    bool Accept(uint8_t address, DeviceOperation operation, const PasswordBytes& password,
                Fill&& fill) {
        return mailbox_.Post(address, operation, password, std::forward<Fill>(fill));
    }
    // Any thread: asks for `operation` to be cancelled when it is the one pending.
    bool Cancel(uint8_t address, DeviceOperation operation) {
        return mailbox_.Cancel(address, operation);
    }
    // Any thread: what requests for the controller are checked against now.
    ControllerFacts Facts(uint8_t address) const { return mailbox_.Facts(address); }

    // One state per controller, in the order of the images, nothing pending; requests are
    // refused until the controllers' facts are published.
    void Reset(const std::vector<uint8_t>& addresses);
    // The next choice starts from the first image.
    void RestartRotation() { cursor_ = -1; }
    // Takes the orders and cancels left since the last look into the states.
    void CollectMail(std::span<const ControllerImage> images);
    // Picks, rotating over the images, the next one whose pending operation yields a request;
    // the patterns end operations that have nothing more to ask. Null when none does.
    ControllerImage* ChooseRequest(std::span<ControllerImage> images, OperationRequest& request);
    // Runs one request of the operation pending on the image, then raises OnControllerImage.
    void Execute(ControllerImage& image, const OperationRequest& request);
    // The link is gone: the operation dies with it, without a completion.
    void Abandon(uint8_t address);
    // Makes what requests are checked against match the image: before every event after
    // which a handler may request, and after every step.
    void Publish(const ControllerImage& image);
    void PublishAll(std::span<const ControllerImage> images);
    // The operation state of a controller (null when none has the address).
    const OperationState* StateOf(uint8_t address) const;

private:
    struct Entry {
        uint8_t address = 0;
        OperationState state;
    };

    OperationState& State(uint8_t address);
    void TakeOrder(const ControllerImage& image, OperationState& op, const OperationOrder& order);
    ControllerFacts FactsOf(const ControllerImage& image) const;
    void RaiseImage(const ControllerImage& image);

    std::optional<OperationRequest> NextRequest(ControllerImage& image, OperationState& op);
    std::optional<OperationRequest> StepDirectWrite(ControllerImage& image, OperationState& op);
    std::optional<OperationRequest> StepMailboxCommand(ControllerImage& image, OperationState& op);
    std::optional<OperationRequest> StepSearch(ControllerImage& image, OperationState& op);
    std::optional<OperationRequest> StepReadFoundDevices(ControllerImage& image,
                                                         OperationState& op);
    static std::optional<OperationRequest> ChooseNextFoundDevice(OperationState& op);
    ModbusResult Exchange(const ControllerImage& image, OperationState& op,
                          const OperationRequest& request);
    void ReportCancelled(const ControllerImage& image, OperationState& op);
    void ApplyFailure(ControllerImage& image, OperationState& op, ModbusResult result);

    // What a finished operation changes in the image, and the events that announce it.
    void Finish(ControllerImage& image, OperationState& op, bool success);
    void ApplyDirectWrite(ControllerImage& image, const FinishedOperation& done);
    void ApplyMailboxCommand(ControllerImage& image, const FinishedOperation& done);

    const Clock& clock_;
    ControllerModbusMaster& master_;
    PollEvents& events_;
    LinkLost linkLost_;
    OperationMailbox mailbox_;
    std::vector<Entry> states_;  // in the order of the images
    int cursor_ = -1;            // the image whose operation made the last request
};

}  // namespace tavrin
