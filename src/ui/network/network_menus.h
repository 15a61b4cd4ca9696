#pragma once

#include "ui/platform/menu_entries.h"

namespace tavrin {

// Commands of the network view's buttons and menus.
enum NetworkCommand : int {
    ID_MEASURE_CONTROL = 2000,
    ID_NETWORK_MENU = 2001,
    ID_SETTINGS_MENU = 2002,

    ID_DEVICE_SETTINGS = 1001,
    ID_DEVICE_OPERATIONS = 1002,
    ID_DEVICE_SAVE = 1005,

    ID_SET_TIME = 32784,
    ID_SET_PASSWORD = 32786,
    ID_RELAY_CHANGE_ID = 32789,
    ID_RELAY_REMOVE = 32791,
    ID_SENSOR_STATUS = 32792,
    ID_SENSOR_CHANGE_ID = 32793,
    ID_SENSOR_REMOVE = 32795,
    ID_CLEAR_LINKS = 32797,
    ID_CLEAR_PASSIVE = 32799,
    ID_CLEAR_ALL = 32802,
    ID_CLEAR_SENSORS = 32804,
    ID_CLEAR_RELAYS = 32806,
    ID_RESET_RELAYS = 32808,
    ID_NEW_NETWORK = 32810,
    ID_ADD_DEVICES = 32812,
    ID_DIAGNOSTICS = 32814,
    ID_ADD_SENSOR = 32829,
    ID_SENSOR_CALIBRATION = 32836,
    ID_CLEAR_JOURNALS = 32838,
    ID_SENSOR_TREND = 32840,
};

// The controller panel's "Настройки" menu.
const MenuEntries& ControllerSettingsMenu();  // 160
// The controller panel's "Сеть" menu: controllers with 64 sensor slots, compact ones.
const MenuEntries& NetworkMenu();         // 179
const MenuEntries& CompactNetworkMenu();  // 207
// Operations on a sensor: controllers with 64 slots, compact ones. The first item's text is
// set at run time to the active/passive choice.
const MenuEntries& SensorMenu();         // 172
const MenuEntries& CompactSensorMenu();  // 201
// Operations on a network relay.
const MenuEntries& RelayMenu();  // 171

}  // namespace tavrin
