#include "controller/controllers_poll_engine.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "controller/poll_events_fan_out.h"

namespace tavrin {
namespace {

// A tick so close to the 32-bit wrap that "later than it" could never become true.
uint32_t ProbeTickAfter(uint32_t now, uint32_t delay) {
    uint32_t tick = now + delay;
    return tick >= kProbeTickWrapGuard ? 0 : tick;
}

}  // namespace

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
                      TakeOffline(image);
                      RaiseImage(image);
                      events_.OnControllerLost(image.address);
                  }),
      journals_(clock_, master_, events_),
      busSearch_(master_, events_) {}

ControllersPollEngine::~ControllersPollEngine() {
    StopPolling();
    StopBusSearch();
}

// The line speed sets the pace in both modes: a TCP station keeps its configured rate.
uint8_t ControllersPollEngine::RequestsPerTickFor(const ConnectionSettings& settings) {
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
    if (!SetUpTransport(settings)) {
        return false;
    }
    BuildImages(settings.connections);
    RequestsPerTick = RequestsPerTickFor(settings);
    pollStop_.Reset();
    stopRequested_ = false;
    polling_ = true;
    if (options_.pollThread) {
        pollThread_ = std::thread(&ControllersPollEngine::PollThread, this);
    }
    return true;
}

bool ControllersPollEngine::SetUpTransport(const ConnectionSettings& settings) {
    if (options_.line) {
        return master_.SetTransport(options_.line(settings), settings.tcp != 0);
    }
    if (settings.tcp == 0) {
        return master_.OpenSerial(settings.comPort, settings.rate, settings.parity,
                                  settings.stopBits);
    }
    for (const ControllerConnection& c : settings.connections) {
        if (c.id != 0 && c.ip != 0 && c.port != 0 && !master_.AddTcpEndpoint(c.id, c.ip, c.port)) {
            master_.CloseTransport();
            return false;
        }
    }
    return true;
}

void ControllersPollEngine::StopPolling() {
    if (!polling_) {
        return;
    }
    stopRequested_ = true;
    master_.InterruptWaits();
    pollStop_.Set();
    if (pollThread_.joinable()) {
        pollThread_.join();
    }
    master_.CloseTransport();
    master_.ResumeWaits();
    operations_.Reset({});
    images.clear();
    readScheduler.Reset();
    polling_ = false;
}

void ControllersPollEngine::BuildImages(const std::vector<ControllerConnection>& connections) {
    images.clear();
    images.reserve(connections.size());
    std::vector<uint8_t> addresses;
    for (const ControllerConnection& c : connections) {
        addresses.push_back(c.id);
    }
    operations_.Reset(addresses);
    for (const ControllerConnection& c : connections) {
        images.emplace_back(c.id, clock_.TickCount());
        RaiseImage(images.back());
    }
    readScheduler.Reset();
}

void ControllersPollEngine::PollThread() {
    readScheduler.Reset();
    operations_.RestartRotation();
    lastRequestTick = lineTimeCharged_ = clock_.TickCount();
    alarmReadsWaited_ = false;
    refreshesFit_ = true;
    probeHeldSince_.reset();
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
        operations_.CollectMail(images);
        OperationRequest request;
        ControllerImage* image = operations_.ChooseRequest(images, request);
        if (image == nullptr) {
            break;
        }
        lastRequestTick = clock_.TickCount();
        operations_.Execute(*image, request);
        operated = true;
    }
    if (operated) {
        return WaitForPace();
    }
    // A refresh never waits for the journals or the readings, but it does not restart alarm
    // reads still under way: on a full line that would ask for status words for ever.
    for (ControllerImage& image : images) {
        if (image.linkUp && image.imageReady &&
            TicksSince(image.refreshTick, clock_.TickCount()) >= kRefreshPeriodMs &&
            !ChooseAlarmStep(image)) {
            image.refreshTick = clock_.TickCount();
            MarkForRefresh(image);
        } else if (image.linkUp && image.imageReady &&
                   TicksSince(image.cycleTick, clock_.TickCount()) >= kRefreshPeriodMs &&
                   !ChooseCycleStep(image)) {
            RestartCycle(image);
        }
    }
    const LineNeed need = MeasureLineNeed();
    readScheduler.SetAlarmShare(need.alarmShare);
    refreshesFit_ = need.refreshesFit;
    bool read = false;
    for (int i = 0; i < RequestsPerTick && !stopRequested_; ++i) {
        ReadChoice choice = ChooseNextRead();
        if (choice.image == nullptr) {
            break;
        }
        RunRead(choice);
        read = true;
    }
    return read ? WaitForPace() : kPollWaitMs;
}

