/*
 * Assigns installed sensors to panel cells, page by page, and turns controller snapshots into the
 * texts and alarm flags of the boxes. A refresh has two parts: the state, which changes with
 * measurements, and the descriptive texts from the sensor record, which are read only on a full
 * refresh. BuildPages does both for new boxes; RefreshControllerState later updates the state
 * alone and leaves the page layout as it was. The alarm flags set here are what PageHasAlarm
 * reports to the paging.
 */
#include "ui/sensors/sensors_panel_pages.h"

#include <QStringList>
#include <algorithm>

#include "model/controller_model.h"
#include "model/text_forms.h"
#include "recording/csv_format.h"
#include "ui/sensors/sensor_box_source.h"

namespace tavrin {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Two status bits depend on the model: on a compact one they mean overflow and short circuit and
// raise an alarm, on others they mark something new and do not.
bool IsAlarmStatus(uint8_t status, bool compact) {
    uint8_t alarmBits = kSensorNotAnswering | kSensorFaulty | kSensorThreshold1 | kSensorThreshold2;
    if (compact) {
        alarmBits |= kSensorOverflowOrNewSerial | kSensorShortOrNewSensor;
    }
    return (status & alarmBits) != 0;
}

// The state text, the first rule that applies; clearsReading for the states in which the
// reading means nothing.
const char* StateText(uint8_t status, bool compact, bool& clearsReading) {
    clearsReading = true;
    if (status & kSensorNotAnswering) {
        return kStateNotAnswering;
    }
    if (status & kSensorFaulty) {
        return kStateFaulty;
    }
    if (status & kSensorOverflowOrNewSerial) {
        return compact ? kStateOverflow : kStateNew;
    }
    if (status & kSensorShortOrNewSensor) {
        return compact ? kStateShortCircuit : kStateNew;
    }
    // From here on the measured value stays visible beside the state text.
    clearsReading = false;
    if (status & kSensorThreshold2) {
        return kStateThreshold2;
    }
    if (status & kSensorThreshold1) {
        return kStateThreshold1;
    }
    // The reading is already empty in this case, because RefreshState fetches a value only when
    // the valid bit is set.
    if (!(status & kSensorReadingValid)) {
        return kStateNoData;
    }
    return "";
}

// Checks the connection before the measurement, since a stopped measurement means something only
// on a controller that is ready. A lost connection counts as an alarm and so brings its page
// forward; a deliberate stop does not. Both exits clear the old reading, so no stale value stays
// on screen.
void RefreshState(SensorBoxAssignment& box, const ControllerSnapshot& controller) {
    if (!controller.IsControllerReady()) {
        box.alarm = 1;
        box.status = 0;
        box.reading.clear();
        box.state = QString::fromUtf8(kStateNoConnection);
        return;
    }
    if (!controller.IsMeasurementRunning()) {
        box.alarm = 0;
        box.status = 0;
        box.reading.clear();
        box.state = QString::fromUtf8(kStateMeasurementStopped);
        return;
    }
    uint8_t status = 0;
    controller.GetSensorState(box.index, status);
    const bool compact = controller.IsCompactModel();
    box.status = status;
    box.alarm = IsAlarmStatus(status, compact) ? 1 : 0;
    uint32_t bits = 0;
    box.reading = (status & kSensorReadingValid) && controller.GetSensorValue(box.index, bits)
                      ? Text(FormatReadingBits(bits))
                      : QString();
    bool clearsReading = false;
    box.state = QString::fromUtf8(StateText(status, compact, clearsReading));
    // Needed although the valid bit was checked: a sensor can have that bit and a fault bit set
    // together, and the fault wins.
    if (clearsReading) {
        box.reading.clear();
    }
}

void RefreshTexts(SensorBoxAssignment& box, const ControllerSnapshot& controller, bool showTlv) {
    SensorRecord record{};
    // Nothing below checks whether the record was filled in, so it starts as 0xFF bytes; a field
    // left unwritten keeps that pattern instead of reading as zero.
    std::fill_n(reinterpret_cast<unsigned char*>(&record), sizeof record, 0xFF);
    controller.GetSensorRecord(box.index, record);
    const std::string name = FieldText(record.name);
    // A sensor without a name is shown by its slot number; component and units likewise fall back
    // to the raw record fields when no text is found.
    box.name = Text(name.empty() ? SensorNumberText(static_cast<unsigned>(box.index)) : name);
    const std::string component = ComponentText(record);
    box.component = Text(component.empty() ? FieldText(record.cas) : component);
    const std::string units = UnitText(record);
    box.units = Text(units.empty() ? FieldText(record.unitCode) : units);
    // Cleared first, so a threshold removed since the last full refresh does not leave its old
    // text behind.
    box.tlv.clear();
    if (showTlv && !IsNotSet(record.threshold2)) {
        box.tlv = QString::fromUtf8(kTlvLabel) + u' ' + Text(FormatReading(record.threshold2));
    }
}

void RefreshBoxFrom(SensorBoxAssignment& box, const ControllerSnapshot& controller, bool full,
                    bool showTlv) {
    RefreshState(box, controller);
    if (full) {
        RefreshTexts(box, controller, showTlv);
    }
}

}  // namespace

