#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/sensor_record.h"
#include "ui/report/report_list_model.h"

namespace tavrin {

struct ControllerSnapshot;

// Item data of a readings row: the sensor index in the low byte and these classes.
enum SensorsViewItemBits : uint32_t {
    kSensorsItemIndexMask = 0x00FF,
    kSensorsItemNoName = 0x0100,
    kSensorsItemUnknownComponent = 0x0200,
    kSensorsItemNoReading = 0x0400,
    kSensorsItemAlarm = 0x0800,
    kSensorsItemNewOrPassive = 0x1000,
    kSensorsItemNotReady = 0x2000,
    kSensorsItemNotRunning = 0x4000,
};

// The filters of the readings view, in the order of the combo.
enum SensorsViewFilter : int {
    kSensorsFilterAll = 0,
    kSensorsFilterExceeded = 1,
    kSensorsFilterFaulty = 2,
    kSensorsFilterNew = 3,
};

inline constexpr int kSensorSlots = 64;

// One controller's sensors as the readings view needs them, taken from one snapshot.
struct SensorsSnapshot {
    bool ready = false;
    bool running = false;  // ready and measuring
    bool compact = false;  // the 8-sensor model
    std::array<bool, kSensorSlots> installed{};
    std::array<SensorRecord, kSensorSlots> records{};
    std::array<uint8_t, kSensorSlots> status{};
    std::array<uint32_t, kSensorSlots> valueBits{};
};

SensorsSnapshot ReadSensorsSnapshot(const ControllerSnapshot& controller);

// The row of an installed sensor: "ID", "Название", "Компонент", "Показания", "Состояние".
ReportRow MakeSensorsViewRow(const SensorsSnapshot& sensors, int index);
// Whether the sensor shows under the filter.
bool PassesSensorsFilter(const SensorsSnapshot& sensors, int index, int filter);
// The rows of every installed sensor that passes the filter, in slot order, with their
// slot indexes.
std::vector<std::pair<int, ReportRow>> MakeSensorsViewRows(const SensorsSnapshot& sensors,
                                                           int filter);

// The colours of a readings cell under a filter.
ReportCellColours SensorsViewColours(int filter, const ReportRow& row, int column);

// The export's rows: header, then address;name;component;reading;units;state of every row
// shown under the filter, the reading with a decimal comma.
std::vector<std::string> SensorsExportRows(const SensorsSnapshot& sensors, int filter);

}  // namespace tavrin
