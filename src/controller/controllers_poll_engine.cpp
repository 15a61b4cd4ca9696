/*
 * Opens the line, makes one image per configured connection and then drives the exchanges in paced
 * steps, on its own thread or as the caller asks for them. A step first takes operation requests
 * from the runner and turns to the planner's reads only when no operation had anything to send.
 * Exchanges with link-up controllers are timed, and late answers add up until the controller is
 * declared unreachable. Polling and bus search share one Modbus master, so either start refuses
 * while the other is active. The images belong to the stepping thread, which is why stopping joins
 * it before clearing them.
 */
#include "controller/controllers_poll_engine.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "controller/poll_events_fan_out.h"

namespace tavrin {
namespace {

// A tick so close to the 32-bit wrap that "later than it" could never become true.
uint32_t ProbeTickAfter(uint32_t now, uint32_t delay) {
    // The sum may wrap past zero and is then returned as the small number it became; only a sum at
    // or above the guard is replaced by 0.
    uint32_t tick = now + delay;
    return tick >= kProbeTickWrapGuard ? 0 : tick;
}

}  // namespace

// Members are initialised in the header's declaration order, and several lean on it: events_ binds
// to the fan-out, so fanOut_ has to exist first, and stepPacingMs reads options_ because the
// parameter has been moved from by then.
ControllersPollEngine::ControllersPollEngine(Clock& clock, PollEvents& events,
                                             std::filesystem::path stationDirectory,
                                             PollEngineOptions options)
    : clock_(clock),
      master_(clock, std::move(stationDirectory)),
      fanOut_(options.observer != nullptr
                  ? std::make_unique<PollEventsFanOut>(events, *options.observer)
                  : nullptr),
      events_(fanOut_ ? *fanOut_ : events),
      options_(std::move(options)),
      stepPacingMs(options_.stepPacingMs),
      operations_(clock_, master_, events_,
                  [this](ControllerImage& image) {
                      // Going offline comes first, so the image raised next already shows the link
                      // down when the loss is reported.
                      TakeOffline(image);
                      RaiseImage(image);
                      events_.OnControllerLost(image.address);
                  }),
      journals_(clock_, master_, events_),
      planner_(clock_, events_, journals_, stepPacingMs),
      busSearch_(master_, events_) {}

// A std::thread that is still joinable must not be destroyed, so the poll thread is joined before
// the members go.
ControllersPollEngine::~ControllersPollEngine() {
    StopPolling();
    StopBusSearch();
}

// The line speed sets the pace in both modes: a TCP station keeps its configured rate.
uint8_t ControllersPollEngine::RequestsPerTickFor(const ConnectionSettings& settings) {
    // The result caps the requests of one step, not of a second: at 115200 a step sends up to
    // four, at 9600 one.
    switch (settings.rate) {
        case 38400:
            return 2;
        case 115200:
            return 4;
        default:
            return 1;
    }
}

bool ControllersPollEngine::StartPolling(const ConnectionSettings& settings) {
    if (polling_ || busSearch_.IsSearching()) {
        return false;
    }
    // Opened before the images are rebuilt, so a failure leaves them and polling_ as they were.
    if (!SetUpTransport(settings)) {
        return false;
    }
    BuildImages(settings.connections);
    RequestsPerTick = RequestsPerTickFor(settings);
    planner_.SetRequestsPerTick(RequestsPerTick);
    // StopPolling leaves stopRequested_ true and may leave the event set; without clearing both
    // before the thread exists, PollThread would leave its loop at once.
    pollStop_.Reset();
    stopRequested_ = false;
    polling_ = true;
    if (options_.pollThread) {
        pollThread_ = std::thread(&ControllersPollEngine::PollThread, this);
    }
    return true;
}

bool ControllersPollEngine::SetUpTransport(const ConnectionSettings& settings) {
    timelyAnswerMs_ = settings.tcp != 0 ? kTimelyTcpAnswerMs : kTimelyAnswerMs;
    if (options_.line) {
        return master_.SetTransport(options_.line(settings), settings.tcp != 0);
    }
    if (settings.tcp == 0) {
        return master_.OpenSerial(settings.comPort, settings.rate, settings.parity,
                                  settings.stopBits);
    }
    for (const ControllerConnection& c : settings.connections) {
        // A connection with a zero id, ip or port is passed over without failing the start; one
        // endpoint that cannot be added fails it as a whole.
        if (c.id != 0 && c.ip != 0 && c.port != 0 && !master_.AddTcpEndpoint(c.id, c.ip, c.port)) {
            master_.CloseTransport();
            return false;
        }
    }
    return true;
}

// Must not be called from an event raised on the poll thread, which would then try to join itself.
void ControllersPollEngine::StopPolling() {
    if (!polling_) {
        return;
    }
    // The flag goes up before the waits are broken, so a thread woken by either call finds it set
    // and leaves.
    stopRequested_ = true;
    master_.InterruptWaits();
    pollStop_.Set();
    if (pollThread_.joinable()) {
        pollThread_.join();
    }
    // The line is closed only once the thread that uses it has ended; waits are then allowed again
    // for the next start or search.
    master_.CloseTransport();
    master_.ResumeWaits();
    operations_.Reset({});
    images.clear();
    planner_.Reset();
    polling_ = false;
}

void ControllersPollEngine::BuildImages(const std::vector<ControllerConnection>& connections) {
    images.clear();
    images.reserve(connections.size());
    std::vector<uint8_t> addresses;
    for (const ControllerConnection& c : connections) {
        addresses.push_back(c.id);
    }
    // Done before the loop below, because each RaiseImage there publishes into operations_.
    operations_.Reset(addresses);
    for (const ControllerConnection& c : connections) {
        images.emplace_back(c.id, clock_.TickCount());
        RaiseImage(images.back());
    }
    planner_.Reset();
}

void ControllersPollEngine::PollThread() {
    operations_.RestartRotation();
    // Counting the start as a request holds the first real one back by a full pacing.
    lastRequestTick = clock_.TickCount();
    planner_.Restart(lastRequestTick);
    // Sleeps until the next step is due, woken early by a stop or an operation request.
    uint32_t wait = stepPacingMs;
    while (!stopRequested_) {
        pollStop_.Wait(wait);
        if (stopRequested_) {
            break;
        }
        wait = PollStep();
    }
}

uint32_t ControllersPollEngine::PollStep() {
    // A wake-up before the pacing has run out sends nothing: 100 ms after the last request, with a
    // pacing of 300, it returns 200.
    if (uint32_t wait = WaitForPace(); wait > 0) {
        return wait;
    }
    const uint32_t wait = RunStep();
    operations_.PublishAll(images);
    return wait;
}

uint32_t ControllersPollEngine::RunStep() {
    bool operated = false;
    for (int i = 0; i < RequestsPerTick && !stopRequested_; ++i) {
        // Collected before each request, so an order left during the previous exchange can still
        // be served in this step.
        operations_.CollectMail(images);
        OperationRequest request;
        ControllerImage* image = operations_.ChooseRequest(images, request);
        if (image == nullptr) {
            break;
        }
        // Taken before the exchange, so the pacing runs from the start of a request; an exchange
        // longer than the pacing leaves no wait after it.
        lastRequestTick = clock_.TickCount();
        operations_.Execute(*image, request);
        AccountAnswerTime(*image, lastRequestTick);
        operated = true;
    }
    if (operated) {
        return WaitForPace();
    }
    planner_.PrepareReads(images);
    bool read = false;
    for (int i = 0; i < RequestsPerTick && !stopRequested_; ++i) {
        ReadChoice choice = planner_.ChooseNext(images);
        if (choice.image == nullptr) {
            break;
        }
        RunRead(choice);
        read = true;
    }
    return read ? WaitForPace() : kPollWaitMs;
}

uint32_t ControllersPollEngine::WaitForPace() const {
    const uint32_t elapsed = TicksSince(lastRequestTick, clock_.TickCount());
    return elapsed < stepPacingMs ? stepPacingMs - elapsed : 0;
}

void ControllersPollEngine::RunRead(const ReadChoice& choice) {
    ControllerImage& image = *choice.image;
    const ReadStep& step = choice.step;
    if (!image.imageReady && step.kind != ReadKind::kProbe) {
        events_.OnLoadingProgress(image.address,
                                  ReadPlanner::LoadingPercent(step, image.data.sensorCount));
    }
    // Relies on the order of ReadKind: kEventJournal and the kinds after it are treated as journal
    // reads.
    if (step.kind >= ReadKind::kEventJournal) {
        journals_.RaiseBatchProgress(image, step.kind);
    }
    const uint32_t start = clock_.TickCount();
    lastRequestTick = start;
    ExecuteReadStep(image, step);
    planner_.Account(choice, start, TicksSince(start, clock_.TickCount()));
    if (step.kind != ReadKind::kProbe) {
        AccountAnswerTime(image, start);
    }
}

// Raises no event itself, so callers raise the image and the loss afterwards. everConnected is
// left alone, since it decides how a later failure is reported.
void ControllersPollEngine::TakeOffline(ControllerImage& image) {
    image.linkUp = 0;
    image.nextProbeTick = ProbeTickAfter(clock_.TickCount(), kReprobeDelayMs);
    image.imageReady = 0;
    image.sensorsResetPending = 0;
    image.relaysResetPending = 0;
    image.data.ResetKeepingTables();
    image.journalsIdle = 0;
    image.journalPointersDue = 0;
    image.cycleOpen = 0;
    image.busyReads = 0;
    image.readingsPulled = 0;
    image.builtInRelaysPulled = 0;
    image.notAnswering = 1;
    image.lateHeldMs = 0;
    operations_.Abandon(image.address);
}

bool ControllersPollEngine::ApplyReadFailure(ControllerImage& image, ModbusResult result) {
    // Both answers prove the controller is there, so the link is kept and the step only noted as
    // answered busy.
    if (result == kModbusAcknowledge || result == kModbusDeviceBusy) {
        answeredBusy_ = true;
        return false;
    }
    // An exchange cut short by closing says nothing about the controller.
    if (result == kModbusSuccess || result == kModbusInterrupted || !image.linkUp) {
        return false;
    }
    DeclareUnreachable(image);
    return true;
}

void ControllersPollEngine::DeclareUnreachable(ControllerImage& image) {
    bool wasConnected = image.everConnected != 0;
    TakeOffline(image);
    RaiseImage(image);
    if (wasConnected) {
        events_.OnControllerLost(image.address);
    } else {
        events_.OnControllerNotAnswering(image.address);
    }
}

// An exchange that found the link gone took the image offline already; one cut short by
// closing tells nothing.
void ControllersPollEngine::AccountAnswerTime(ControllerImage& image, uint32_t start) {
    if (!image.linkUp || stopRequested_) {
        return;
    }
    const uint32_t held = TicksSince(start, clock_.TickCount());
    // A single timely answer wipes out what has been gathered. On a serial line, exchanges of 2000
    // ms in a row give 2000, 4000 and then 5000 after the cap, so the third one loses the
    // controller.
    if (held <= timelyAnswerMs_) {
        image.lateHeldMs = 0;
        return;
    }
    image.lateHeldMs = std::min(image.lateHeldMs + held, kLateAnswersBudgetMs);
    if (image.lateHeldMs >= kLateAnswersBudgetMs) {
        DeclareUnreachable(image);
    }
}

const ControllerImage* ControllersPollEngine::PolledImage(uint8_t address) const {
    return const_cast<ControllersPollEngine*>(this)->FindImage(address);
}

ControllerImage* ControllersPollEngine::FindImage(uint8_t address) {
    for (ControllerImage& image : images) {
        if (image.address == address) {
            return &image;
        }
    }
    return nullptr;
}

void ControllersPollEngine::RaiseImage(const ControllerImage& image) {
    // Published before the event, so a listener that answers it with a request is checked against
    // the state it has just been shown.
    operations_.Publish(image);
    RaiseControllerImage(events_, image);
}

// Bus search: the line is opened here, as for polling, and the search closes it when it stops.

bool ControllersPollEngine::StartBusSearchSerial(int port, int rate, int parity, int stopBits) {
    if (polling_ || busSearch_.IsSearching()) {
        return false;
    }
    if (!master_.OpenSerial(port, rate, parity, stopBits)) {
        return false;
    }
    return busSearch_.Start();
}

bool ControllersPollEngine::StartBusSearchTcp(uint32_t ip, uint16_t port) {
    if (polling_ || busSearch_.IsSearching()) {
        return false;
    }
    // Unit 0 serves every address: the gateway or controller behind it picks by unit id.
    if (!master_.AddTcpEndpoint(0, ip, port)) {
        master_.CloseTransport();
        return false;
    }
    return busSearch_.Start();
}

void ControllersPollEngine::StopBusSearch() {
    busSearch_.Stop();
}

void ControllersPollEngine::GetFoundControllers(std::vector<uint8_t>& found) {
    found = busSearch_.Found();
}

}  // namespace tavrin
