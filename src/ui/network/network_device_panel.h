#pragma once

#include <QMenu>
#include <QString>
#include <string>
#include <vector>

#include "ui/network/network_table_panel.h"
#include "ui/platform/menu_entries.h"

namespace tavrin {

struct ControllerSnapshot;

class DevicesTableFilterCombo;
class NetworkDeviceListWindow;
class ViewButton;
class ViewDropDownButton;

// A device table panel of the network view (sensors, network relays): its title, the filter,
// the list, the "Настройки" / "Операции" / "Сохранить" buttons and the list's context menu,
// kept current from the Engine's notifications. A derived panel gives its list, its menu, its
// commands and its export.
class NetworkDevicePanel : public NetworkTablePanel {
    Q_OBJECT

public:
    // Another controller: filter back to "все", the table refilled.
    void SetController(uint8_t address);

    // Runs a command of the buttons and menus.
    void OnCommand(int command);
    // The slot of the chosen row, or -1.
    int SelectedSlot() const;

    NetworkDeviceListWindow* List() const { return list_; }
    DevicesTableFilterCombo* Filter() const { return filter_; }
    ViewButton* SettingsButton() const { return settingsButton_; }
    ViewDropDownButton* OperationsButton() const { return operationsButton_; }
    ViewButton* SaveButton() const { return saveButton_; }
    QMenu& ContextMenu() { return contextMenu_; }

protected:
    NetworkDevicePanel(QWidget* parent, const QRect& rect, uint8_t address, QString title);
    // Second step of construction, once the derived panel has made its list.
    void Attach(NetworkDeviceListWindow* list, uint32_t tableNotification);

    virtual const MenuEntries& OperationsMenu() const = 0;
    // The row's context menu: the operations, and what else a row offers.
    virtual MenuEntries ContextMenuEntries() const { return OperationsMenu(); }
    // A command that acts on the chosen slot (never called without one), other than export.
    virtual void OnSlotCommand(int command, int slot) = 0;
    // Whether the controller has a device of the panel's kind, and whether the last
    // exploration added one.
    virtual bool HasDevices(const ControllerSnapshot& controller) const = 0;
    virtual bool HasAddedDevices() const = 0;
    // The export's suggested file prefix, header and lines of the listed devices.
    virtual const char* ExportPrefix() const = 0;
    virtual std::vector<std::string> ExportRows() const = 0;
    // After the buttons were updated with a chosen row and a link (menu texts).
    virtual void OnRowChosen(const ControllerSnapshot& controller, int slot) {
        (void)controller;
        (void)slot;
    }

    void UpdateButtons();
    // Loads the operations and context menus again (a model change between controllers).
    void ReloadMenus();

    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    ReportListView* TableList() const override;
    void PlaceChildren() override;

private:
    void Export();
    void OnFilterChosen();

    uint32_t tableNotification_ = 0;
    DevicesTableFilterCombo* filter_ = nullptr;
    NetworkDeviceListWindow* list_ = nullptr;
    ViewButton* settingsButton_ = nullptr;
    ViewDropDownButton* operationsButton_ = nullptr;
    ViewButton* saveButton_ = nullptr;
    QMenu contextMenu_;
};

}  // namespace tavrin
