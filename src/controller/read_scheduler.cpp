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
    for (ReadClass owed : {ReadClass::kAlarm, ReadClass::kCycle, ReadClass::kJournal}) {
        if (Owed(owed, waiting)) {
            return owed;
        }
    }
    // Beyond what they are owed: the rest of the refresh cycles before a further alarm
    // round, the journals only when neither waits.
    for (ReadClass c : {ReadClass::kCycle, ReadClass::kAlarm, ReadClass::kJournal}) {
        if (waiting[Index(c)]) {
            return c;
        }
    }
    return std::nullopt;
}

void ReadScheduler::Charge(ReadClass served, ReadClassSet waiting, uint32_t milliseconds) {
    const double time = milliseconds;
    const std::array<double, kReadClassCount> shares = {
        alarmShare_, shares_.cycleFloor, journalBacklog_ ? shares_.journalFloor : shares_.newsFloor,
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
    for (ReadClass floor : {ReadClass::kAlarm, ReadClass::kCycle, ReadClass::kJournal}) {
        credit_[Index(floor)] = std::clamp(credit_[Index(floor)], -time, time);
    }
    double& probe = credit_[Index(ReadClass::kSilentProbe)];
    probe = std::min(probe, 0.0);
}

void ReadScheduler::SetAlarmShare(double share) {
    alarmShare_ = std::clamp(share, 0.0, 1 - shares_.cycleFloor - shares_.journalFloor);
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
