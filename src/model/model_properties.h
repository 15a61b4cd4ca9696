#pragma once

#include <cstddef>
#include <cstdint>

#include "model/controller_model.h"
#include "model/sensor_record.h"

namespace tavrin {

// What differs between the two controller models; everything that depends on the model
// reads it from here instead of testing the model number.
struct ModelProperties {
    ControllerModel model;
    uint32_t signature;
    int sensorSlots;
    size_t sensorRecordSize;  // bytes on the wire
    int builtInRelays;
    bool pagedJournals;  // 32-bit paged journal pointers with capacities read from the controller
};

inline constexpr ModelProperties kModelPropertiesTable[] = {
    {kModel64, kSignatureModel64, 64, kSensorRecordSize64, 16, false},
    {kModel8, kSignatureModel8, 8, kSensorRecordSize68, 17, true},
};

// Properties of model 2 or 3; nullptr for a model not (or not yet) identified.
constexpr const ModelProperties* FindModelProperties(uint32_t model) {
    for (const ModelProperties& row : kModelPropertiesTable) {
        if (row.model == model) {
            return &row;
        }
    }
    return nullptr;
}

// The model a probe signature stands for; any other signature is a foreign device.
constexpr ControllerModel ModelForSignature(uint32_t signature) {
    for (const ModelProperties& row : kModelPropertiesTable) {
        if (row.signature == signature) {
            return row.model;
        }
    }
    return kModelForeign;
}

}  // namespace tavrin
