#include "measuring_engine.h"

#include <pthread.h>
#include <sys/resource.h>

#include <bit>

namespace tavrin::soak {
namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

// The readings of the installed sensors, bit for bit: the simulated sensors are noisy, so
// two reads of them never give the same set (a refresh whose flags a step hides still shows).
uint64_t ReadingsPrint(const ControllerData& data) {
    uint64_t print = 1469598103934665603ull;
    for (uint32_t slot = 0; slot < data.sensorCount && slot < kMaxSensorSlots; ++slot) {
        if (!data.sensors[slot].IsEmpty()) {
            print = (print ^ std::bit_cast<uint32_t>(data.sensorValue[slot])) * 1099511628211ull;
        }
    }
    return print;
}

}  // namespace

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

MeasuringEngine::MeasuringEngine(IWindowPoster& poster, std::filesystem::path stationDirectory,
                                 uint32_t pacingMs, size_t controllerCount)
    : Engine(poster, SystemClock::Instance(), std::move(stationDirectory)),
      controllerCount_(controllerCount) {
    stepPacingMs = pacingMs;
}

bool MeasuringEngine::StartMeasured(const Settings& settings) {
    origin_ = std::chrono::steady_clock::now();
    return Start(settings);
}

// The images made before the thread starts raise OnControllerImage too; they are no steps.
void MeasuringEngine::LaunchPollThread() {
    counting_ = true;
    Engine::LaunchPollThread();
}

void MeasuringEngine::OnControllerImage(uint8_t address, bool linkUp, bool imageReady,
                                        bool everConnected, const ControllerData& data) {
    if (counting_) {
        if (!pollClockKnown_) {
            pollClockKnown_ = pthread_getcpuclockid(pthread_self(), &pollClock_) == 0;
        }
        ++lineSteps_;
        const uint64_t print = ReadingsPrint(data);
        std::lock_guard<std::mutex> hold(mutex_);
        ++ownSteps_[address];
        if (print != readingsPrint_[address] && imageReady) {
            const auto now = std::chrono::steady_clock::now();
            if (changeWaits_[address]) {
                changeWaits_[address] = false;
                stateToReading_.push_back(
                    std::chrono::duration<double>(now - changeAt_[address]).count());
            }
            if (AllReady() && readingsRefreshes_[address] > 0) {
                readingsGap_[address] =
                    std::max(readingsGap_[address],
                             std::chrono::duration<double>(now - readingsAt_[address]).count());
            }
            readingsAt_[address] = now;
            ++readingsRefreshes_[address];
        }
        readingsPrint_[address] = print;
    }
    Engine::OnControllerImage(address, linkUp, imageReady, everConnected, data);
}

void MeasuringEngine::OnControllerReady(uint8_t address) {
    Engine::OnControllerReady(address);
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
        CpuMark mark = MarkNow();
        std::lock_guard<std::mutex> hold(mutex_);
        allReady_ = mark;
    }
}

void MeasuringEngine::OnControllerLost(uint8_t address) {
    ++linksLost_;
    Engine::OnControllerLost(address);
}

void MeasuringEngine::OnSensorNormal(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kNormal);
    Engine::OnSensorNormal(address, index);
}

void MeasuringEngine::OnSensorThreshold1(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kThreshold1);
    Engine::OnSensorThreshold1(address, index);
}

void MeasuringEngine::OnSensorThreshold2(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kThreshold2);
    Engine::OnSensorThreshold2(address, index);
}

void MeasuringEngine::OnSensorNotAnswering(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kNotAnswering);
    Engine::OnSensorNotAnswering(address, index);
}

void MeasuringEngine::OnSensorFaulty(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kFaulty);
    Engine::OnSensorFaulty(address, index);
}

void MeasuringEngine::OnSensorOverflow(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kOverflow);
    Engine::OnSensorOverflow(address, index);
}

void MeasuringEngine::OnSensorShortCircuit(uint8_t address, int index) {
    NoteSensorState(address, index, SensorState::kShortCircuit);
    Engine::OnSensorShortCircuit(address, index);
}

// Every read of the sensor statuses reports a state for each sensor of the block: sensor 1's
// reports time the alarm round, and a state unlike the last one starts a wait for readings.
void MeasuringEngine::NoteSensorState(uint8_t address, int index, SensorState state) {
    if (index < 0 || index >= kMaxSensorSlots) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(mutex_);
    SensorState& last = sensorState_[address][static_cast<size_t>(index)];
    const bool changed = last != SensorState::kUnknown && last != state;
    last = state;
    if (!AllReady()) {
        return;  // loads of other controllers still share the alarm reads' time
    }
    if (changed && !changeWaits_[address]) {
        changeWaits_[address] = true;
        changeAt_[address] = now;
    }
    if (index != 0) {
        return;
    }
    if (statusAt_[address] != std::chrono::steady_clock::time_point{}) {
        statusGap_[address] = std::max(
            statusGap_[address], std::chrono::duration<double>(now - statusAt_[address]).count());
    }
    statusAt_[address] = now;
}

std::vector<double> MeasuringEngine::StateToReadingSeconds() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return stateToReading_;
}

double MeasuringEngine::AlarmRoundSeconds(uint8_t address,
                                          std::chrono::steady_clock::time_point end) const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (statusAt_[address] == std::chrono::steady_clock::time_point{}) {
        return -1;
    }
    return std::max(statusGap_[address],
                    std::chrono::duration<double>(end - statusAt_[address]).count());
}

double MeasuringEngine::ReadingsAgeSeconds(uint8_t address,
                                           std::chrono::steady_clock::time_point end) const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (readingsRefreshes_[address] == 0) {
        return -1;
    }
    return std::max(readingsGap_[address],
                    std::chrono::duration<double>(end - readingsAt_[address]).count());
}

int MeasuringEngine::ReadingsRefreshes(uint8_t address) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return readingsRefreshes_[address];
}

ReadyFigures MeasuringEngine::Ready(uint8_t address) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return ready_[address];
}

CpuMark MeasuringEngine::AllReadyMark() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return allReady_;
}

CpuMark MeasuringEngine::MarkNow() const {
    return {std::chrono::steady_clock::now(), ProcessCpuSeconds(), PollThreadCpuSeconds()};
}

// Readable from any thread while the poll thread lives.
double MeasuringEngine::PollThreadCpuSeconds() const {
    timespec t{};
    if (!pollClockKnown_ || clock_gettime(pollClock_, &t) != 0) {
        return 0;
    }
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace tavrin::soak
