/*
 * Lets the operator pick a gas preset and applies it to the caller's record. Combo box rows are
 * added in GasPresetTable order, so a row number doubles as a table index in ShowUnits and accept.
 * The record is held by reference and must outlive the dialog.
 */
#include "ui/dialogs/sensors_preset_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/sensor_record_form.h"
#include "model/text_forms.h"
#include "model/unit_table.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"

namespace tavrin {

SensorsPresetDlg::SensorsPresetDlg(uint8_t address, SensorRecord& record, QWidget* parent)
    : ControllerDlg(address, {}, parent), record_(record) {
    setWindowTitle(QStringLiteral("Предустановки"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Компонент"), this));
    component_ = new QComboBox(this);
    SetControlId(component_, 1083);
    for (size_t i = 0; i < kOfferedGasPresets; ++i) {
        component_->addItem(QString::fromStdString(GasPresetText(GasPresetTable[i])));
    }
    component_->setCurrentIndex(static_cast<int>(GasPresetIndexForCas(FieldText(record_.cas))));
    row->addWidget(component_, 1);
    layout->addLayout(row);
    // The units the preset sets, as the tables show them.
    units_ = new QLabel(this);
    SetControlId(units_, kUnitsLabelId);
    layout->addWidget(units_);
    connect(component_, &QComboBox::currentIndexChanged, this, &SensorsPresetDlg::ShowUnits);
    // The starting row was set before the signal was connected, so the first units text needs this
    // direct call.
    ShowUnits(component_->currentIndex());
    layout->addWidget(MakeOkCancelButtons(this));
}

void SensorsPresetDlg::ShowUnits(int row) {
    // currentIndexChanged passes -1 when no row is selected, which must not reach the table as an
    // index.
    if (row < 0 || static_cast<size_t>(row) >= kOfferedGasPresets) {
        units_->clear();
        return;
    }
    const std::string_view units = UnitInputText(GasPresetTable[static_cast<size_t>(row)].unitCode);
    units_->setText(QStringLiteral("Единицы измерения: ") +
                    QString::fromUtf8(units.data(), static_cast<qsizetype>(units.size())));
}

void SensorsPresetDlg::accept() {
    const int row = component_->currentIndex();
    // With nothing chosen row is -1; the record then stays untouched and OK does not close the
    // dialog.
    if (IsClosed() || row < 0) {
        return;
    }
    ApplyGasPreset(record_, GasPresetTable[static_cast<size_t>(row)]);
    done(Accepted);
}

}  // namespace tavrin
