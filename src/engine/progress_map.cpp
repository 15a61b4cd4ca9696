/*
 * Holds a percentage per address under one lock and yields the smallest, so the slowest controller
 * sets the figure.
 */
#include "engine/progress_map.h"

#include <algorithm>

namespace tavrin {

bool ProgressMap::Set(uint8_t address, int percent) {
    TCsLock hold(lock_);
    auto [it, inserted] = percents_.try_emplace(address, percent);
    if (inserted) {
        return true;
    }
    bool changed = it->second != percent;
    it->second = percent;
    return changed;
}

bool ProgressMap::Remove(uint8_t address) {
    TCsLock hold(lock_);
    return percents_.erase(address) != 0;
}

void ProgressMap::Clear() {
    TCsLock hold(lock_);
    percents_.clear();
}

int ProgressMap::Minimum() const {
    TCsLock hold(lock_);
    if (percents_.empty()) {
        return -1;
    }
    // Starts above 100 so that larger entries lose to a normal one: 30 and 200 give 30, 200 alone
    // gives -1.
    int least = 1000;
    for (const auto& [address, percent] : percents_) {
        least = std::min(least, percent);
    }
    return least > 100 ? -1 : least;
}

}  // namespace tavrin
