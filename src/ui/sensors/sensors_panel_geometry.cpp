/*
 * Turns a screen size and a configuration index into pixel rectangles in two stages: the grid (box
 * size, gap, first corner), then the inner rectangles of one box in absolute screen coordinates.
 * BuildPanelGeometry runs the second stage for each cell of the first. No state is kept, and both
 * stages map an invalid index to 0, so they agree on the configuration.
 */
#include "ui/sensors/sensors_panel_geometry.h"

#include <algorithm>

namespace tavrin {

int ValidPanelConfig(int config) {
    return config >= 0 && config < static_cast<int>(kPanelConfigurations.size()) ? config : 0;
}

const PanelConfiguration& PanelConfigurationOf(int config) {
    return kPanelConfigurations[static_cast<size_t>(ValidPanelConfig(config))];
}

PanelGrid ComputePanelGrid(int screenWidth, int screenHeight, int config) {
    const PanelConfiguration& c = PanelConfigurationOf(config);
    PanelGrid grid;
    grid.columns = c.columns;
    grid.rows = c.rows;
    // A screen too small for the grid's 32-pixel margins gets empty boxes, not negative ones.
    grid.boxWidth = std::clamp((screenWidth - 32 * c.columns + 32) / c.columns, 0, c.maxWidth);
    grid.boxHeight = std::clamp((screenHeight - 32 * c.rows + 32) / c.rows, 0, c.maxHeight);
    // Dividing by one more than the box count reserves outer margins as wide as the gaps. At 1920
    // x 1080 with configuration 0, boxes clamp to 600 x 300, gx is 120 / 4 = 30, gy is min(480 /
    // 3, 150) = 150, and the gap becomes 30.
    const int gx =
        std::min((screenWidth - c.columns * grid.boxWidth) / (c.columns + 1), grid.boxHeight / 2);
    const int gy =
        std::min((screenHeight - c.rows * grid.boxHeight) / (c.rows + 1), grid.boxHeight / 2);
    grid.gap = std::min(gx, gy);
    // The remainder is split evenly, which centres the block: x0 = 30 and y0 = 225 in that
    // example.
    grid.x0 = (screenWidth - (c.columns - 1) * grid.gap - c.columns * grid.boxWidth) / 2;
    grid.y0 = (screenHeight - (c.rows - 1) * grid.gap - c.rows * grid.boxHeight) / 2;
    return grid;
}

SensorBoxGeometry ComputeBoxGeometry(const BoxRect& box, int gap, int config) {
    const int L = box.left, T = box.top, R = box.right, B = box.bottom;
    const int d = B - T;
    // The large boxes of configurations 0..3 get a thick separator and wider bands.
    const bool large = ValidPanelConfig(config) <= 3;
    const int e = large ? d / 4 : d / 3;
    const int f = large ? d / 16 : d / 12;
    // The header's height, reused for the TLV and state bands; d = 300 gives e = 75, f = 18, k =
    // 48.
    const int k = e - f - f / 2;

    SensorBoxGeometry g;
    g.box = box;
    g.thickLine = large;
    g.shadowOffset = std::min(gap / 3, f);
    g.separatorX1 = L + f;
    g.separatorY = T + e;
    g.separatorX2 = R - f;
    g.header = {L + f, T + f, R - f, T + e - f / 2};
    g.tlv = {L + f, T + e, R - f, T + e + k};
    g.units = g.tlv;
    g.valueOnly = {L + f, T + e + f, R - f, B - f};
    const int stateTop = T + e + (d - k - e) / 2;
    g.stateOnly = {L + f, stateTop, R - f, stateTop + k};
    g.stateWithValue = {L + f, B - f / 2 - k, R - f, B - f / 2};
    g.valueWithState = {L + f, T + e + 2 * f, R - f, g.stateWithValue.top};
    return g;
}

std::vector<SensorBoxGeometry> BuildPanelGeometry(int screenWidth, int screenHeight, int config) {
    const PanelGrid grid = ComputePanelGrid(screenWidth, screenHeight, config);
    std::vector<SensorBoxGeometry> cells;
    cells.reserve(static_cast<size_t>(grid.columns * grid.rows));
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
            const int left = grid.x0 + c * (grid.boxWidth + grid.gap);
            const int top = grid.y0 + r * (grid.boxHeight + grid.gap);
            cells.push_back(ComputeBoxGeometry(
                {left, top, left + grid.boxWidth, top + grid.boxHeight}, grid.gap, config));
        }
    }
    return cells;
}

}  // namespace tavrin
