#pragma once

#include <map>
#include <memory>

#include "ui/trends_host.h"

namespace tavrin {

class TrendWindow;

// The station's trend windows, one per controller, over the history file of the published
// model.
class TrendWindows {
public:
    static TrendWindows& Instance();

    // Opens the controller's window (or brings it to front). With sensors: they are added to
    // its chart; without: a new window shows the controller's first sensors.
    TrendWindow* Open(const TrendRequest& request);
    void CloseAll();
    TrendWindow* WindowOf(uint8_t address) const;

private:
    std::map<uint8_t, std::unique_ptr<TrendWindow>> windows_;
};

// Makes the station's trends available (the menu item, the tables' "Тренд").
void InstallTrendWindows();

}  // namespace tavrin