ControllersPollEngine::LineNeed ControllersPollEngine::MeasureLineNeed() const {
    // A step starts its pacing at its last request, so the requests before it in the step
    // add their own time to the tick: the line carries fewer than RequestsPerTick per pacing.
    const double perTick = std::max<uint8_t>(RequestsPerTick, 1);
    const double requestMs = (stepPacingMs + (perTick - 1) * requestHeldMs_) / perTick;
    double alarm = 0;
    double cycle = 0;
    for (const ControllerImage& image : images) {
        if (image.linkUp && image.imageReady) {
            // Until its first refresh is counted, a controller is taken as a compact one.
            alarm += image.refreshAlarmReads != 0 ? image.refreshAlarmReads : 3;
            cycle += image.refreshAlarmReads != 0 ? image.refreshCycleReads : 2;
        }
    }
    // Whole refreshes that fit in the period leave time over for every class: alarm reads
    // then simply come first.
    if ((alarm + cycle) * requestMs <= kRefreshPeriodMs) {
        return {};
    }
    return {alarm * requestMs / kAlarmRoundAimMs, false};
}

uint32_t ControllersPollEngine::WaitForPace() const {
    const uint32_t elapsed = TicksSince(lastRequestTick, clock_.TickCount());
    return elapsed < stepPacingMs ? stepPacingMs - elapsed : 0;
}

ControllersPollEngine::ReadChoice ControllersPollEngine::ChooseNextRead() {
    ReadChoice choice;
    std::array<std::pair<int, ReadStep>, kReadClassCount> candidates;
    for (size_t c = 0; c < kReadClassCount; ++c) {
        const auto readClass = static_cast<ReadClass>(c);
        if (auto found = FindReadCandidate(readClass)) {
            candidates[c] = *found;
            choice.waiting.set(c);
        }
    }
    // A probe held back still earns its share of the line while it waits, idle or not.
    const uint32_t now = clock_.TickCount();
    if (static_cast<int32_t>(now - lineTimeCharged_) > 0) {
        readScheduler.Idle(choice.waiting, now - lineTimeCharged_);
        lineTimeCharged_ = now;
    }
    const bool alarmReadsWait = choice.waiting[static_cast<size_t>(ReadClass::kAlarm)];
    ReadClassSet eligible = choice.waiting;
    constexpr auto kProbe = static_cast<size_t>(ReadClass::kSilentProbe);
    if (!eligible[kProbe]) {
        probeHeldSince_.reset();
    } else if (!SilentProbeFits(images[static_cast<size_t>(candidates[kProbe].first)],
                                alarmReadsWait)) {
        eligible.reset(kProbe);
    }
    alarmReadsWaited_ = alarmReadsWait;
    constexpr auto kJournal = static_cast<size_t>(ReadClass::kJournal);
    if (choice.waiting[kJournal]) {
        const auto& [position, batch] = candidates[kJournal];
        readScheduler.SetJournalBacklog(
            journals_.IsBacklog(images[static_cast<size_t>(position)], batch));
    }
    // Reads that a new state pulled go before everything else, right after the alarm read
    // that found the state; they are readings and built-in relays, and the rest of the
    // cycles pays for them, not the alarm round.
    if (auto pulled = FindPulledRead()) {
        choice.readClass = ReadClass::kCycle;
        choice.waiting.set(static_cast<size_t>(ReadClass::kCycle));
        choice.image = &images[static_cast<size_t>(pulled->first)];
        choice.step = pulled->second;
        return choice;
    }
    std::optional<ReadClass> chosen = readScheduler.Choose(eligible);
    if (!chosen) {
        return choice;
    }
    const auto& [position, step] = candidates[static_cast<size_t>(*chosen)];
    readScheduler.Cursor(*chosen) = position;
    choice.readClass = *chosen;
    choice.image = &images[static_cast<size_t>(position)];
    choice.step = step;
    return choice;
}

