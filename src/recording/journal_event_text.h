#pragma once

#include <string>

#include "model/controller_data.h"
#include "model/journal_records.h"

namespace tavrin {

// Where the labels of the devices an event names come from: a controller image for the
// recording files, the Engine's copy of the tables for the journal views.
class DeviceLabels {
public:
    virtual ~DeviceLabels() = default;
    virtual std::string SensorLabel(unsigned number) const = 0;
    virtual std::string RelayLabel(unsigned number) const = 0;
    // A relay link value: below 256 a network relay, otherwise a built-in one.
    virtual std::string RelayReference(uint32_t value) const = 0;
};

// Labels made by MakeSensorLabel, MakeRelayLabel and MakeRelayReference over an image.
class ImageDeviceLabels final : public DeviceLabels {
public:
    explicit ImageDeviceLabels(const ControllerData& image) : image_(image) {}
    std::string SensorLabel(unsigned number) const override;
    std::string RelayLabel(unsigned number) const override;
    std::string RelayReference(uint32_t value) const override;

private:
    const ControllerData& image_;
};

// The time cell ("%F %T"; a power-off record shows the time kept in param1) and the event
// text of an event or threshold journal record. False for a kind or sub-kind the station
// does not know: no row is made for it. A known event may have an empty text.
bool FormatJournalEvent(const DeviceLabels& labels, const ControllerJournalRecord& record,
                        std::string& time, std::string& text);
bool FormatJournalEvent(const ControllerData& image, const ControllerJournalRecord& record,
                        std::string& time, std::string& text);

}  // namespace tavrin
