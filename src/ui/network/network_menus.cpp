/*
 * Describes the network view's menus as lists of commands, separators and submenus. Each public
 * function builds its list on the first call and returns a reference to that same list from then
 * on, so the reference stays valid while the program runs and callers share one constant copy.
 * Full and compact controllers have separate menus that partly reuse the same command IDs.
 */
#include "ui/network/network_menus.h"

namespace tavrin {
namespace {

// The literals are read as UTF-8, so the compiler has to keep them in that encoding or the Russian
// texts come out garbled.
MenuEntry Item(int command, const char* text) {
    return MenuEntry::Item(command, QString::fromUtf8(text));
}

MenuEntry Submenu(const char* text, std::vector<MenuEntry> children) {
    return MenuEntry::Submenu(QString::fromUtf8(text), std::move(children));
}

MenuEntry RemoveDevicesSubmenu() {
    return Submenu("Удалить устройства",
                   {Item(ID_CLEAR_ALL, "Все"), Item(ID_CLEAR_SENSORS, "Датчики"),
                    Item(ID_CLEAR_RELAYS, "Реле")});
}

// The tail both "Сеть" menus share.
void AppendClearing(MenuEntries& menu) {
    // A change here shows up in both NetworkMenu and CompactNetworkMenu.
    menu.push_back(Item(ID_CLEAR_LINKS, "Удалить связи"));
    menu.push_back(Item(ID_CLEAR_PASSIVE, "Удалить пассивные"));
    menu.push_back(RemoveDevicesSubmenu());
    menu.push_back(MenuEntry::Separator());
    menu.push_back(Item(ID_RESET_RELAYS, "Сбросить реле"));
}

}  // namespace

const MenuEntries& ControllerSettingsMenu() {
    static const MenuEntries menu = {
        Item(ID_SET_TIME, "Коррекция времени"), Item(ID_CLEAR_JOURNALS, "Очистка журналов"),
        MenuEntry::Separator(), Item(ID_SET_PASSWORD, "Смена сетевого пароля")};
    return menu;
}

const MenuEntries& NetworkMenu() {
    // The lambda lets the shared tail be appended to a local list before the static one becomes
    // constant.
    static const MenuEntries menu = [] {
        MenuEntries entries = {Item(ID_DIAGNOSTICS, "Диагностика"), MenuEntry::Separator(),
                               Item(ID_NEW_NETWORK, "Новая сеть"),
                               Item(ID_ADD_DEVICES, "Добавить устройства"), MenuEntry::Separator()};
        AppendClearing(entries);
        return entries;
    }();
    return menu;
}

const MenuEntries& CompactNetworkMenu() {
    static const MenuEntries menu = [] {
        // ID_NEW_NETWORK and ID_ADD_DEVICES are the same commands as in NetworkMenu under other
        // texts, here moved into a submenu. A handler cannot tell from the ID which menu was used.
        MenuEntries entries = {Item(ID_DIAGNOSTICS, "Диагностика"), MenuEntry::Separator(),
                               Item(ID_ADD_SENSOR, "Добавить датчик"),
                               Submenu("Установки реле", {Item(ID_NEW_NETWORK, "Новая сеть реле"),
                                                          Item(ID_ADD_DEVICES, "Добавить реле")}),
                               MenuEntry::Separator()};
        AppendClearing(entries);
        return entries;
    }();
    return menu;
}

const MenuEntries& SensorMenu() {
    // The list is constant and shared, so a text that varies at run time has to be set on the menu
    // made from it, not here.
    static const MenuEntries menu = {
        Item(ID_SENSOR_STATUS, "state"), Item(ID_SENSOR_CHANGE_ID, "Сменить адрес датчика"),
        MenuEntry::Separator(), Item(ID_SENSOR_REMOVE, "Удалить датчик")};
    return menu;
}

const MenuEntries& CompactSensorMenu() {
    // Differs from SensorMenu in its second item: calibration takes the place of the address
    // change.
    static const MenuEntries menu = {
        Item(ID_SENSOR_STATUS, "state"), Item(ID_SENSOR_CALIBRATION, "Калибровка"),
        MenuEntry::Separator(), Item(ID_SENSOR_REMOVE, "Удалить датчик")};
    return menu;
}

const MenuEntries& RelayMenu() {
    static const MenuEntries menu = {Item(ID_RELAY_CHANGE_ID, "Сменить адрес реле"),
                                     MenuEntry::Separator(), Item(ID_RELAY_REMOVE, "Удалить реле")};
    return menu;
}

}  // namespace tavrin
