/*
 * Times the Engine's polling from two sides: the poll engine's events, and the requests that reach
 * the simulated plant, handed to NoteRequest on the plant's server thread. Begin sets the origin,
 * the first OnControllerReady of each controller leads up to allReady_, and the first round of
 * readings requests after that sets steadyAt_, from which reading gaps count. The two sides meet
 * in the state changes: NoteSensorState opens a wait and NoteRequest closes it. mutex_ guards the
 * per-controller arrays, and the counters read without it are atomic.
 */
#include "measuring_engine.h"

#include <pthread.h>
#include <sys/resource.h>

#include <bit>

#include "controller/controller_registers.h"
#include "platform/cpu_time.h"

namespace tavrin::soak {
namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

}  // namespace

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

namespace {

PollEngineOptions MeasuredOptions(PollEvents& observer, uint32_t pacingMs) {
    PollEngineOptions options;
    options.stepPacingMs = pacingMs;
    options.observer = &observer;
    return options;
}

}  // namespace

// PollMeasurements is the first base, so it is built before the Engine that receives a pointer to
// it as observer, and destroyed after it; swapping the bases would break that.
MeasuringEngine::MeasuringEngine(IWindowPoster& poster, std::filesystem::path stationDirectory,
                                 uint32_t pacingMs, size_t controllerCount)
    : PollMeasurements(controllerCount),
      Engine(poster, SystemClock::Instance(), std::move(stationDirectory),
             MeasuredOptions(static_cast<PollMeasurements&>(*this), pacingMs)) {}

bool MeasuringEngine::StartMeasured(const Settings& settings) {
    // Begin must come first: OnControllerImage, which can already be raised on this thread during
    // Start, compares with startingThread_.
    Begin();
    return Start(settings);
}

void PollMeasurements::Begin() {
    origin_ = std::chrono::steady_clock::now();
    startingThread_ = std::this_thread::get_id();
}

void PollMeasurements::OnControllerImage(uint8_t address, bool /*linkUp*/, bool /*imageReady*/,
                                         bool /*everConnected*/, const ControllerData& /*data*/) {
    // The images made on the starting thread, before the poll thread runs, are no steps.
    if (std::this_thread::get_id() != startingThread_) {
        if (!pollClockKnown_) {
            // The clock id is stored before the flag turns true, so a thread that sees the flag
            // can use the id; a failed call is tried again at the next step.
            pollClockKnown_ = pthread_getcpuclockid(pthread_self(), &pollClock_) == 0;
        }
        ++lineSteps_;
        std::lock_guard<std::mutex> hold(mutex_);
        ++ownSteps_[address];
    }
}

void PollMeasurements::OnControllerReady(uint8_t address) {
    const auto now = std::chrono::steady_clock::now();
    bool last = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ReadyFigures& figures = ready_[address];
        if (figures.ready) {
            return;  // ready again after a lost link: the first time counts
        }
        figures = {true, std::chrono::duration<double>(now - origin_).count(), ownSteps_[address],
                   lineSteps_};
        last = ++readyCount_ == controllerCount_;
    }
    if (last) {
        // Taken outside the lock, so other threads do not wait for mutex_ while the CPU clocks are
        // read.
        CpuMark mark = MarkNow();
        std::lock_guard<std::mutex> hold(mutex_);
        allReady_ = mark;
    }
}

void PollMeasurements::OnControllerLost(uint8_t /*address*/) {
    ++linksLost_;
}

void PollMeasurements::OnSensorNormal(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kNormal);
}

void PollMeasurements::OnSensorThreshold1(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kThreshold1);
}

void PollMeasurements::OnSensorThreshold2(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kThreshold2);
}

void PollMeasurements::OnSensorNotAnswering(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kNotAnswering);
}

void PollMeasurements::OnSensorFaulty(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kFaulty);
}

void PollMeasurements::OnSensorOverflow(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kOverflow);
}

void PollMeasurements::OnSensorShortCircuit(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kShortCircuit);
}

// Every read of the sensor statuses reports a state for each sensor of the block: sensor 1's
// reports time the alarm round, and a state unlike the last one starts a wait for readings.
void PollMeasurements::NoteSensorState(uint8_t address, int index, SensorState state) {
    if (index < 0 || index >= kMaxSensorSlots) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(mutex_);
    SensorState& last = sensorState_[address][static_cast<size_t>(index)];
    // The first report of a sensor follows kUnknown and is no change.
    const bool changed = last != SensorState::kUnknown && last != state;
    last = state;
    if (!AllReady()) {
        return;  // loads of other controllers still share the alarm reads' time
    }
    // Changes found while a wait is open join it, so several sensors changing in one block give
    // one wait, timed from the request that first found a change.
    if (changed && !changeWaits_[address]) {
        changeWaits_[address] = true;
        changeAt_[address] = statusRequestAt_[address];
    }
    if (index != 0) {
        return;
    }
    // The first report after all loads only sets the start; with reports at 10, 14 and 21 s the
    // gap ends as 7 s.
    if (statusAt_[address] != std::chrono::steady_clock::time_point{}) {
        statusGap_[address] = std::max(
            statusGap_[address], std::chrono::duration<double>(now - statusAt_[address]).count());
    }
    statusAt_[address] = now;
}

