#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "controller/bus_search.h"
#include "controller/controller_modbus_master.h"
#include "controller/device_operation.h"
#include "controller/journal_mirror.h"
#include "controller/journal_reading.h"
#include "controller/operation_mailbox.h"
#include "controller/operation_runner.h"
#include "controller/poll_events.h"
#include "controller/read_planner.h"
#include "controller/read_scheduler.h"
#include "controller/read_step.h"
#include "model/controller_image.h"
#include "platform/auto_reset_event.h"

namespace tavrin {

class PollEventsFanOut;

inline constexpr uint32_t kPollStepPacingMs = 300;

// How a poll engine is set up beyond its clock and listener.
struct PollEngineOptions {
    // Makes the line StartPolling polls on; none: the settings' serial port or TCP endpoints.
    std::function<std::unique_ptr<IModbusConnector>(const ConnectionSettings&)> line;
    // Without a poll thread the caller runs PollStep itself (tests on a fake clock).
    bool pollThread = true;
    // The least time from a step's last request to the next step (a local simulator needs
    // less than a real line).
    uint32_t stepPacingMs = kPollStepPacingMs;
    // Hears every event after the listener (measuring harnesses).
    PollEvents* observer = nullptr;
};

// Keeps one ControllerImage per configured controller current. One poll thread identifies,
// loads and refreshes every controller, reads their journals and carries out requested
// operations (operations before reads); a second thread can search a line for controllers.
// Every change is reported to the PollEvents listener, with no lock held.
class ControllersPollEngine {
public:
    ControllersPollEngine(Clock& clock, PollEvents& events,
                          std::filesystem::path stationDirectory = {},
                          PollEngineOptions options = {});
    ~ControllersPollEngine();
    ControllersPollEngine(const ControllersPollEngine&) = delete;
    ControllersPollEngine& operator=(const ControllersPollEngine&) = delete;

    bool StartPolling(const ConnectionSettings& settings);
    void StopPolling();
    bool StartBusSearchSerial(int port, int rate, int parity, int stopBits);
    bool StartBusSearchTcp(uint32_t ip, uint16_t port);
    void StopBusSearch();
    void GetFoundControllers(std::vector<uint8_t>& found);
    // The address the search is asking (any thread); 0 before the first.
    uint8_t SearchAddress() const { return busSearch_.Address(); }
    static constexpr uint8_t kLastSearchAddress = BusSearch::kLastAddress;

    // Operation requests (any thread). Each refuses (false) when no image has the address,
    // the controller is not link-up and ready, an operation is already pending on it, or the
    // request names no device (a slot outside 0..63, a relay index outside 0..246, a found
    // bitmap without an address above 0). An accepted request ends with exactly one
    // OnOperationCompleted, unless the password is refused or the link is lost.
    // Numbers are sensor and relay numbers as shown; the password is sent as given.
    // A request never waits for the line: it is checked against what the poll thread last
    // published of the controller and left in the mailbox, which the poll thread empties
    // before its next operation request.
    bool RequestToggleMeasurement(uint8_t address, const PasswordBytes& password);
    bool RequestSetClock(uint8_t address, int64_t seconds, const PasswordBytes& password);
    bool RequestSetNetworkPassword(uint8_t address, const uint8_t* bytes, size_t length,
                                   const PasswordBytes& password);
    bool RequestWriteSensorRecord(uint8_t address, int slot, const SensorRecord& record,
                                  const PasswordBytes& password);
    bool RequestWriteRelayRecord(uint8_t address, int index, const RelayRecord& record,
                                 const PasswordBytes& password);
    bool RequestToggleSensorPassive(uint8_t address, int slot, const PasswordBytes& password);
    bool RequestChangeSensorAddress(uint8_t address, int slot, int newNumber,
                                    const PasswordBytes& password);
    bool RequestRemoveSensor(uint8_t address, int slot, const PasswordBytes& password);
    bool RequestChangeRelayAddress(uint8_t address, int index, int newNumber,
                                   const PasswordBytes& password);
    bool RequestRemoveRelay(uint8_t address, int index, const PasswordBytes& password);
    bool RequestClearLists(uint8_t address, bool sensors, bool relays, bool passiveSensors,
                           bool links, const PasswordBytes& password);
    bool RequestResetRelays(uint8_t address, const PasswordBytes& password);
    bool RequestNewNetwork(uint8_t address, bool keepLinks, const PasswordBytes& password);
    bool RequestSearchDevices(uint8_t address, bool sensors, const PasswordBytes& password);
    bool RequestReadFoundDevices(uint8_t address, bool sensors,
                                 const std::array<uint8_t, kFoundBitmapSize>& bitmap,
                                 const PasswordBytes& password);
    bool RequestReassignFoundDevice(uint8_t address, uint8_t busAddress, uint8_t newNumber,
                                    const PasswordBytes& password);
    bool RequestInsertSensor(uint8_t address, int slotNumber, const SensorRecord& record,
                             const PasswordBytes& password);
    bool RequestInsertRelay(uint8_t address, int relayNumber, const RelayRecord& record,
                            const PasswordBytes& password);
    bool RequestClearJournals(uint8_t address, bool events, bool thresholds, bool measurements,
                              const PasswordBytes& password);
    bool RequestCalibrateSensor(uint8_t address, int slot, uint16_t value,
                                const PasswordBytes& password);
    bool CancelSearchDevices(uint8_t address);
    bool CancelReadFoundDevices(uint8_t address);
    // The operation pending on a controller as requests see it (any thread): from its
    // acceptance until the poll thread has ended it; kOpNone for an unknown address.
    uint32_t PendingOperation(uint8_t address) const {
        return operations_.Facts(address).pendingOperation;
    }

