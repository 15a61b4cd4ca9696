/*
 * Turns one sensor slot of a controller snapshot into table texts, row flags and export text.
 * BuildSensorRow fills the cells through small helpers, and a helper that falls back to a
 * placeholder also raises a flag in the same row. SensorCellColours later works from these flags
 * and the column number alone, without the record. The cell order, the column list and the column
 * numbers in the colour rule must therefore change together, as must the export header and
 * SensorExportLine.
 */
#include "ui/network/network_sensor_rows.h"

#include "model/controller_model.h"
#include "model/controller_snapshot.h"
#include "model/text_forms.h"

namespace tavrin {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kPassiveBackground(200, 200, 200);
const QColor kFaultBackground(255, 0, 0);

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The text, or the grey placeholder with its flag.
QString OrPlaceholder(const std::string& text, const char* placeholder, uint32_t flag,
                      uint32_t& flags) {
    if (!text.empty()) {
        return Text(text);
    }
    flags |= flag;
    return QString::fromUtf8(placeholder);
}

// Tries the component text first, then the record's cas field, and shows the placeholder with
// kSensorRowNoComponent only when both are empty.
QString ComponentCell(const SensorRecord& record, uint32_t& flags) {
    std::string component = ComponentText(record);
    if (component.empty()) {
        component = FieldText(record.cas);
    }
    return OrPlaceholder(component, "<неизвестный>", kSensorRowNoComponent, flags);
}

QString UnitCell(const SensorRecord& record) {
    const std::string unit = UnitText(record);
    return Text(unit.empty() ? FieldText(record.unitCode) : unit);
}

// The first match wins: a passive sensor is shown as passive whatever its status bits say, and not
// answering hides faulty. A sensor with none of these gets an empty cell while measurement is not
// running.
QString StateCell(const SensorRecord& record, uint8_t status, bool running, uint32_t& flags) {
    if (record.IsPassive()) {
        flags |= kSensorRowPassive;
        return QStringLiteral("пассивный");
    }
    if (status & kSensorNotAnswering) {
        flags |= kSensorRowFault;
        return QStringLiteral("датчик не отвечает");
    }
    if (status & kSensorFaulty) {
        flags |= kSensorRowFault;
        return QStringLiteral("датчик неисправен");
    }
    return running ? QStringLiteral("активный") : QString();
}

}  // namespace

std::optional<SensorRowTexts> BuildSensorRow(const ControllerSnapshot& controller, int slot) {
    SensorRecord record{};
    if (!controller.IsSensorInstalled(slot) || !controller.GetSensorRecord(slot, record)) {
        return std::nullopt;
    }
    const bool link = controller.IsControllerReady();
    const bool running = link && controller.IsMeasurementRunning();
    // Starts at zero because the result of GetSensorState is not checked; if the call leaves it
    // untouched, no fault bit is set.
    uint8_t status = 0;
    controller.GetSensorState(slot, status);

    SensorRowTexts row;
    uint32_t& flags = row.flags;
    if (!link) {
        flags |= kSensorRowNoLink;
    }
    if (!running) {
        flags |= kSensorRowNotRunning;
    }
    // Thirteen cells in the order of SensorColumns. Without link StateCell is not called, so such
    // a row gets neither the passive nor the fault flag and its state cell is empty.
    row.cells << Text(SensorNumberText(static_cast<unsigned>(slot)))
              << OrPlaceholder(FieldText(record.name), "<не установлено>", kSensorRowNoName, flags)
              << Text(FieldText(record.serial)) << ComponentCell(record, flags) << UnitCell(record)
              << Text(CalibrationDateText(record.calibrationDate))
              << OrPlaceholder(Threshold1Text(record), "н/и", kSensorRowNoThreshold1, flags)
              << OrPlaceholder(Threshold2Text(record), "н/и", kSensorRowNoThreshold2, flags)
              << Text(RelayReferenceText(record.Threshold1Relay()))
              << Text(RelayReferenceText(record.Threshold2Relay()))
              << Text(RelayReferenceText(record.FaultRelay())) << Text(SoundText(record.flags))
              << (link ? StateCell(record, status, running, flags) : QString());
    row.measureLimit =
        IsNotSet(record.range) ? QStringLiteral("н/д") : Text(ReadingForm(record.range));
    return row;
}

std::vector<ReportColumn> SensorColumns() {
    return {{QStringLiteral("ID"), 40},
            {QStringLiteral("Название"), 120, true},
            {QStringLiteral("Серийный номер"), 120},
            {QStringLiteral("Компонент"), 80},
            {QStringLiteral("Ед.изм."), 80},
            {QStringLiteral("Дата калибровки"), 120},
            {QStringLiteral("Порог 1"), 80},
            {QStringLiteral("Порог 2"), 80},
            {QStringLiteral("Р1"), 40},
            {QStringLiteral("Р2"), 40},
            {QStringLiteral("РТ"), 40},
            {QStringLiteral("Звук"), 40},
            {QStringLiteral("Состояние"), kSensorStateColumnMinimum}};
}

// Flags are tested by priority: no link, passive, fault while running, fault while stopped, then
// the placeholders. Flags 0x1000 (fault) give white text on red in every column; 0x9000 (fault,
// not running) give no background and grey text in column 12 only.
ReportCellColours SensorCellColours(uint32_t f, int column) {
    ReportCellColours colours;
    if ((f & kSensorRowPassive) && !(f & kSensorRowNoLink)) {
        colours.background = kPassiveBackground;
    } else if (!(f & (kSensorRowNoLink | kSensorRowNotRunning)) && (f & kSensorRowFault)) {
        colours.background = kFaultBackground;
    }
    if (f & kSensorRowNoLink) {
        colours.text = kGrey;
    } else if (f & kSensorRowPassive) {
        colours.text = QColor(0, 0, 0);
    } else if ((f & kSensorRowFault) && !(f & kSensorRowNotRunning)) {
        colours.text = QColor(255, 255, 255);
    } else if ((f & kSensorRowFault) && column == kSensorStateColumn) {
        colours.text = kGrey;
    } else if ((column == 1 && (f & kSensorRowNoName)) ||
               (column == 3 && (f & kSensorRowNoComponent)) ||
               (column == 6 && (f & kSensorRowNoThreshold1)) ||
               (column == 7 && (f & kSensorRowNoThreshold2))) {
        colours.text = kGrey;
    }
    return colours;
}

std::string SensorExportHeader() {
    return "Адрес;Название;Серийный номер;Компонент;Ед.изм.;Дата калибровки;Порог 1;Порог 2;"
           "Пр.изм.;Р1;Р2;РТ;Звук;Состояние";
}

// Inserts the measuring limit, which is not a table cell, after threshold 2: cells 0 to 7, the
// limit, then cells 8 to 12, 14 fields as in the header. The decimal point becomes a comma on a
// copy, so 20.5 is written as 20,5.
std::string SensorExportLine(const SensorRowTexts& row) {
    QStringList cells = row.cells.mid(0, 8);
    cells << QString(row.measureLimit).replace(QLatin1Char('.'), QLatin1Char(','));
    cells << row.cells.mid(8);
    return cells.join(QLatin1Char(';')).toStdString();
}

}  // namespace tavrin
