/*
 * Ties the filter combo, the list, the buttons and the context menu of a device table together.
 * Construction has two steps: the constructor, then Attach, which needs the derived panel's list
 * and virtual functions. Notifications, filter choices and a change of controller then bring the
 * list up to date and finish with UpdateButtons. The filter is held twice, in the combo and in the
 * list, so both are set together before a refill. Button, menu and double-click commands meet in
 * OnCommand, which looks up the chosen slot at that moment.
 */
#include "ui/network/network_device_panel.h"

#include "engine/notification_ids.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/monitor_context.h"
#include "ui/network/devices_table_filter_combo.h"
#include "ui/network/network_device_list_window.h"
#include "ui/network/network_layout.h"
#include "ui/network/network_menus.h"
#include "ui/platform/command_state.h"
#include "ui/report/report_export.h"

namespace tavrin {

NetworkDevicePanel::NetworkDevicePanel(QWidget* parent, const QRect& rect, uint8_t address,
                                       QString title)
    : NetworkTablePanel(parent, rect, address, std::move(title)) {}

// Must be called from the derived panel, not from this class's constructor, because it reaches
// pure virtual functions such as OperationsMenu and HasDevices.
void NetworkDevicePanel::Attach(NetworkDeviceListWindow* list, uint32_t tableNotification) {
    tableNotification_ = tableNotification;
    const DeviceTableLayout layout = ComputeDeviceTableLayout(width(), height());
    filter_ = new DevicesTableFilterCombo(this, layout.filter);
    connect(filter_, &QComboBox::activated, this, &NetworkDevicePanel::OnFilterChosen);

    list_ = list;
    list_->setGeometry(layout.list);
    list_->SetFilterAdded(filter_->AddedOnly());
    list_->ReloadAddedList();
    list_->Refill(false);
    // Connected after the first Refill on purpose: Refill emits SelectionChanged, and
    // UpdateButtons would then meet buttons that are still null.
    connect(list_, &NetworkDeviceListWindow::SelectionChanged, this,
            &NetworkDevicePanel::UpdateButtons);
    connect(list_, &NetworkDeviceListWindow::RowActivated, this,
            [this] { OnCommand(ID_DEVICE_SETTINGS); });
    connect(list_, &NetworkDeviceListWindow::ContextMenuWanted, this,
            [this](const QPoint& at) { contextMenu_.popup(at); });
    // A command of 0 runs nothing.
    connect(&contextMenu_, &QMenu::triggered, this, [this](QAction* action) {
        if (const int command = MenuCommandOf(action)) {
            OnCommand(command);
        }
    });

    settingsButton_ = new ViewButton(this, layout.settingsButton, QStringLiteral("Настройки"),
                                     ID_DEVICE_SETTINGS);
    operationsButton_ =
        new ViewDropDownButton(this, layout.operationsButton, QStringLiteral("Операции"),
                               ID_DEVICE_OPERATIONS, OperationsMenu());
    saveButton_ =
        new ViewButton(this, layout.saveButton, QStringLiteral("Сохранить"), ID_DEVICE_SAVE);
    // The cast gives the braced list a single element type; without it the loop would not compile.
    for (ViewButton* button :
         {settingsButton_, static_cast<ViewButton*>(operationsButton_), saveButton_}) {
        connect(button, &ViewButton::Command, this, &NetworkDevicePanel::OnCommand);
    }
    FillMenu(contextMenu_, ContextMenuEntries());

    UpdateButtons();
    // Listening starts last, so a notification finds the filter, the list and the buttons in
    // place.
    StartListening({NOTIFY_CONTROLLER_STATE, NOTIFY_CONTROLLER_DATA, tableNotification_,
                    NOTIFY_INSERTED_DEVICES});
    show();
}

// The panel and the list each hold the address, and both change before the refill, which takes its
// snapshot by the list's address. The selection is dropped because the same slot number means
// another device on another controller.
void NetworkDevicePanel::SetController(uint8_t address) {
    SetAddress(address);
    list_->SetAddress(address);
    filter_->ShowAll();
    list_->SetFilterAdded(false);
    list_->ReloadAddedList();
    list_->Refill(false);
    ReloadMenus();
    UpdateButtons();
}

void NetworkDevicePanel::ReloadMenus() {
    operationsButton_->SetMenu(OperationsMenu());
    FillMenu(contextMenu_, ContextMenuEntries());
}

int NetworkDevicePanel::SelectedSlot() const {
    return list_->SelectedSlot();
}

void NetworkDevicePanel::UpdateButtons() {
    const ControllerSnapshot controller = AppEngine().Snapshot(Address());
    const bool link = controller.IsControllerReady();
    const int slot = SelectedSlot();
    // The missing link is named first, since choosing a row would not enable the buttons without
    // it.
    const QString why = !link ? NoLinkReason() : QStringLiteral("Выберите строку в списке");
    EnableOrSayWhy(settingsButton_, link && slot >= 0, why);
    EnableOrSayWhy(operationsButton_, link && slot >= 0, why);
    // Saving depends only on there being devices, so it needs neither a link nor a chosen row.
    EnableOrSayWhy(saveButton_, HasDevices(controller),
                   QStringLiteral("Список пуст: сохранять нечего"));
    // Only the chosen row is checked here, not the link.
    if (slot >= 0) {
        OnRowChosen(controller, slot);
    }
}

void NetworkDevicePanel::OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    // The notified address comes in lParam; messages about other controllers are dropped.
    if (NotifiedAddress(lParam) != Address()) {
        return;
    }
    // An if chain rather than a switch, because tableNotification_ is known only at run time. A
    // link state change resets the filter and the selection, new data touches only changed rows,
    // and a changed table is rebuilt with the chosen slot kept.
    if (id == NOTIFY_CONTROLLER_STATE) {
        filter_->ShowAll();
        list_->SetFilterAdded(false);
        list_->Refill(false);
    } else if (id == NOTIFY_CONTROLLER_DATA) {
        list_->UpdateInPlace();
    } else if (id == tableNotification_) {
        list_->Refill(true);
    } else if (id == NOTIFY_INSERTED_DEVICES) {
        // The combo decides first, then the list copies its choice and takes the new IDs, and only
        // then refills. With wParam 0, for example, a combo on "добавленные" falls back to "все"
        // and the list shows every device again.
        filter_->OnInsertedDevices(wParam != 0, HasAddedDevices());
        list_->SetFilterAdded(filter_->AddedOnly());
        list_->ReloadAddedList();
        list_->Refill(true);
    } else {
        return;
    }
    // Needed after UpdateInPlace in particular, which emits no SelectionChanged although the data
    // behind the buttons may have changed.
    UpdateButtons();
}