// A probe of a controller that did not answer may hold the line for a whole receive time-out
// (5 s over TCP), as long as a refresh period. It goes where it delays the fewest alarm reads:
// right after a round of them, when the next refresh is furthest away, or where its last
// probe's time fits before the next refresh is due. On a line that alarm reads never leave,
// it goes once its share of the line has allowed it for kSilentProbeDeferLimitMs.
bool ControllersPollEngine::SilentProbeFits(const ControllerImage& image, bool alarmReadsWait) {
    const uint32_t now = clock_.TickCount();
    if (!alarmReadsWait && (alarmReadsWaited_ || image.probeMs <= RefreshSlackMs(now))) {
        return true;
    }
    if (readScheduler.Credit(ReadClass::kSilentProbe) < 0) {
        probeHeldSince_.reset();  // its share of the line holds it back anyway
        return false;
    }
    if (!probeHeldSince_) {
        probeHeldSince_ = now;
    }
    return TicksSince(*probeHeldSince_, now) >= kSilentProbeDeferLimitMs;
}

uint32_t ControllersPollEngine::RefreshSlackMs(uint32_t now) const {
    uint32_t slack = UINT32_MAX;
    for (const ControllerImage& image : images) {
        if (image.linkUp && image.imageReady) {
            const uint32_t since = std::min(TicksSince(image.refreshTick, now), kRefreshPeriodMs);
            slack = std::min(slack, kRefreshPeriodMs - since);
        }
    }
    return slack;
}

std::optional<std::pair<int, ReadStep>> ControllersPollEngine::FindPulledRead() const {
    for (size_t i = 0; i < images.size(); ++i) {
        const ControllerImage& image = images[i];
        if (image.linkUp && image.imageReady) {
            if (auto step = PulledStep(image)) {
                return std::make_pair(static_cast<int>(i), *step);
            }
        }
    }
    return std::nullopt;
}

// Rotating from the class's cursor, the first image with a step of that class.
std::optional<std::pair<int, ReadStep>> ControllersPollEngine::FindReadCandidate(
    ReadClass readClass) {
    const int count = static_cast<int>(images.size());
    const int cursor = readScheduler.Cursor(readClass);
    // The cycle that started longest ago goes first, so that a controller's cycle is read
    // through before the next one's and its readings come once a round of cycles, however
    // many reads its cycle takes. Other classes rotate.
    const bool oldestFirst = readClass == ReadClass::kCycle;
    const uint32_t now = clock_.TickCount();
    std::optional<std::pair<int, ReadStep>> found;
    uint32_t foundAge = 0;
    for (int n = 1; n <= count; ++n) {
        const int position = cursor < 0 ? n - 1 : (cursor + n) % count;
        ControllerImage& image = images[static_cast<size_t>(position)];
        const uint32_t age = oldestFirst ? TicksSince(image.cycleTick, now) : 0;
        if (found && age <= foundAge) {
            continue;
        }
        if (auto step = ChooseReadStep(image, readClass)) {
            found = std::make_pair(position, *step);
            foundAge = age;
            if (!oldestFirst) {
                break;
            }
        }
    }
    return found;
}

