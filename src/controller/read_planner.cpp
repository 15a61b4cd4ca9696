// Choosing what the line reads next: what each image needs, and which class of read goes.
#include "controller/read_planner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "controller/journal_mirror.h"
#include "controller/poll_events.h"

namespace tavrin {
namespace {

constexpr int kSensorRecordsPerRead = 3;
constexpr int kRelayRecordsPerRead = 15;
constexpr int kStatusBytesPerRead = 128;
constexpr int kReadingsPerRead = 56;

// The window of a read: from the first unread entry at most `width` entries on, ending at
// the last unread entry of that range (read entries in between are read again).
template <size_t N>
std::optional<ReadStep> Window(ReadKind kind, const std::array<uint32_t, N>& readFlags, int limit,
                               int width) {
    for (int first = 0; first < limit; ++first) {
        if (readFlags[first] == 0) {
            int last = first;
            for (int i = first; i < limit && i < first + width; ++i) {
                if (readFlags[i] == 0) {
                    last = i;
                }
            }
            return ReadStep{kind, first, last - first + 1};
        }
    }
    return std::nullopt;
}

// Status bytes travel two to a register: the count must be even. An odd block takes the
// byte after it when there is one below `limit` (an empty slot's byte, read again or for
// nothing), so that a controller with an odd number of devices still needs one request a
// round; a single byte at the end takes the byte before it; a block that reaches the end
// leaves its last byte to the next read.
ReadStep MakeEven(ReadStep step, int limit) {
    if (step.count % 2 == 0) {
        return step;
    }
    if (step.first + step.count < limit && step.count < kStatusBytesPerRead) {
        ++step.count;
    } else if (step.count == 1) {
        step.count = 2;
        if (step.first > 0) {
            --step.first;
        }
    } else {
        --step.count;
    }
    return step;
}

}  // namespace

void ReadPlanner::Restart(uint32_t now) {
    scheduler_.Reset();
    lineTimeCharged_ = now;
    alarmReadsWaited_ = false;
    refreshesFit_ = true;
    probeHeldSince_.reset();
}

// A refresh never waits for the journals or the readings, but it does not restart alarm
// reads still under way: on a full line that would ask for status words for ever.
void ReadPlanner::PrepareReads(std::span<ControllerImage> images) {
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
    const LineNeed need = MeasureLineNeed(images);
    scheduler_.SetAlarmShare(need.alarmShare);
    refreshesFit_ = need.refreshesFit;
}

void ReadPlanner::Account(const ReadChoice& choice, uint32_t start, uint32_t held) {
    if (choice.step.kind != ReadKind::kProbe) {
        requestHeldMs_ += (std::min(held, stepPacingMs_) - requestHeldMs_) / 32;
    }
    if (choice.step.kind == ReadKind::kProbe) {
        choice.image->probeMs = held;
        probeHeldSince_.reset();
    }
    // A step holds the line for its share of a tick at least, longer when it waited out a
    // silent unit.
    const uint32_t slot = stepPacingMs_ / std::max<uint32_t>(requestsPerTick_, 1);
    scheduler_.Charge(choice.readClass, choice.waiting, std::max(slot, held));
    lineTimeCharged_ = start + std::max(slot, held);
}

ReadPlanner::LineNeed ReadPlanner::MeasureLineNeed(std::span<const ControllerImage> images) const {
    // A step starts its pacing at its last request, so the requests before it in the step
    // add their own time to the tick: the line carries fewer than RequestsPerTick per pacing.
    const double perTick = std::max<uint8_t>(requestsPerTick_, 1);
    const double requestMs = (stepPacingMs_ + (perTick - 1) * requestHeldMs_) / perTick;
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

ReadChoice ReadPlanner::ChooseNext(std::span<ControllerImage> images) {
    ReadChoice choice;
    std::array<std::pair<int, ReadStep>, kReadClassCount> candidates;
    for (size_t c = 0; c < kReadClassCount; ++c) {
        const auto readClass = static_cast<ReadClass>(c);
        if (auto found = FindReadCandidate(images, readClass)) {
            candidates[c] = *found;
            choice.waiting.set(c);
        }
    }
    // A probe held back still earns its share of the line while it waits, idle or not.
    const uint32_t now = clock_.TickCount();
    if (static_cast<int32_t>(now - lineTimeCharged_) > 0) {
        scheduler_.Idle(choice.waiting, now - lineTimeCharged_);
        lineTimeCharged_ = now;
    }
    const bool alarmReadsWait = choice.waiting[static_cast<size_t>(ReadClass::kAlarm)];
    ReadClassSet eligible = choice.waiting;
    constexpr auto kProbe = static_cast<size_t>(ReadClass::kSilentProbe);
    if (!eligible[kProbe]) {
        probeHeldSince_.reset();
    } else if (!SilentProbeFits(images, images[static_cast<size_t>(candidates[kProbe].first)],
                                alarmReadsWait)) {
        eligible.reset(kProbe);
    }
    alarmReadsWaited_ = alarmReadsWait;
    constexpr auto kJournal = static_cast<size_t>(ReadClass::kJournal);
    if (choice.waiting[kJournal]) {
        const auto& [position, batch] = candidates[kJournal];
        scheduler_.SetJournalBacklog(
            journals_.IsBacklog(images[static_cast<size_t>(position)], batch));
    }
    // Reads that a new state pulled go before everything else, right after the alarm read
    // that found the state; they are readings and built-in relays, and the rest of the
    // cycles pays for them, not the alarm round.
    if (auto pulled = FindPulledRead(images)) {
        choice.readClass = ReadClass::kCycle;
        choice.waiting.set(static_cast<size_t>(ReadClass::kCycle));
        choice.image = &images[static_cast<size_t>(pulled->first)];
        choice.step = pulled->second;
        return choice;
    }
    std::optional<ReadClass> chosen = scheduler_.Choose(eligible);
    if (!chosen) {
        return choice;
    }
    const auto& [position, step] = candidates[static_cast<size_t>(*chosen)];
    scheduler_.Cursor(*chosen) = position;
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
bool ReadPlanner::SilentProbeFits(std::span<const ControllerImage> images,
                                  const ControllerImage& image, bool alarmReadsWait) {
    const uint32_t now = clock_.TickCount();
    if (!alarmReadsWait && (alarmReadsWaited_ || image.probeMs <= RefreshSlackMs(images, now))) {
        return true;
    }
    if (scheduler_.Credit(ReadClass::kSilentProbe) < 0) {
        probeHeldSince_.reset();  // its share of the line holds it back anyway
        return false;
    }
    if (!probeHeldSince_) {
        probeHeldSince_ = now;
    }
    return TicksSince(*probeHeldSince_, now) >= kSilentProbeDeferLimitMs;
}

uint32_t ReadPlanner::RefreshSlackMs(std::span<const ControllerImage> images, uint32_t now) const {
    uint32_t slack = UINT32_MAX;
    for (const ControllerImage& image : images) {
        if (image.linkUp && image.imageReady) {
            const uint32_t since = std::min(TicksSince(image.refreshTick, now), kRefreshPeriodMs);
            slack = std::min(slack, kRefreshPeriodMs - since);
        }
    }
    return slack;
}

std::optional<std::pair<int, ReadStep>> ReadPlanner::FindPulledRead(
    std::span<const ControllerImage> images) {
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
std::optional<std::pair<int, ReadStep>> ReadPlanner::FindReadCandidate(
    std::span<ControllerImage> images, ReadClass readClass) {
    const int count = static_cast<int>(images.size());
    const int cursor = scheduler_.Cursor(readClass);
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

// Alarm reads start afresh every period, and the journal pointers are due again. The rest of
// the cycle (readings, built-in relays) starts afresh only once the previous one is through,
// so that on a full line it still comes round to its end rather than re-reading the first
// readings for ever.
void ReadPlanner::MarkForRefresh(ControllerImage& image) {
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
void ReadPlanner::RestartCycle(ControllerImage& image) {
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

std::optional<ReadStep> ReadPlanner::ChooseReadStep(ControllerImage& image, ReadClass readClass) {
    if (!image.linkUp) {
        const bool probeClass =
            readClass == (image.notAnswering ? ReadClass::kSilentProbe : ReadClass::kAlarm);
        if (!probeClass || image.modelKind == kModelForeign ||
            clock_.TickCount() <= image.nextProbeTick) {
            return std::nullopt;
        }
        return ReadStep{ReadKind::kProbe, 0, 0};
    }
    if (!image.imageReady) {
        return readClass == ReadClass::kAlarm ? ChooseLoadStep(image) : std::nullopt;
    }
    switch (readClass) {
        case ReadClass::kAlarm:
            return ChooseAlarmStep(image);
        case ReadClass::kCycle:
            return ChooseCycleStep(image);
        case ReadClass::kJournal:
            return journals_.ChooseStep(image);
        default:
            return std::nullopt;
    }
}

// The initial load, in the controller's order; the load ends with the journal pointers.
std::optional<ReadStep> ReadPlanner::ChooseLoadStep(ControllerImage& image) {
    ControllerData& d = image.data;
    if (!d.firmwareNumberRead) {
        return ReadStep{ReadKind::kFirmwareNumber};
    }
    if (!d.firmwareTextRead) {
        return ReadStep{ReadKind::kFirmwareText};
    }
    if (!d.controllerTimeRead) {
        return ReadStep{ReadKind::kClock};
    }
    if (!d.statusRead) {
        return ReadStep{ReadKind::kStatus};
    }
    if (auto step = SensorRecordsStep(d)) {
        return step;
    }
    for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
        if (d.sensors[slot].IsEmpty()) {
            d.sensorStatusRead[slot] = d.sensorValueRead[slot] = 1;
        }
    }
    if (auto step = RelayRecordsStep(d)) {
        return step;
    }
    for (int i = 0; i < kMaxRelays; ++i) {
        if (d.relays[i].IsEmpty()) {
            d.relayStatusRead[i] = 1;
        }
    }
    for (auto next : {SensorStatusStep, SensorValuesStep, RelayStatusStep}) {
        if (auto step = next(d)) {
            return step;
        }
    }
    if (!d.builtInRelayStatesRead) {
        return ReadStep{ReadKind::kBuiltInRelays};
    }
    if (!d.journalInfoRead) {
        return ReadStep{ReadKind::kJournalPointers};
    }
    return std::nullopt;
}

// What decides alarms on a ready controller: its status word, its tables after the
// controller reported them changed, the sensor and relay status bytes.
std::optional<ReadStep> ReadPlanner::ChooseAlarmStep(ControllerImage& image) {
    ControllerData& d = image.data;
    if (!d.statusRead && !IsBusy(image, ReadKind::kStatus)) {
        return ReadStep{ReadKind::kStatus};
    }
    auto step = SensorRecordsStep(d);
    if (step && !IsBusy(image, step->kind)) {
        return step;
    }
    if (!step && image.sensorsResetPending) {
        image.sensorsResetPending = 0;
        events_.OnSensorTableChanged(image.address);
    }
    step = RelayRecordsStep(d);
    if (step && !IsBusy(image, step->kind)) {
        return step;
    }
    if (!step && image.relaysResetPending) {
        image.relaysResetPending = 0;
        events_.OnRelayTableChanged(image.address);
    }
    for (auto next : {SensorStatusStep, RelayStatusStep}) {
        step = next(d);
        if (step && !IsBusy(image, step->kind)) {
            return step;
        }
    }
    return std::nullopt;
}

// The rest of a refresh cycle: readings and built-in relays. The journal pointers are the
// journals' own reads.
std::optional<ReadStep> ReadPlanner::ChooseCycleStep(const ControllerImage& image) {
    const ControllerData& d = image.data;
    std::optional<ReadStep> step = SensorValuesStep(d);
    if (step && !IsBusy(image, step->kind)) {
        return step;
    }
    if (!d.builtInRelayStatesRead && !IsBusy(image, ReadKind::kBuiltInRelays)) {
        return ReadStep{ReadKind::kBuiltInRelays};
    }
    return std::nullopt;
}

// A cycle whose readings and built-in relays are all in closes: its measurement rows are
// written and the windows told that the controller's data was refreshed.
void ReadPlanner::CloseCycleIfThrough(ControllerImage& image) {
    if (!image.cycleOpen || !image.imageReady || ChooseCycleStep(image)) {
        return;
    }
    image.cycleOpen = 0;
    events_.OnControllerDataRefreshed(image.address);
    events_.OnPollCycleRead(image.address);
}

// The requests one refresh of a ready controller takes: its alarm reads (status word, sensor
// and relay status blocks) and the rest of its cycle (readings, built-in relays).
ReadPlanner::RefreshReads ReadPlanner::CountRefreshReads(const ControllerImage& image) {
    const ControllerData& d = image.data;
    RefreshReads reads{1, 1};
    if (d.statusRead && !d.measurementRunning) {
        return reads;
    }
    int lastCounted = -1;  // blocks of status bytes are counted from the first unread entry
    for (int slot = 0; slot < static_cast<int>(d.sensorCount); ++slot) {
        if (!d.sensors[slot].IsEmpty() && slot > lastCounted) {
            ++reads.alarm;
            lastCounted = slot + kStatusBytesPerRead - 1;
        }
    }
    lastCounted = -1;
    for (int slot = 0; slot < static_cast<int>(d.sensorCount); ++slot) {
        if (!d.sensors[slot].IsEmpty() && slot > lastCounted) {
            ++reads.cycle;
            lastCounted = slot + kReadingsPerRead - 1;
        }
    }
    lastCounted = -1;
    for (int i = 0; i < kMaxRelays; ++i) {
        if (!d.relays[i].IsEmpty() && i > lastCounted) {
            ++reads.alarm;
            lastCounted = i + kStatusBytesPerRead - 1;
        }
    }
    return reads;
}

std::optional<ReadStep> ReadPlanner::SensorRecordsStep(const ControllerData& d) {
    const int sensorCount = static_cast<int>(d.sensorCount);
    for (int slot = 0; slot < sensorCount; ++slot) {
        if (!d.sensorRead[slot]) {
            return ReadStep{ReadKind::kSensorRecords, slot,
                            std::min(kSensorRecordsPerRead, sensorCount - slot)};
        }
    }
    return std::nullopt;
}

std::optional<ReadStep> ReadPlanner::RelayRecordsStep(const ControllerData& d) {
    for (int i = 0; i < kMaxRelays; ++i) {
        if (!d.relayRead[i]) {
            return ReadStep{ReadKind::kRelayRecords, i,
                            std::min(kRelayRecordsPerRead, kMaxRelays - i)};
        }
    }
    return std::nullopt;
}

std::optional<ReadStep> ReadPlanner::SensorStatusStep(const ControllerData& d) {
    const int limit = static_cast<int>(d.sensorCount);
    auto step = Window(ReadKind::kSensorStatus, d.sensorStatusRead, limit, kStatusBytesPerRead);
    return step ? std::optional<ReadStep>(MakeEven(*step, limit)) : std::nullopt;
}

std::optional<ReadStep> ReadPlanner::SensorValuesStep(const ControllerData& d) {
    return Window(ReadKind::kSensorValues, d.sensorValueRead, static_cast<int>(d.sensorCount),
                  kReadingsPerRead);
}

std::optional<ReadStep> ReadPlanner::RelayStatusStep(const ControllerData& d) {
    auto step = Window(ReadKind::kRelayStatus, d.relayStatusRead, kMaxRelays, kStatusBytesPerRead);
    return step ? std::optional<ReadStep>(MakeEven(*step, kMaxRelays)) : std::nullopt;
}

// What changed states pulled: their readings, from the first of them (one window of them),
// then the built-in relays they may have switched.
std::optional<ReadStep> ReadPlanner::PulledStep(const ControllerImage& image) {
    const int limit = static_cast<int>(image.data.sensorCount);
    const int first = std::countr_zero(image.readingsPulled);
    if (image.readingsPulled != 0 && first < limit && !IsBusy(image, ReadKind::kSensorValues)) {
        const int end = std::min(limit, first + kReadingsPerRead);
        const int last = 63 - std::countl_zero(image.readingsPulled & SlotMask(first, end - first));
        return ReadStep{ReadKind::kSensorValues, first, last - first + 1, true};
    }
    if (image.builtInRelaysPulled && !IsBusy(image, ReadKind::kBuiltInRelays)) {
        return ReadStep{ReadKind::kBuiltInRelays, 0, 0, true};
    }
    return std::nullopt;
}

int ReadPlanner::LoadingPercent(const ReadStep& step, uint32_t sensorCount) {
    const double c = sensorCount;
    double position = -1;
    switch (step.kind) {
        case ReadKind::kFirmwareNumber:
            position = 0;
            break;
        case ReadKind::kSensorRecords:
            position = step.first * 68.0 + 16;
            break;
        case ReadKind::kRelayRecords:
            position = step.first * 16.0 + 68 * c + 16;
            break;
        case ReadKind::kSensorStatus:
            position = step.first + 68 * c + 3968;
            break;
        case ReadKind::kSensorValues:
            position = 69 * c + 4.0 * step.first + 3968;
            break;
        case ReadKind::kRelayStatus:
            position = step.first + 73 * c + 3968;
            break;
        default:
            return -1;
    }
    return std::min(100, static_cast<int>(position / (73 * c + 4215) * 100));
}

}  // namespace tavrin
