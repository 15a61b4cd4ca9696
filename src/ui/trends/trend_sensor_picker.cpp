/*
 * Shows sensors as rows with check boxes and lets at most kMaxChosen of them be checked. Each row
 * stores its sensor number in the item's data, so the checked set is read back from the rows and
 * kept nowhere else. A click comes in through itemChanged, which applies the limit and then
 * announces the change. Code that edits rows in bulk raises filling_ first, so that its own edits
 * do not set this off.
 */
#include "ui/trends/trend_sensor_picker.h"

#include <algorithm>

namespace tavrin {
namespace {

constexpr int kNumberRole = Qt::UserRole + 1;

}  // namespace

TrendSensorPicker::TrendSensorPicker(QWidget* parent) : QListWidget(parent) {
    // itemChanged also fires when flags or data change, so without filling_ Limit would call
    // itself.
    connect(this, &QListWidget::itemChanged, this, [this] {
        if (filling_) {
            return;
        }
        Limit();
        emit ChosenChanged();
    });
}

void TrendSensorPicker::SetSensors(const std::vector<TrendSensor>& sensors) {
    // Read before clear(), which deletes the rows that hold the marks.
    const std::vector<unsigned> chosen = Chosen();
    filling_ = true;
    clear();
    for (const TrendSensor& sensor : sensors) {
        auto* item = new QListWidgetItem(
            sensor.units.isEmpty() ? sensor.label
                                   : QStringLiteral("%1, %2").arg(sensor.label, sensor.units),
            this);
        item->setData(kNumberRole, sensor.number);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(std::find(chosen.begin(), chosen.end(), sensor.number) != chosen.end()
                                ? Qt::Checked
                                : Qt::Unchecked);
    }
    filling_ = false;
    // ChosenChanged is not emitted here; the caller refreshes what depends on the list.
    Limit();
}

// Rows are walked in list order, so when ten listed sensors are asked for, the first eight rows
// win and the result is false (8 against 10).
bool TrendSensorPicker::SetChosen(const std::vector<unsigned>& numbers) {
    filling_ = true;
    int checked = 0;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* line = item(row);
        const unsigned number = line->data(kNumberRole).toUInt();
        const bool wanted = std::find(numbers.begin(), numbers.end(), number) != numbers.end() &&
                            checked < kMaxChosen;
        checked += wanted ? 1 : 0;
        line->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    Limit();
    emit ChosenChanged();
    return checked == static_cast<int>(numbers.size());
}

bool TrendSensorPicker::Choose(unsigned number) {
    QListWidgetItem* line = ItemOf(number);
    if (line == nullptr) {
        return false;
    }
    if (line->checkState() == Qt::Checked) {
        return true;
    }
    // Greying a row only stops the mouse, not setCheckState, so the limit is checked here too.
    if (static_cast<int>(Chosen().size()) >= kMaxChosen) {
        return false;
    }
    line->setCheckState(Qt::Checked);  // itemChanged limits and says so
    return true;
}

std::vector<unsigned> TrendSensorPicker::Chosen() const {
    std::vector<unsigned> numbers;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->checkState() == Qt::Checked) {
            numbers.push_back(item(row)->data(kNumberRole).toUInt());
        }
    }
    return numbers;
}

QListWidgetItem* TrendSensorPicker::ItemOf(unsigned number) const {
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(kNumberRole).toUInt() == number) {
            return item(row);
        }
    }
    return nullptr;
}

// Checked rows stay enabled when the list is full; unchecking one enables the others again.
void TrendSensorPicker::Limit() {
    const bool full = static_cast<int>(Chosen().size()) >= kMaxChosen;
    const bool wasFilling = filling_;
    filling_ = true;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* line = item(row);
        const bool enabled = !full || line->checkState() == Qt::Checked;
        line->setFlags(enabled ? (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable)
                               : Qt::ItemIsUserCheckable);
    }
    filling_ = wasFilling;
}

}  // namespace tavrin
