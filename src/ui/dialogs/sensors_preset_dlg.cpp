#include "ui/dialogs/sensors_preset_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/sensor_record_form.h"
#include "model/text_forms.h"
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
    layout->addWidget(MakeOkCancelButtons(this));
}

void SensorsPresetDlg::accept() {
    const int row = component_->currentIndex();
    if (IsClosed() || row < 0) {
        return;
    }
    ApplyGasPreset(record_, GasPresetTable[static_cast<size_t>(row)]);
    done(Accepted);
}

}  // namespace tavrin
