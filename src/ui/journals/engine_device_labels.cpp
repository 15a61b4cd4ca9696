/*
 * Turns the 1-based device numbers of journal records into label text by converting them to
 * indexes into the snapshot's tables.
 */
#include "ui/journals/engine_device_labels.h"

#include "model/controller_snapshot.h"
#include "model/text_forms.h"

namespace tavrin {

namespace {
constexpr uint32_t kLastNetworkRelay = 255;
}

std::string EngineDeviceLabels::SensorLabel(unsigned number) const {
    // Zero is caught before the subtraction, so 0 and 64 both give index 63, while 63 gives 62.
    const int index = number >= 1 && number <= 63 ? static_cast<int>(number) - 1 : 63;
    return controller_.FormatSensorLabel(index);
}

std::string EngineDeviceLabels::RelayLabel(unsigned number) const {
    return controller_.FormatRelayLabel(static_cast<int>(number) - 1);
}

std::string EngineDeviceLabels::RelayReference(uint32_t value) const {
    return value <= kLastNetworkRelay ? RelayLabel(value) : RelayReferenceText(value);
}

}  // namespace tavrin