void RefreshBox(SensorBoxAssignment& box, const ISensorBoxSource& source, bool full, bool showTlv) {
    RefreshBoxFrom(box, source.Snapshot(box.address), full, showTlv);
}

void RefreshControllerState(Pages& pages, const ISensorBoxSource& source, uint8_t address) {
    // One snapshot serves all boxes of the controller, so they show the same moment.
    const ControllerSnapshot controller = source.Snapshot(address);
    for (PanelPage& page : pages) {
        for (SensorBoxAssignment& box : page) {
            if (box.address == address) {
                RefreshState(box, controller);
            }
        }
    }
}

Pages BuildPages(const ISensorBoxSource& source, const std::vector<SensorBoxGeometry>& cells,
                 bool showTlv) {
    Pages pages;
    // Without cells every page would count as full at once, and cells[0] below would be out of
    // range.
    if (cells.empty()) {
        return pages;
    }
    for (uint8_t address : source.ControllerOrder()) {
        const ControllerSnapshot controller = source.Snapshot(address);
        for (int index = 0; index < kMaxSensorSlots; ++index) {
            if (!controller.IsSensorInstalled(index)) {
                continue;
            }
            // A page is opened only when a sensor needs it, so none is ever empty. Controllers
            // share pages: with 6 cells, 14 sensors give pages of 6, 6 and 2.
            if (pages.empty() || pages.back().size() >= cells.size()) {
                pages.emplace_back().reserve(cells.size());
            }
            // Taken after emplace_back, which may move the existing pages.
            PanelPage& page = pages.back();
            SensorBoxAssignment box;
            box.address = address;
            box.index = index;
            // The page's size before the push is the index of its next free cell.
            box.geometry = cells[page.size()];
            RefreshBoxFrom(box, controller, true, showTlv);
            page.push_back(std::move(box));
        }
    }
    return pages;
}

bool PageHasAlarm(const PanelPage& page) {
    return std::any_of(page.begin(), page.end(),
                       [](const SensorBoxAssignment& box) { return box.alarm != 0; });
}

QString PageSummary(const PanelPage& page) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(page.size()));
    for (const SensorBoxAssignment& box : page) {
        QStringList parts;
        // Empty texts are skipped so that they leave no double or trailing blanks in the line.
        for (const QString* text : {&box.name, &box.reading, &box.state}) {
            if (!text->isEmpty()) {
                parts.append(*text);
            }
        }
        lines.append(parts.join(u' '));
    }
    return lines.join(u'\n');
}

}  // namespace tavrin
