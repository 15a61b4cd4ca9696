#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tavrin {

// What the trend window is asked to show: a controller's sensors by number (none: the
// operator picks them in the window).
struct TrendRequest {
    uint8_t address = 0;
    std::vector<unsigned> sensors;
};

// The trend windows come with their own library, which installs these when it is built into
// the program; without them the station has no trends.
struct TrendsHost {
    // Opens the controller's trend window (or brings it to front) with the sensors on it.
    std::function<void(const TrendRequest&)> open;
    // Closes every trend window: the station ends and the model they read goes.
    std::function<void()> closeAll;
};
TrendsHost& Trends();

inline bool TrendsAvailable() {
    return static_cast<bool>(Trends().open);
}
// Opens the trend window when trends are built in.
void OpenTrends(const TrendRequest& request);
void CloseTrends();

}  // namespace tavrin