    bool IsPolling() const { return polling_; }
    bool IsSearching() const { return busSearch_.IsSearching(); }

    // One step of the poll thread: operations first, then reads, paced by the step pacing.
    // Gives the milliseconds until the next step is due (kPollWaitMs when there was nothing
    // to do). Called by the poll thread, or by the caller where it runs none.
    uint32_t PollStep();
    // The poll thread's image of a controller (null when none has the address): only for
    // the thread that runs the steps.
    const ControllerImage* PolledImage(uint8_t address) const;
    // The poll thread's state of the operation on a controller (null when none has the
    // address): only for the thread that runs the steps.
    const OperationState* PolledOperation(uint8_t address) const {
        return operations_.StateOf(address);
    }
    uint8_t GetRequestsPerTick() const { return RequestsPerTick; }
    uint32_t GetStepPacingMs() const { return stepPacingMs; }

    static uint8_t RequestsPerTickFor(const ConnectionSettings& settings);
    // Loading position of a step as a percentage of the whole initial load; -1 when the step
    // has no position.
    static int LoadingPercent(const ReadStep& step, uint32_t sensorCount) {
        return ReadPlanner::LoadingPercent(step, sensorCount);
    }

    static constexpr uint32_t kStepPacingMs = kPollStepPacingMs;
    static constexpr uint32_t kPollWaitMs = 50;
    static constexpr uint32_t kRefreshPeriodMs = ReadPlanner::kRefreshPeriodMs;
    static constexpr uint32_t kReprobeDelayMs = 5000;
    // A controller that answers, but late, is declared lost as a silent one is. On a serial
    // line an answer is timely when its exchange held the line no longer than the least an
    // unanswered serial attempt costs (ten passes and the pause, 1 s): a controller answers in
    // tens of milliseconds, a slow line or a gateway in a few hundred. Over TCP half the
    // receive time-out (2.5 s) is timely, so a station reaching its plant over a cellular
    // link, a second or two each way, keeps it. From a controller's last
    // timely answer on, the line time its exchanges hold is added up; once that reaches what
    // one exchange with a silent controller holds before it is declared lost (five attempts,
    // or one TCP receive time-out), it is declared lost. A probe is sent once: answered late,
    // it counts as unanswered, so a slow controller's probes hold the line no longer than a
    // silent one's and bring no load after them.
    static constexpr uint32_t kTimelyAnswerMs = 1000;
    static constexpr uint32_t kTimelyTcpAnswerMs = 2500;
    static constexpr uint32_t kLateAnswersBudgetMs = 5000;

private:
    bool SetUpTransport(const ConnectionSettings& settings);
    // Empties the list and makes one image per connection, raising OnControllerImage.
    void BuildImages(const std::vector<ControllerConnection>& connections);

    // Runs one read step and raises what it found, then OnControllerImage and the step's
    // cycle or journal event.
    void ExecuteReadStep(ControllerImage& image, const ReadStep& step);
    void TakeOffline(ControllerImage& image);
    // Applies the failure rule of a read step; true when the image went offline.
    bool ApplyReadFailure(ControllerImage& image, ModbusResult result);
    // Takes the image offline and reports it lost, or not answering when it never was ready.
    void DeclareUnreachable(ControllerImage& image);
    // Accounts for an exchange with a link-up controller that started at `start` and held the
    // line until now; declares the controller lost once its late answers spent their budget.
    void AccountAnswerTime(ControllerImage& image, uint32_t start);
    // kTimelyAnswerMs, or kTimelyTcpAnswerMs over TCP.
    uint32_t timelyAnswerMs_ = kTimelyAnswerMs;
    ControllerImage* FindImage(uint8_t address);
    void RaiseImage(const ControllerImage& image);

    Clock& clock_;
    ControllerModbusMaster master_;
    std::unique_ptr<PollEventsFanOut> fanOut_;
    PollEvents& events_;  // the listener, or the fan-out to it and the observer
    PollEngineOptions options_;
    // The images, the cursors and the line belong to the poll thread while it runs (before
    // and after, to the thread that starts and stops it); other threads reach them only
    // through the mailbox.
    std::vector<ControllerImage> images;
    uint8_t RequestsPerTick = 1;
    uint32_t lastRequestTick = 0;
    uint32_t stepPacingMs = kStepPacingMs;
    OperationRunner operations_;  // with the mailbox requests leave their orders in
    JournalMirror journals_;
    ReadPlanner planner_;
    BusSearch busSearch_;  // uses the line while polling does not

    void PollThread();
    // The step itself, once its pacing allows it.
    uint32_t RunStep();
    // Milliseconds until the pacing allows the next step; 0 when it does now.
    uint32_t WaitForPace() const;
    void RunRead(const ReadChoice& choice);

    void ExecuteProbe(ControllerImage& image);
    void ExecuteStatus(ControllerImage& image);
    void ExecuteSensorStatus(ControllerImage& image, const ReadStep& step);
    void ExecuteRelayStatus(ControllerImage& image, const ReadStep& step);
    ModbusResult ExecuteSimpleRead(ControllerImage& image, const ReadStep& step);

    template <typename SetParameters>
    bool AcceptOperation(uint8_t address, DeviceOperation operation, const PasswordBytes& password,
                         SetParameters&& setParameters);

    void ExecuteJournalPointers(ControllerImage& image);
    void ExecuteJournalBatch(ControllerImage& image, JournalKind kind, const ReadStep& step);

    std::thread pollThread_;
    AutoResetEvent pollStop_;
    std::atomic<bool> stopRequested_{false};  // ends a step between exchanges
    bool answeredBusy_ = false;               // the read step running was answered 5 or 6
    std::atomic<bool> polling_{false};
};

}  // namespace tavrin
