#include "controller/controllers_poll_engine.h"

namespace tavrin {
namespace {

// A tick so close to the 32-bit wrap that "later than it" could never become true.
uint32_t ProbeTickAfter(uint32_t now, uint32_t delay) {
    uint32_t tick = now + delay;
    return tick >= kProbeTickWrapGuard ? 0 : tick;
}

constexpr uint8_t kLastBusAddress = 247;

}  // namespace

ControllersPollEngine::ControllersPollEngine(Clock& clock, std::filesystem::path stationDirectory)
    : ControllerModbusMaster(clock, std::move(stationDirectory)), clock_(clock) {}

ControllersPollEngine::~ControllersPollEngine() {
    StopPolling();
    StopBusSearch();
}

uint8_t ControllersPollEngine::RequestsPerTickFor(const ConnectionSettings& settings) {
    if (settings.tcp != 0) {
        return 1;
    }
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
    if (polling_ || searching_) {
        return false;
    }
    {
        TCsLock hold(lock);
        if (!SetUpTransport(settings)) {
            return false;
        }
        BuildImages(settings.connections);
        RequestsPerTick = RequestsPerTickFor(settings);
    }
    pollStop_.Reset();
    stopRequested_ = false;
    polling_ = true;
    LaunchPollThread();
    return true;
}

bool ControllersPollEngine::SetUpTransport(const ConnectionSettings& settings) {
    if (settings.tcp == 0) {
        return OpenSerial(settings.comPort, settings.rate, settings.parity, settings.stopBits);
    }
    for (const ControllerConnection& c : settings.connections) {
        if (c.id != 0 && c.ip != 0 && c.port != 0 && !AddTcpEndpoint(c.id, c.ip, c.port)) {
            CloseTransport();
            return false;
        }
    }
    return true;
}

void ControllersPollEngine::LaunchPollThread() {
    pollThread_ = std::thread(&ControllersPollEngine::PollThread, this);
}

void ControllersPollEngine::StopPolling() {
    if (!polling_) {
        return;
    }
    stopRequested_ = true;
    pollStop_.Set();
    if (pollThread_.joinable()) {
        pollThread_.join();
    }
    TCsLock hold(lock);
    CloseTransport();
    images.clear();
    readCursor = operationCursor = -1;
    polling_ = false;
}

void ControllersPollEngine::BuildImages(const std::vector<ControllerConnection>& connections) {
    TCsLock hold(lock);
    images.clear();
    images.reserve(connections.size());
    for (const ControllerConnection& c : connections) {
        images.emplace_back(c.id, clock_.TickCount());
        RaiseImage(images.back());
    }
    readCursor = operationCursor = -1;
}

void ControllersPollEngine::PollThread() {
    {
        TCsLock hold(lock);
        readCursor = operationCursor = -1;
        lastRequestTick = clock_.TickCount();
    }
    while (!pollStop_.Wait(kPollWaitMs)) {
        PollStep();
    }
}

void ControllersPollEngine::PollStep() {
    TCsLock hold(lock);
    if (TicksSince(lastRequestTick, clock_.TickCount()) < stepPacingMs) {
        return;
    }
    bool operated = false;
    for (int i = 0; i < RequestsPerTick && !stopRequested_; ++i) {
        OperationRequest request;
        ControllerImage* image = ChooseOperationRequest(request);
        if (image == nullptr) {
            break;
        }
        lastRequestTick = clock_.TickCount();
        ExecuteOperationRequest(*image, request);
        operated = true;
    }
    if (operated) {
        return;
    }
    for (ControllerImage& image : images) {
        if (image.linkUp && image.imageReady && image.journalsIdle &&
            TicksSince(image.refreshTick, clock_.TickCount()) >= kRefreshPeriodMs) {
            image.refreshTick = clock_.TickCount();
            MarkForRefresh(image);
        }
    }
    for (int i = 0; i < RequestsPerTick && !stopRequested_; ++i) {
        ReadStep step;
        ControllerImage* image = ChooseNextRead(step);
        if (image == nullptr) {
            break;
        }
        lastRequestTick = clock_.TickCount();
        ExecuteReadStep(*image, step);
    }
}

ControllerImage* ControllersPollEngine::ChooseNextRead(ReadStep& step) {
    const int count = static_cast<int>(images.size());
    for (int n = 1; n <= count; ++n) {
        int position = readCursor < 0 ? n - 1 : (readCursor + n) % count;
        ControllerImage& image = images[position];
        std::optional<ReadStep> chosen = ChooseReadStep(image);
        if (chosen) {
            readCursor = position;
            step = *chosen;
            if (!image.imageReady && step.kind != ReadKind::kProbe) {
                OnLoadingProgress(image.address, LoadingPercent(step, image.data.sensorCount));
            }
            return &image;
        }
    }
    return nullptr;
}

void ControllersPollEngine::MarkForRefresh(ControllerImage& image) {
    ControllerData& d = image.data;
    if (!d.statusRead || d.measurementRunning) {
        for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
            if (!d.sensors[slot].IsEmpty()) {
                d.sensorStatusRead[slot] = 0;
                d.sensorValueRead[slot] = 0;
            }
        }
        for (int i = 0; i < kMaxRelays; ++i) {
            if (!d.relays[i].IsEmpty()) {
                d.relayStatusRead[i] = 0;
            }
        }
        d.builtInRelayStatesRead = 0;
    }
    d.statusRead = 0;
    d.journalInfoRead = 0;
    d.journalRequestCount = 0;
    // The next refresh waits until this cycle has come round to the journals again: on a
    // busy line a cycle can take longer than the refresh period, and marking it afresh every
    // period would restart it before it ever reached the journal pointers.
    image.journalsIdle = 0;
}

