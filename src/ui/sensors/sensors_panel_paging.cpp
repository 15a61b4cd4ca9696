#include "ui/sensors/sensors_panel_paging.h"

#include "platform/clock.h"

namespace tavrin {

void PanelPaging::Reset(uint32_t now) {
    current_ = 0;
    pageTime_ = now;
}

const PanelPage* PanelPaging::Current(const Pages& pages) const {
    return current_ >= 0 && current_ < static_cast<int>(pages.size())
               ? &pages[static_cast<size_t>(current_)]
               : nullptr;
}

bool PanelPaging::SwitchTo(int page, uint32_t now) {
    current_ = page;
    pageTime_ = now;
    return true;
}

bool PanelPaging::Step(const Pages& pages, uint32_t now) {
    const int count = static_cast<int>(pages.size());
    const uint32_t elapsed = TicksSince(pageTime_, now);
    const PanelPage* shown = Current(pages);

    if (shown != nullptr && PageHasAlarm(*shown)) {
        // Alarm pages take turns; the others wait until no alarm is left.
        for (int step = 1; step < count; ++step) {
            const int next = (current_ + step) % count;
            if (PageHasAlarm(pages[static_cast<size_t>(next)])) {
                return elapsed >= alertSwitchPeriodMs_ && SwitchTo(next, now);
            }
        }
        return false;
    }
    for (int page = 0; page < count; ++page) {
        if (PageHasAlarm(pages[static_cast<size_t>(page)])) {
            return SwitchTo(page, now);  // an alarm is shown at once
        }
    }
    if (count == 0) {
        return false;
    }
    if (shown == nullptr) {
        // The pages shrank below the index: a wall display must not stay blank for a whole
        // period while there are sensors to show.
        return SwitchTo(0, now);
    }
    const int next = current_ < count - 1 ? current_ + 1 : 0;
    if (elapsed < switchPeriodMs_ || next == current_) {
        return false;
    }
    return SwitchTo(next, now);
}

}  // namespace tavrin