// The line as the plant sees it: when each controller's sensor statuses were last asked
// for, and when each of its readings was.
void PollMeasurements::NoteRequest(uint8_t unit, const std::vector<uint8_t>& pdu) {
    // Modbus function 4 reads input registers; its request carries the start address and the
    // register count as two big-endian words, so bytes 01 2C mean 300.
    if (pdu.size() < 5 || pdu[0] != 0x04) {
        return;
    }
    const int address = pdu[1] << 8 | pdu[2];
    const int registers = pdu[3] << 8 | pdu[4];
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(mutex_);
    if (address >= reg::kSensorStatus && address < reg::kSensorValues) {
        statusRequestAt_[unit] = now;
        return;
    }
    // Readings are addressed by slot, two registers each.
    if (address < reg::kSensorValues || address >= reg::kSensorValues + kMaxSensorSlots) {
        return;
    }
    // The next readings request to the unit closes the wait, whichever slots it covers.
    if (changeWaits_[unit]) {
        changeWaits_[unit] = false;
        stateToReading_.push_back(std::chrono::duration<double>(now - changeAt_[unit]).count());
    }
    const int first = address - reg::kSensorValues;
    // Six registers from offset 4 cover slots 4, 5 and 6; the limit keeps a longer request inside
    // the array.
    const int end = std::min<int>(kMaxSensorSlots, first + registers / 2);
    for (int slot = first; slot < end; ++slot) {
        auto& last = readingAt_[unit][static_cast<size_t>(slot)];
        if (Steady() && last != std::chrono::steady_clock::time_point{}) {
            // Time before steady state is left out: last read at 8 s, steady from 10 s and read
            // now at 13 s counts 3 s, not 5.
            const auto since = std::max(last, steadyAt_);
            readingsGap_[unit] =
                std::max(readingsGap_[unit], std::chrono::duration<double>(now - since).count());
        }
        last = now;
    }
    // OnControllerReady raises readyCount_ before it stores allReady_, so the second test covers
    // the moment between the two.
    if (!AllReady() || allReady_.at == std::chrono::steady_clock::time_point{}) {
        return;
    }
    ++readingsRefreshes_[unit];
    // The first round of readings after the loads ends the start-up.
    if (!Steady() && !readSinceReady_[unit]) {
        // Each unit counts once, so steadyAt_ is set when the last of controllerCount_ units gets
        // its first readings request.
        readSinceReady_[unit] = true;
        if (++unitsReadSinceReady_ == controllerCount_) {
            steadyAt_ = now;
        }
    }
}

double PollMeasurements::FirstReadingsRoundSeconds() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return Steady() ? std::chrono::duration<double>(steadyAt_ - allReady_.at).count() : -1;
}

std::vector<double> PollMeasurements::StateToReadingSeconds() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return stateToReading_;
}

double PollMeasurements::AlarmRoundSeconds(uint8_t address,
                                           std::chrono::steady_clock::time_point end) const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (statusAt_[address] == std::chrono::steady_clock::time_point{}) {
        return -1;
    }
    // The open stretch up to end counts too: a longest gap of 4 s with the last report at 52 s and
    // end at 60 s gives 8.
    return std::max(statusGap_[address],
                    std::chrono::duration<double>(end - statusAt_[address]).count());
}

double PollMeasurements::ReadingsAgeSeconds(uint8_t address,
                                            std::chrono::steady_clock::time_point end) const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (readingsRefreshes_[address] == 0) {
        return -1;
    }
    if (!Steady()) {
        return -1;
    }
    double age = readingsGap_[address];
    for (const auto& at : readingAt_[address]) {
        // Slots that no request has covered have no time and are passed over.
        if (at != std::chrono::steady_clock::time_point{}) {
            age =
                std::max(age, std::chrono::duration<double>(end - std::max(at, steadyAt_)).count());
        }
    }
    return age;
}

int PollMeasurements::ReadingsRefreshes(uint8_t address) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return readingsRefreshes_[address];
}

ReadyFigures PollMeasurements::Ready(uint8_t address) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return ready_[address];
}

CpuMark PollMeasurements::AllReadyMark() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return allReady_;
}

CpuMark PollMeasurements::MarkNow() const {
    return {std::chrono::steady_clock::now(), ProcessCpuSeconds(), PollThreadCpuSeconds()};
}

// Readable from any thread while the poll thread lives.
double PollMeasurements::PollThreadCpuSeconds() const {
    // Reads as 0 until the first poll step has made the clock known.
    return pollClockKnown_ ? CpuSeconds(pollClock_) : 0;
}

}  // namespace tavrin::soak
