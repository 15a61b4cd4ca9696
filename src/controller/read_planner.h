#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "controller/read_scheduler.h"
#include "controller/read_step.h"
#include "model/controller_image.h"
#include "platform/clock.h"

namespace tavrin {

class JournalMirror;
class PollEvents;

// A read the planner chose: the image, its step, the class it is served as and the classes
// that waited when it was chosen.
struct ReadChoice {
    ControllerImage* image = nullptr;
    ReadStep step;
    ReadClass readClass = ReadClass::kAlarm;
    ReadClassSet waiting;
};

// Decides what the line reads next. It knows what each image still needs (the initial load,
// the alarm reads and the rest of a refresh cycle, the journals through the journal mirror,
// probes of controllers not connected), starts refreshes and cycles when they are due, and
// shares the line's time among the classes of read through its ReadScheduler: alarm reads
// get the share that keeps their round at its aim, probes of silent controllers wait for the
// moment that costs the alarm reads least. Choosing may mark empty slots read and announce
// table resets and journals read through; reading is the poll engine's.
class ReadPlanner {
public:
    ReadPlanner(const Clock& clock, PollEvents& events, JournalMirror& journals,
                uint32_t stepPacingMs)
        : clock_(clock), events_(events), journals_(journals), stepPacingMs_(stepPacingMs) {}

    void SetRequestsPerTick(uint8_t requestsPerTick) { requestsPerTick_ = requestsPerTick; }
    // Shares and cursors start afresh (new images).
    void Reset() { scheduler_.Reset(); }
    // Everything starts afresh, the line's time accounted from `now` (a poll thread starting).
    void Restart(uint32_t now);

    // Before a step's reads: starts the refreshes and cycles that are due, and sets the alarm
    // reads' share from what the line has to carry.
    void PrepareReads(std::span<ControllerImage> images);
    // The next read of the step; no image when nothing waits.
    ReadChoice ChooseNext(std::span<ControllerImage> images);
    // Accounts for a read that started at `start` and held the line `heldMs`.
    void Account(const ReadChoice& choice, uint32_t start, uint32_t heldMs);

    // The initial load of a controller being connected: firmware, clock, status word, sensor
    // and relay records, then their states and readings, each once; nothing once it is done.
    std::optional<ReadStep> ChooseLoadStep(ControllerImage& image);
    // A cycle whose readings and built-in relays are all in closes, and is announced.
    void CloseCycleIfThrough(ControllerImage& image);

    struct LineNeed {
        double alarmShare = 1;
        bool refreshesFit = true;  // whole refreshes of every ready controller fit in a period
    };
    // The share of the reads that keeps every ready controller's alarm round at its aim,
    // kAlarmRoundAimMs, where whole refreshes do not fit in the refresh period.
    LineNeed MeasureLineNeed(std::span<const ControllerImage> images) const;
    const ReadScheduler& Scheduler() const { return scheduler_; }

    // Loading position of a step as a percentage of the whole initial load; -1 when the step
    // has no position.
    static int LoadingPercent(const ReadStep& step, uint32_t sensorCount);

    static constexpr uint32_t kRefreshPeriodMs = 5000;
    // A probe of a controller that did not answer, allowed by its share of the line but held
    // back this long for a better moment, goes at the next chance.
    static constexpr uint32_t kSilentProbeDeferLimitMs = 15000;
    // The longest alarm round a line with more refresh work than a refresh period holds
    // aims at: measured rounds come out about a tenth longer (steps wait for their pacing),
    // and must stay within the 12 s an operator may wait for an alarm.
    static constexpr uint32_t kAlarmRoundAimMs = 10800;

private:
    // The next read of one class an image needs, with the side effects the choice carries
    // (empty slots counted as read, table resets announced, journals reported complete);
    // nothing when it needs none of that class. Steps answered busy wait for the next refresh.
    std::optional<ReadStep> ChooseReadStep(ControllerImage& image, ReadClass readClass);
    std::optional<ReadStep> ChooseAlarmStep(ControllerImage& image);
    static std::optional<ReadStep> ChooseCycleStep(const ControllerImage& image);
    std::optional<std::pair<int, ReadStep>> FindReadCandidate(std::span<ControllerImage> images,
                                                              ReadClass readClass);
    // The first image whose changed states pulled reads, with the first of them.
    static std::optional<std::pair<int, ReadStep>> FindPulledRead(
        std::span<const ControllerImage> images);
    static std::optional<ReadStep> PulledStep(const ControllerImage& image);
    bool SilentProbeFits(std::span<const ControllerImage> images, const ControllerImage& image,
                         bool alarmReadsWait);
    // Milliseconds until the first refresh of a ready controller is due; none: UINT32_MAX.
    uint32_t RefreshSlackMs(std::span<const ControllerImage> images, uint32_t now) const;
    void MarkForRefresh(ControllerImage& image);
    void RestartCycle(ControllerImage& image);

    struct RefreshReads {
        uint32_t alarm = 0;
        uint32_t cycle = 0;
    };
    static RefreshReads CountRefreshReads(const ControllerImage& image);
    static std::optional<ReadStep> SensorRecordsStep(const ControllerData& d);
    static std::optional<ReadStep> RelayRecordsStep(const ControllerData& d);
    static std::optional<ReadStep> SensorStatusStep(const ControllerData& d);
    static std::optional<ReadStep> SensorValuesStep(const ControllerData& d);
    static std::optional<ReadStep> RelayStatusStep(const ControllerData& d);

    const Clock& clock_;
    PollEvents& events_;
    JournalMirror& journals_;
    const uint32_t stepPacingMs_;
    uint8_t requestsPerTick_ = 1;
    ReadScheduler scheduler_;                 // with the rotating read cursor of each class
    bool alarmReadsWaited_ = false;           // alarm reads waited at the previous read choice
    bool refreshesFit_ = true;                // as the last MeasureLineNeed found
    uint32_t lineTimeCharged_ = 0;            // tick up to which the line's time is accounted
    std::optional<uint32_t> probeHeldSince_;  // a probe its share allows waits for its moment
    double requestHeldMs_ = 0;                // how long a read request holds the line, on average
};

}  // namespace tavrin
