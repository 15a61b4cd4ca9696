/*
 * Makes the rows, colours and export lines of the readings table from a SensorsSnapshot, without
 * touching any window. ReadSensorsSnapshot copies the controller's data, the filter picks slots by
 * their status, and MakeSensorsViewRow writes the cells and packs the row's classes into itemData.
 * The colour functions work from those bits alone and never go back to the snapshot, so whatever a
 * colour depends on must be put there when the row is made. The export reuses the same rows, so it
 * follows the table's filter and texts.
 */
#include "ui/sensors/sensors_view_rows.h"

#include "model/controller_model.h"
#include "model/controller_snapshot.h"
#include "model/text_forms.h"
#include "recording/csv_format.h"
#include "recording/csv_rows.h"

namespace tavrin {

namespace {

const QColor kGrey(128, 128, 128);
const QColor kAlarmRed(255, 0, 0);
const QColor kNewGrey(200, 200, 200);
const QColor kFilteredRed(220, 0, 0);

// The classes a status byte puts a sensor in; at most one holds.
struct SensorClasses {
    bool fault = false;
    bool fresh = false;  // new sensor, new serial number or passive
    bool exceeded = false;
};

// The classes are tried in the order fault, fresh, exceeded, and the first that fits wins. A
// sensor with both kSensorNotAnswering and kSensorThreshold1 set is therefore a fault and does not
// show under the filter for exceeded thresholds. When the controller is not ready no class holds,
// so every filter but "all" comes out empty.
SensorClasses ClassesOf(const SensorsSnapshot& sensors, int index) {
    SensorClasses classes;
    if (!sensors.ready) {
        return classes;
    }
    const uint8_t status = sensors.status[index];
    // These two bits depend on the model: the compact one reports an overflow or a short circuit
    // with them, which counts as a fault, the others a new serial number or a new sensor.
    const bool newBits = (status & (kSensorOverflowOrNewSerial | kSensorShortOrNewSensor)) != 0;
    classes.fault =
        (status & (kSensorNotAnswering | kSensorFaulty)) != 0 || (sensors.compact && newBits);
    classes.fresh = !classes.fault && (newBits || sensors.records[index].IsPassive());
    classes.exceeded =
        !classes.fault && !classes.fresh && (status & (kSensorThreshold1 | kSensorThreshold2)) != 0;
    return classes;
}

// The class bits the shown state adds to the item data.
uint32_t StateBits(unsigned condition, bool compact) {
    // Works on the one condition chosen for display, not on the whole status byte.
    switch (condition) {
        case kSensorNotAnswering:
        case kSensorFaulty:
        case kSensorThreshold1:
        case kSensorThreshold2:
            return kSensorsItemAlarm;
        case kSensorShortOrNewSensor:
            // On the compact model both bits are set, but the colour functions test the alarm
            // first, so the row looks like an alarm.
            return compact ? kSensorsItemAlarm | kSensorsItemNewOrPassive
                           : kSensorsItemNewOrPassive;
        case kSensorOverflowOrNewSerial:
            return compact ? kSensorsItemAlarm : kSensorsItemNewOrPassive;
        case kSensorPassiveCondition:
            return kSensorsItemNewOrPassive;
        default:
            return 0;
    }
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Text colours under filter 0.
std::optional<QColor> AllRowsText(uint32_t data, int column) {
    // An empty result means the cell has no text colour of its own. White and black go with the
    // red and light grey backgrounds that SensorsViewColours sets while measuring. Once measuring
    // stops those backgrounds are gone, and an alarm just greys its state cell in column 4.
    const bool notReady = (data & kSensorsItemNotReady) != 0;
    const bool running = (data & kSensorsItemNotRunning) == 0;
    if (notReady || ((data & kSensorsItemAlarm) && (running || column == 4))) {
        return notReady || !running ? kGrey : QColor(Qt::white);
    }
    if ((data & kSensorsItemNewOrPassive) && (running || column == 4)) {
        return running ? QColor(Qt::black) : kGrey;
    }
    // Replacement texts for a missing name or component are grey, and so is a reading that is
    // absent or no longer current.
    if ((column == 1 && (data & kSensorsItemNoName)) ||
        (column == 2 && (data & kSensorsItemUnknownComponent)) ||
        (column == 3 && (data & (kSensorsItemNotRunning | kSensorsItemNoReading)))) {
        return kGrey;
    }
    return std::nullopt;
}

// Text colours under filters 1 to 3.
std::optional<QColor> FilteredRowsText(uint32_t data, int column) {
    // Filtered rows have no background, so an alarm shows as red text in the reading and state
    // columns.
    const bool running = (data & kSensorsItemNotRunning) == 0;
    switch (column) {
        case 1:
            return (data & kSensorsItemNoName) ? std::optional(kGrey) : std::nullopt;
        case 2:
            return (data & kSensorsItemUnknownComponent) ? std::optional(kGrey) : std::nullopt;
        case 3:
            // Tested before the alarm: an old or missing reading stays grey even on a sensor in
            // alarm.
            if (data & (kSensorsItemNotRunning | kSensorsItemNoReading)) {
                return kGrey;
            }
            return (data & kSensorsItemAlarm) ? std::optional(kFilteredRed) : std::nullopt;
        case 4:
            if (!running || (data & kSensorsItemAlarm)) {
                return running ? kFilteredRed : kGrey;
            }
            return (data & kSensorsItemNewOrPassive) ? std::optional(QColor(Qt::black))
                                                     : std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

SensorsSnapshot ReadSensorsSnapshot(const ControllerSnapshot& controller) {
    SensorsSnapshot sensors;
    sensors.ready = controller.IsControllerReady();
    // running implies ready, so the code below can test running alone.
    sensors.running = sensors.ready && controller.IsMeasurementRunning();
    sensors.compact = controller.IsCompactModel();
    for (int i = 0; i < kSensorSlots; ++i) {
        // Slots without a sensor keep their zeroed defaults, which is why callers check installed
        // before making a row.
        sensors.installed[i] = controller.IsSensorInstalled(i);
        if (sensors.installed[i]) {
            controller.GetSensorRecord(i, sensors.records[i]);
            controller.GetSensorState(i, sensors.status[i]);
            controller.GetSensorValue(i, sensors.valueBits[i]);
        }
    }
    return sensors;
}

ReportRow MakeSensorsViewRow(const SensorsSnapshot& sensors, int index) {
    const SensorRecord& record = sensors.records[index];
    const uint8_t status = sensors.status[index];
    uint32_t data = 0;
    if (!sensors.ready) {
        // Not ready also sets the not-running bit, so a test for stopped measuring covers a lost
        // controller as well.
        data = kSensorsItemNotReady | kSensorsItemNotRunning;
    } else if (!sensors.running) {
        data = kSensorsItemNotRunning;
    }
    std::string name = FieldText(record.name);
    if (name.empty()) {
        name = kNoNameText;
        data |= kSensorsItemNoName;
    }
    std::string component = SensorComponentCell(record);
    if (component.empty()) {
        component = kUnknownComponentText;
        data |= kSensorsItemUnknownComponent;
    }
    std::string reading = kNoReadingText;
    // Without the valid bit the stored value is ignored and the row is marked, so that the
    // placeholder can be greyed.
    if (status & kSensorReadingValid) {
        reading = FormatReadingBits(sensors.valueBits[index]) + " " + SensorUnitCell(record);
    } else {
        data |= kSensorsItemNoReading;
    }
    std::string state;
    // When the controller is not ready the state cell stays empty and no alarm or new bit is set,
    // whatever the last status byte said. When it is ready but stopped, an existing condition is
    // still shown, but "активный" is not.
    if (sensors.ready) {
        const unsigned condition = SensorStateCondition(status, record.IsPassive());
        if (condition != 0) {
            state = SensorConditionText(condition, sensors.compact);
            data |= StateBits(condition, sensors.compact);
        } else if (sensors.running) {
            state = "активный";
        }
    }
    // The class bits start at 0x0100, leaving the low byte for the slot. An unnamed faulty sensor
    // in slot 5, with a known component and a valid reading on a measuring controller, gives
    // 0x0100 + 0x0800 + 5 = 0x0905.
    data = (data & ~uint32_t{kSensorsItemIndexMask}) | static_cast<uint32_t>(index);
    ReportRow row;
    row.cells = {Text(SensorNumberText(static_cast<unsigned>(index))), Text(name), Text(component),
                 Text(reading), Text(state)};
    row.itemData = data;
    return row;
}

bool PassesSensorsFilter(const SensorsSnapshot& sensors, int index, int filter) {
    const SensorClasses classes = ClassesOf(sensors, index);
    switch (filter) {
        case kSensorsFilterExceeded:
            return classes.exceeded;
        case kSensorsFilterFaulty:
            return classes.fault;
        case kSensorsFilterNew:
            return classes.fresh;
        // An unknown filter value behaves like "all".
        default:
            return true;
    }
}

// The slot travels with each row because under a filter the position in the result no longer
// equals the slot.
std::vector<std::pair<int, ReportRow>> MakeSensorsViewRows(const SensorsSnapshot& sensors,
                                                           int filter) {
    std::vector<std::pair<int, ReportRow>> rows;
    for (int i = 0; i < kSensorSlots; ++i) {
        if (sensors.installed[i] && PassesSensorsFilter(sensors, i, filter)) {
            rows.emplace_back(i, MakeSensorsViewRow(sensors, i));
        }
    }
    return rows;
}

ReportCellColours SensorsViewColours(int filter, const ReportRow& row, int column) {
    const uint32_t data = row.itemData;
    ReportCellColours colours;
    if (filter != kSensorsFilterAll) {
        colours.text = FilteredRowsText(data, column);
        return colours;
    }
    // Backgrounds mark current states, so they need a controller that is both ready and measuring.
    if ((data & (kSensorsItemNotReady | kSensorsItemNotRunning)) == 0) {
        if (data & kSensorsItemAlarm) {
            colours.background = kAlarmRed;
        } else if (data & kSensorsItemNewOrPassive) {
            colours.background = kNewGrey;
        }
    }
    colours.text = AllRowsText(data, column);
    return colours;
}

std::vector<std::string> SensorsExportRows(const SensorsSnapshot& sensors, int filter) {
    std::vector<std::string> lines{
        JoinCsvCells({"Адрес", "Название", "Компонент", "Показания", "Ед.изм.", "Состояние"})};
    for (const auto& [index, row] : MakeSensorsViewRows(sensors, filter)) {
        const std::string shown = row.cells[3].toStdString();
        // The reading and its unit share a cell and are split at the first blank: "21.5 C" becomes
        // "21,5" and "C". With no blank, find returns npos, the whole text goes into the reading
        // and the units stay empty.
        const size_t blank = shown.find(' ');
        std::string reading = TrimText(shown.substr(0, blank));
        const std::string units =
            blank == std::string::npos ? std::string() : TrimText(shown.substr(blank + 1));
        ToDecimalComma(reading);
        // The cells are taken by position, so this list and the header above depend on the column
        // order in MakeSensorsViewRow.
        lines.push_back(
            JoinCsvCells({row.cells[0].toStdString(), row.cells[1].toStdString(),
                          row.cells[2].toStdString(), reading, units, row.cells[4].toStdString()}));
    }
    return lines;
}

}  // namespace tavrin