// The added IDs need no reload here: they were taken when the controller was set or the last
// exploration was notified.
void NetworkDevicePanel::OnFilterChosen() {
    list_->SetFilterAdded(filter_->AddedOnly());
    list_->Refill(false);
    UpdateButtons();
}

void NetworkDevicePanel::OnCommand(int command) {
    // Handled before the slot lookup, as the export works without a chosen row.
    if (command == ID_DEVICE_SAVE) {
        Export();
        return;
    }
    if (command == ID_DEVICE_OPERATIONS) {
        return;  // the button only opens its menu
    }
    // A device command without a chosen row is silently ignored, so OnSlotCommand can rely on a
    // slot of 0 or more.
    if (const int slot = SelectedSlot(); slot >= 0) {
        OnSlotCommand(command, slot);
    }
}

void NetworkDevicePanel::Export() {
    ExportCsv(this, ExportFileName(ExportPrefix(), Address()), [this] { return ExportRows(); });
}

ReportListView* NetworkDevicePanel::TableList() const {
    return list_;
}

void NetworkDevicePanel::PlaceChildren() {
    // Placement may be asked for before Attach has created the children.
    if (list_ == nullptr) {
        return;
    }
    const DeviceTableLayout layout = ComputeDeviceTableLayout(width(), height());
    // Keeps the combo's own height, because the layout's rectangle also covers the drop-down list.
    filter_->setGeometry(layout.filter.left(), layout.filter.top(), layout.filter.width(),
                         filter_->height());
    list_->setGeometry(layout.list);
    settingsButton_->setGeometry(layout.settingsButton);
    operationsButton_->setGeometry(layout.operationsButton);
    saveButton_->setGeometry(layout.saveButton);
}

}  // namespace tavrin
