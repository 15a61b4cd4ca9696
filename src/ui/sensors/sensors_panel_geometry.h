#pragma once

#include <array>
#include <vector>

namespace tavrin {

// One panel configuration: a fixed grid of boxes and the largest box it allows.
struct PanelConfiguration {
    const char* label;
    int columns;
    int rows;
    int maxWidth;
    int maxHeight;
};

inline constexpr std::array<PanelConfiguration, 8> kPanelConfigurations = {{
    {"3 x 2", 3, 2, 600, 300},
    {"3 x 3", 3, 3, 600, 300},
    {"4 x 3", 4, 3, 400, 200},
    {"4 x 4", 4, 4, 400, 200},
    {"6 x 4", 6, 4, 300, 150},
    {"6 x 6", 6, 6, 300, 150},
    {"8 x 6", 8, 6, 200, 100},
    {"8 x 8", 8, 8, 200, 100},
}};

// The configuration of a `Config` value; values outside the table mean configuration 0.
int ValidPanelConfig(int config);
const PanelConfiguration& PanelConfigurationOf(int config);

// A rectangle as left, top and the exclusive right and bottom edges.
struct BoxRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const BoxRect&) const = default;
};

// Where everything of one grid cell goes.
struct SensorBoxGeometry {
    BoxRect box;
    int shadowOffset = 0;  // the same along x and y
    int separatorX1 = 0;
    int separatorY = 0;
    int separatorX2 = 0;
    bool thickLine = false;
    BoxRect header;  // name left, component right
    BoxRect tlv;     // TLV text left, units right (the same rectangle as units)
    BoxRect units;
    BoxRect valueOnly;       // the reading when there is no state text
    BoxRect stateOnly;       // the state when there is no reading
    BoxRect valueWithState;  // the reading above a state
    BoxRect stateWithValue;  // the state below a reading
};

// The grid for a screen: box size, the gap between boxes and the first box's corner.
struct PanelGrid {
    int columns = 0;
    int rows = 0;
    int boxWidth = 0;
    int boxHeight = 0;
    int gap = 0;
    int x0 = 0;
    int y0 = 0;
};

PanelGrid ComputePanelGrid(int screenWidth, int screenHeight, int config);
// The inner rectangles of a box of the configuration placed with the grid's gap.
SensorBoxGeometry ComputeBoxGeometry(const BoxRect& box, int gap, int config);
// Every cell of the grid in row-major order (first row left to right, then the next row).
std::vector<SensorBoxGeometry> BuildPanelGeometry(int screenWidth, int screenHeight, int config);

}  // namespace tavrin
