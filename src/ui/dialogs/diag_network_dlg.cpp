/*
 * Shows the engine's network diagnostics as a two-level tree and opens the sensor dialogs for the
 * selected item. Both exec and open go through Opening, which fills the tree first and lets the
 * dialog show only when there is an error to list. From then on a sensor or relay table
 * notification rebuilds the whole tree, and the item data carries the slot from BuildTree to the
 * button handlers through SelectedSlot.
 */
#include "ui/dialogs/diag_network_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/diagnostics_report.h"
#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "ui/dialogs/device_remove_dlg.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/sensor_dialogs.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// Negative, so the range check in SelectedSlot rejects a branch just as it rejects a missing
// selection.
constexpr int kGroupItem = -1;
const QString kCaption = QStringLiteral("Диагностика сети");

}  // namespace

DiagNetworkDlg::DiagNetworkDlg(uint8_t address, QWidget* parent)
    : ControllerDlg(address, {NOTIFY_CONTROLLER_STATE, NOTIFY_SENSOR_TABLE, NOTIFY_RELAY_TABLE},
                    parent) {
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeText(QStringLiteral("Обнаруженные ошибки конфигурации сети:"), this));
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setMinimumSize(420, 260);
    SetControlId(tree_, kTree);
    layout->addWidget(tree_, 1);

    auto* buttons = new QDialogButtonBox(this);
    settings_ =
        buttons->addButton(QStringLiteral("Настройка датчика"), QDialogButtonBox::ActionRole);
    remove_ = buttons->addButton(QStringLiteral("Удаление датчика"), QDialogButtonBox::ActionRole);
    QPushButton* close =
        buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    SetControlId(settings_, kSettingsButton);
    SetControlId(remove_, kRemoveButton);
    SetControlId(close, 2);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(settings_, &QPushButton::clicked, this, [this] {
        // The slot is read at the moment of the click, because a rebuild may have replaced the
        // items since the button was enabled.
        if (const int slot = SelectedSlot(); slot >= 0) {
            OpenSensorSettings(slot);
        }
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (const int slot = SelectedSlot(); slot >= 0) {
            OpenSensorRemoval(slot);
        }
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this, &DiagNetworkDlg::UpdateButtons);
}

int DiagNetworkDlg::SelectedSlot() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr) {
        return -1;
    }
    const int data = item->data(0, Qt::UserRole).toInt();
    // Only 0 to 63 counts as a slot: 63 is returned as it is, while 64 and the branch mark -1 both
    // give -1.
    return data >= 0 && data < 64 ? data : -1;
}

int DiagNetworkDlg::exec() {
    if (!Opening()) {
        // The dialog is not shown in this case; when no error was found, done(Accepted) has
        // already set this result.
        return result();
    }
    return ControllerDlg::exec();
}

void DiagNetworkDlg::open() {
    if (Opening()) {
        ControllerDlg::open();
    }
}

bool DiagNetworkDlg::Opening() {
    if (IsClosed()) {
        return false;
    }
    if (!BuildTree()) {
        ReportNoErrors();
        done(Accepted);
        return false;
    }
    UpdateButtons();
    return Initialise();
}

bool DiagNetworkDlg::BuildTree() {
    tree_->clear();
    std::vector<DiagnosticsError> errors;
    engine().DiagnoseNetwork(Address(), errors);
    for (const DiagnosticsGroup& group : GroupDiagnostics(errors)) {
        auto* top = new QTreeWidgetItem(tree_, {QString::fromStdString(group.text)});
        // Without this mark the empty data would convert to 0 and the branch would pass for the
        // sensor in slot 0.
        top->setData(0, Qt::UserRole, kGroupItem);
        for (const DiagnosticsLine& line : group.sensors) {
            auto* child = new QTreeWidgetItem(top, {QString::fromStdString(line.text)});
            child->setData(0, Qt::UserRole, line.index);
        }
        top->setExpanded(false);
    }
    // The items attach themselves to the tree through their constructors, so a count above zero
    // means at least one group was added.
    return tree_->topLevelItemCount() > 0;
}

void DiagNetworkDlg::ReportNoErrors() {
    ShowMessageBox(this, kCaption, QStringLiteral("Ошибок конфигурации сети не обнаружено."),
                   MessageIcon::Information);
}

void DiagNetworkDlg::UpdateButtons() {
    const bool sensor = SelectedSlot() >= 0 && IsLinkUp();
    settings_->setEnabled(sensor);
    remove_->setEnabled(sensor);
}

void DiagNetworkDlg::OpenSensorSettings(int slot) {
    ExecSensorSettings(Address(), slot, this);
}

void DiagNetworkDlg::OpenSensorRemoval(int slot) {
    // The outcome of the removal is not used here: the tree follows the table notification, not
    // the dialog's result.
    DeviceRemoveDlg remove(Address(), DeviceRef::Sensor(slot), this);
    remove.exec();
}

void DiagNetworkDlg::OnControllerNotification(uint32_t id, uintptr_t) {
    // The constructor also subscribes to NOTIFY_CONTROLLER_STATE, which must not rebuild the tree;
    // link changes reach the buttons through OnLinkChanged.
    if (id != NOTIFY_SENSOR_TABLE && id != NOTIFY_RELAY_TABLE) {
        return;
    }
    if (!BuildTree()) {
        ReportNoErrors();
        // The dialog may have been closed while the message was shown, so it is finished only if
        // it is still open.
        if (!IsClosed()) {
            done(Accepted);
        }
        return;
    }
    // Clearing the tree dropped the selection, so the buttons are set again for the new items.
    UpdateButtons();
}

}  // namespace tavrin
