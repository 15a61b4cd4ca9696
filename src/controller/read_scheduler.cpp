#include "controller/read_scheduler.h"

#include <algorithm>

namespace tavrin {
namespace {

size_t Index(ReadClass c) {
    return static_cast<size_t>(c);
}

}  // namespace

bool ReadScheduler::Owed(ReadClass c, ReadClassSet waiting) const {
    return waiting[Index(c)] && credit_[Index(c)] > 0;
}

std::optional<ReadClass> ReadScheduler::Choose(ReadClassSet waiting) const {
    // Within its cap a probe goes first: a controller coming back is news for the operator,
    // and the moment a long probe does least harm does not last.
    if (waiting[Index(ReadClass::kSilentProbe)] &&
        (credit_[Index(ReadClass::kSilentProbe)] >= 0 ||
         waiting == ReadClassSet().set(Index(ReadClass::kSilentProbe)))) {
        return ReadClass::kSilentProbe;
    }
    for (ReadClass floor : {ReadClass::kCycle, ReadClass::kJournal}) {
        if (Owed(floor, waiting)) {
            return floor;
        }
    }
    for (ReadClass c : {ReadClass::kAlarm, ReadClass::kCycle, ReadClass::kJournal}) {
        if (waiting[Index(c)]) {
            return c;
        }
    }
    return std::nullopt;
}

void ReadScheduler::Charge(ReadClass served, ReadClassSet waiting, uint32_t milliseconds) {
    const double time = milliseconds;
    const std::array<double, kReadClassCount> shares = {0, shares_.cycleFloor, shares_.journalFloor,
                                                        shares_.silentProbeCap};
    // The floors are shares of the time the line gives to reads: a probe waiting out a
    // silent unit, itself capped, earns them nothing to be served ahead of the alarm reads
    // that came due meanwhile.
    const bool probing = served == ReadClass::kSilentProbe;
    for (size_t c = 0; c < kReadClassCount; ++c) {
        if (waiting[c] && (!probing || c == Index(ReadClass::kSilentProbe))) {
            credit_[c] += shares[c] * time;
        }
    }
    credit_[Index(served)] -= time;
    // A floor is a guarantee, not a debt: time a floor class got beyond it because nothing
    // more urgent waited is not held against it later. A cap is a debt: a long probe is paid
    // back in full before the next one while other reads wait.
    for (ReadClass floor : {ReadClass::kCycle, ReadClass::kJournal}) {
        credit_[Index(floor)] = std::clamp(credit_[Index(floor)], -time, time);
    }
    double& probe = credit_[Index(ReadClass::kSilentProbe)];
    probe = std::min(probe, 0.0);
    credit_[Index(ReadClass::kAlarm)] = 0;
}

void ReadScheduler::Idle(ReadClassSet waiting, uint32_t milliseconds) {
    if (waiting[Index(ReadClass::kSilentProbe)]) {
        double& probe = credit_[Index(ReadClass::kSilentProbe)];
        probe = std::min(probe + shares_.silentProbeCap * milliseconds, 0.0);
    }
}

void ReadScheduler::Reset() {
    credit_.fill(0);
    cursors_.fill(-1);
}

}  // namespace tavrin
