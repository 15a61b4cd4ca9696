#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "controller/controller_modbus_master.h"
#include "model/controller_data.h"
#include "recording/journaling_files.h"

namespace tavrin {

using DeviceBitmap = std::array<uint8_t, 32>;  // bit n (byte n / 8, bit n % 8) = bus address n

// The Engine's own record of one configured controller: what the windows read.
struct ControllerExternals {
    uint8_t address = 0;
    int linkUp = 0;
    int imageReady = 0;
    int everConnected = 0;  // the image was received at least once: its data stay valid
    ControllerData image;
    DeviceBitmap foundSensors{};
    DeviceBitmap foundRelays{};
    std::array<SensorRecord, 256> foundSensorRecords;
    std::array<RelayRecord, 256> foundRelayRecords;
    std::string name;
    PasswordBytes password{};  // first byte 0 = none held
    int passwordEntered = 0;   // typed by the operator (expires) rather than from the settings
    int64_t passwordTime = 0;
    JournalingFiles recording;
};

}  // namespace tavrin
