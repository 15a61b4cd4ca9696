#pragma once

#include <cstdint>

#include "ui/sensors/sensors_panel_pages.h"

namespace tavrin {

// Which page the panel shows: pages holding alarms first, alternating among themselves every
// alert period; without alarms every page in turn, each for the switch period.
class PanelPaging {
public:
    PanelPaging(int switchPeriodSeconds, int alertSwitchPeriodSeconds)
        : switchPeriodMs_(static_cast<uint32_t>(switchPeriodSeconds) * 1000u),
          alertSwitchPeriodMs_(static_cast<uint32_t>(alertSwitchPeriodSeconds) * 1000u) {}

    // Starts again at page 0, shown from now.
    void Reset(uint32_t now);
    // One step at the tick count now; true when the current page changed.
    bool Step(const Pages& pages, uint32_t now);

    int CurrentPage() const { return current_; }
    // The current page, or nullptr when the index names none (the pages shrank).
    const PanelPage* Current(const Pages& pages) const;

private:
    bool SwitchTo(int page, uint32_t now);

    uint32_t switchPeriodMs_;
    uint32_t alertSwitchPeriodMs_;
    int current_ = 0;
    uint32_t pageTime_ = 0;
};

}  // namespace tavrin
