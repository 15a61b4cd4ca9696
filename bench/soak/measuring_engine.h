#pragma once

#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine.h"

namespace tavrin::soak {

// What the run took until one controller first became ready.
struct ReadyFigures {
    bool ready = false;
    double seconds = 0;      // from Start
    uint64_t ownSteps = 0;   // poll steps spent on this controller until then
    uint64_t lineSteps = 0;  // poll steps the whole line carried until then
};

// Process and poll-thread CPU seconds at one moment.
struct CpuMark {
    std::chrono::steady_clock::time_point at;
    double process = 0;
    double pollThread = 0;
};

// Figures taken from the poll engine's events, with timestamps taken on the poll thread:
// every poll step (one paced request) raises OnControllerImage once, so counting those counts
// the steps; the first OnControllerReady of each controller is its time to ready.
class PollMeasurements : public PollEvents {
public:
    explicit PollMeasurements(size_t controllerCount) : controllerCount_(controllerCount) {}

    // Starts the clock of the figures; the calling thread is the one that starts polling.
    void Begin();
    std::chrono::steady_clock::time_point Origin() const { return origin_; }

    ReadyFigures Ready(uint8_t address) const;
    bool AllReady() const { return readyCount_ == controllerCount_; }
    // CPU when the last controller became ready; valid once AllReady.
    CpuMark AllReadyMark() const;
    CpuMark MarkNow() const;
    uint64_t LineSteps() const { return lineSteps_; }
    int LinksLost() const { return linksLost_; }
    // Every request the plant receives (from the plant's server thread): the readings and
    // status reads are timed on the line.
    void NoteRequest(uint8_t unit, const std::vector<uint8_t>& pdu);
    // The longest one of a controller's readings went unread in steady state, up to `end`
    // (-1 before it): steady state starts once every controller was ready and then had its
    // readings read; how long that first round took. How many reads of its readings there
    // were once every controller was ready.
    double ReadingsAgeSeconds(uint8_t address, std::chrono::steady_clock::time_point end) const;
    int ReadingsRefreshes(uint8_t address) const;
    double FirstReadingsRoundSeconds() const;
    // The longest a controller went without a read of its sensor statuses (seen from the state
    // reported for its sensor 1) between two reads after every controller was ready, or from
    // the last one to `end`: the longest a threshold excess can stay unseen in steady state.
    double AlarmRoundSeconds(uint8_t address, std::chrono::steady_clock::time_point end) const;
    // For every sensor state that changed once every controller was ready: the seconds from
    // the status request that found it to the next request for that controller's readings.
    std::vector<double> StateToReadingSeconds() const;

private:
    void OnControllerImage(uint8_t address, bool linkUp, bool imageReady, bool everConnected,
                           const ControllerData& data) override;
    void OnControllerReady(uint8_t address) override;
    void OnControllerLost(uint8_t address) override;
    void OnSensorNormal(uint8_t address, int index) override;
    void OnSensorThreshold1(uint8_t address, int index) override;
    void OnSensorThreshold2(uint8_t address, int index) override;
    void OnSensorNotAnswering(uint8_t address, int index) override;
    void OnSensorFaulty(uint8_t address, int index) override;
    void OnSensorOverflow(uint8_t address, int index) override;
    void OnSensorShortCircuit(uint8_t address, int index) override;

    // The sensor states as their events report them (0 = none reported yet).
    enum class SensorState : uint8_t {
        kUnknown,
        kNormal,
        kThreshold1,
        kThreshold2,
        kNotAnswering,
        kFaulty,
        kOverflow,
        kShortCircuit
    };

    double PollThreadCpuSeconds() const;
    void NoteSensorState(uint8_t address, int index, SensorState state);

    const size_t controllerCount_;
    std::chrono::steady_clock::time_point origin_;
    std::thread::id startingThread_;
    std::atomic<uint64_t> lineSteps_{0};
    std::atomic<size_t> readyCount_{0};
    std::atomic<int> linksLost_{0};
    std::atomic<bool> pollClockKnown_{false};
    clockid_t pollClock_{};
    mutable std::mutex mutex_;
    std::array<uint64_t, 256> ownSteps_{};
    std::array<ReadyFigures, 256> ready_{};
    CpuMark allReady_;
    // Readings, as requested on the line: when each was last read, the longest gap between
    // two reads of one of them, reads counted; when the statuses were last asked for.
    std::array<std::array<std::chrono::steady_clock::time_point, kMaxSensorSlots>, 256>
        readingAt_{};
    std::array<double, 256> readingsGap_{};
    std::array<int, 256> readingsRefreshes_{};
    std::array<std::chrono::steady_clock::time_point, 256> statusRequestAt_{};
    std::array<bool, 256> readSinceReady_{};
    size_t unitsReadSinceReady_ = 0;
    std::chrono::steady_clock::time_point steadyAt_{};
    bool Steady() const { return steadyAt_ != std::chrono::steady_clock::time_point{}; }
    // Sensor statuses: when last read, the longest gap between two reads in steady state.
    std::array<std::chrono::steady_clock::time_point, 256> statusAt_{};
    std::array<double, 256> statusGap_{};
    // State changes: the last state of every sensor, when a change still waits for its
    // controller's readings, and every wait measured.
    std::array<std::array<SensorState, kMaxSensorSlots>, 256> sensorState_{};
    std::array<std::chrono::steady_clock::time_point, 256> changeAt_{};
    std::array<bool, 256> changeWaits_{};
    std::vector<double> stateToReading_;
};

// The station's Engine as the program runs it, with the pacing given, measured by its
// observer.
class MeasuringEngine : public PollMeasurements, public Engine {
public:
    MeasuringEngine(IWindowPoster& poster, std::filesystem::path stationDirectory,
                    uint32_t pacingMs, size_t controllerCount);

    // Start with the clock of the figures started just before.
    bool StartMeasured(const Settings& settings);

    uint8_t StepsPerTick() const { return Poll().GetRequestsPerTick(); }
    uint32_t PacingMs() const { return Poll().GetStepPacingMs(); }
};

// CPU seconds of the whole process (user and system).
double ProcessCpuSeconds();

}  // namespace tavrin::soak