void ControllersPollEngine::RunRead(const ReadChoice& choice) {
    ControllerImage& image = *choice.image;
    const ReadStep& step = choice.step;
    if (!image.imageReady && step.kind != ReadKind::kProbe) {
        events_.OnLoadingProgress(image.address, LoadingPercent(step, image.data.sensorCount));
    }
    if (step.kind >= ReadKind::kEventJournal) {
        journals_.RaiseBatchProgress(image, step.kind);
    }
    const uint32_t start = clock_.TickCount();
    lastRequestTick = start;
    ExecuteReadStep(image, step);
    const uint32_t held = TicksSince(start, clock_.TickCount());
    if (step.kind != ReadKind::kProbe) {
        requestHeldMs_ += (std::min(held, stepPacingMs) - requestHeldMs_) / 32;
    }
    if (step.kind == ReadKind::kProbe) {
        image.probeMs = held;
        probeHeldSince_.reset();
    }
    // A step holds the line for its share of a tick at least, longer when it waited out a
    // silent unit.
    const uint32_t slot = stepPacingMs / std::max<uint32_t>(RequestsPerTick, 1);
    readScheduler.Charge(choice.readClass, choice.waiting, std::max(slot, held));
    lineTimeCharged_ = start + std::max(slot, held);
}

// Alarm reads start afresh every period, and the journal pointers are due again. The rest of
// the cycle (readings, built-in relays) starts afresh only once the previous one is through,
// so that on a full line it still comes round to its end rather than re-reading the first
// readings for ever.
void ControllersPollEngine::MarkForRefresh(ControllerImage& image) {
    ControllerData& d = image.data;
    if (!d.statusRead || d.measurementRunning) {
        for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
            if (!d.sensors[slot].IsEmpty()) {
                d.sensorStatusRead[slot] = 0;
            }
        }
        for (int i = 0; i < kMaxRelays; ++i) {
            if (!d.relays[i].IsEmpty()) {
                d.relayStatusRead[i] = 0;
            }
        }
    }
    const RefreshReads reads = CountRefreshReads(image);
    image.refreshAlarmReads = reads.alarm;
    image.refreshCycleReads = reads.cycle;
    const bool cycleDone = !ChooseCycleStep(image);
    d.statusRead = 0;
    image.journalPointersDue = 1;
    image.journalsIdle = 0;
    image.busyReads = 0;
    if (cycleDone) {
        RestartCycle(image);
    }
}

// Where a round of alarm reads takes longer than a refresh period, a cycle through may start
// again between two of them: the readings need not wait for the next round's end.
void ControllersPollEngine::RestartCycle(ControllerImage& image) {
    ControllerData& d = image.data;
    image.cycleTick = clock_.TickCount();
    if (d.measurementRunning) {
        for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
            if (!d.sensors[slot].IsEmpty()) {
                d.sensorValueRead[slot] = 0;
            }
        }
        // Built-in relays switch with the sensor states, which pull them when they change: on a
        // line that whole refreshes do not fit, every second cycle reads them, every other
        // controller in the other cycles, so that rounds of cycles stay alike.
        ++image.cyclesStarted;
        if (refreshesFit_ || (image.cyclesStarted + image.address) % 2 == 0) {
            d.builtInRelayStatesRead = 0;
        }
    }
    image.cycleOpen = 1;
    CloseCycleIfThrough(image);  // a stopped measurement leaves nothing to read
}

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
    operations_.Abandon(image.address);
}

bool ControllersPollEngine::ApplyReadFailure(ControllerImage& image, ModbusResult result) {
    if (result == kModbusAcknowledge || result == kModbusDeviceBusy) {
        answeredBusy_ = true;
        return false;
    }
    // An exchange cut short by closing says nothing about the controller.
    if (result == kModbusSuccess || result == kModbusInterrupted || !image.linkUp) {
        return false;
    }
    bool wasConnected = image.everConnected != 0;
    TakeOffline(image);
    RaiseImage(image);
    if (wasConnected) {
        events_.OnControllerLost(image.address);
    } else {
        events_.OnControllerNotAnswering(image.address);
    }
    return true;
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