void ControllersPollEngine::TakeOffline(ControllerImage& image) {
    image.linkUp = 0;
    image.nextProbeTick = ProbeTickAfter(clock_.TickCount(), kReprobeDelayMs);
    image.imageReady = 0;
    image.sensorsResetPending = 0;
    image.relaysResetPending = 0;
    image.data.ResetKeepingTables();
    image.journalsIdle = 0;
    // A pending operation dies with the link, without a completion.
    image.pendingOperation = 0;
    image.operationStep = 0;
    image.foundBitmap.fill(0);
}

bool ControllersPollEngine::ApplyReadFailure(ControllerImage& image, ModbusResult result) {
    if (result == kModbusSuccess || result == kModbusAcknowledge || result == kModbusDeviceBusy ||
        !image.linkUp) {
        return false;
    }
    bool wasConnected = image.everConnected != 0;
    TakeOffline(image);
    RaiseImage(image);
    if (wasConnected) {
        OnControllerLost(image.address);
    } else {
        OnControllerNotAnswering(image.address);
    }
    return true;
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
    OnControllerImage(image.address, image.linkUp != 0, image.imageReady != 0,
                      image.everConnected != 0, image.data);
}

// Bus search.

bool ControllersPollEngine::StartBusSearchSerial(int port, int rate, int parity, int stopBits) {
    if (polling_ || searching_) {
        return false;
    }
    {
        TCsLock hold(lock);
        if (!OpenSerial(port, rate, parity, stopBits)) {
            return false;
        }
    }
    searchStop_.Reset();
    searching_ = true;
    searchThread_ = std::thread(&ControllersPollEngine::SearchThread, this);
    return true;
}

bool ControllersPollEngine::StartBusSearchTcp(uint32_t ip, uint16_t port) {
    if (polling_ || searching_) {
        return false;
    }
    {
        TCsLock hold(lock);
        // Unit 0 serves every address: the gateway or controller behind it picks by unit id.
        if (!AddTcpEndpoint(0, ip, port)) {
            CloseTransport();
            return false;
        }
    }
    searchStop_.Reset();
    searching_ = true;
    searchThread_ = std::thread(&ControllersPollEngine::SearchThread, this);
    return true;
}

void ControllersPollEngine::StopBusSearch() {
    if (!searching_) {
        return;
    }
    searchStop_.Set();
    if (searchThread_.joinable()) {
        searchThread_.join();
    }
    TCsLock hold(lock);
    CloseTransport();
    searching_ = false;
}

void ControllersPollEngine::GetFoundControllers(std::vector<uint8_t>& found) {
    TCsLock hold(lock);
    found = foundControllers;
}

void ControllersPollEngine::SearchThread() {
    {
        TCsLock hold(lock);
        foundControllers.clear();
        searchAddress = 0;
        OnBusSearchProgress(false, 0);
    }
    bool complete = false;
    while (!searchStop_.Wait(10)) {
        if (!BusSearchStep()) {
            complete = true;
            break;
        }
    }
    OnBusSearchProgress(true, complete ? 100 : 0);
}

bool ControllersPollEngine::BusSearchStep() {
    TCsLock hold(lock);
    searchAddress = searchAddress == 63 ? 65 : static_cast<uint8_t>(searchAddress + 1);
    if (searchAddress > kLastBusAddress) {
        return false;
    }
    OnBusSearchProgress(false, searchAddress * 100 / kLastBusAddress);
    FlushTransport(searchAddress);
    uint32_t signature = 0;
    if (ReadSignature(searchAddress, signature) == kModbusSuccess &&
        ModelForSignature(signature) != kModelForeign) {
        foundControllers.push_back(searchAddress);
    }
    return true;
}

}  // namespace tavrin
