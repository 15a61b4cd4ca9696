// Arbitrary journal records, and arbitrary bytes in the name and serial fields the texts
// quote, must give a text or "no row" without reading outside any record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/controller_data.h"
#include "recording/csv_rows.h"
#include "recording/journal_event_text.h"

namespace {

// Spreads the bytes after the record over the sensor and relay records the labels read.
void FillTables(tavrin::ControllerData& image, const uint8_t* data, size_t size) {
    for (size_t offset = 0; offset < size;) {
        const size_t slot = data[offset] % tavrin::kMaxSensorSlots;
        const size_t relay = data[offset] % tavrin::kMaxRelays;
        ++offset;
        const size_t count = std::min<size_t>(size - offset, sizeof(tavrin::SensorRecord));
        std::memcpy(&image.sensors[slot], data + offset, count);
        std::memcpy(&image.relays[relay], data + offset,
                    std::min(count, sizeof(tavrin::RelayRecord)));
        offset += count;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tavrin::ControllerJournalRecord record{};
    if (size < sizeof record) {
        return 0;
    }
    std::memcpy(&record, data, sizeof record);
    // One image for all runs (building one per input costs more than formatting); its tables
    // are emptied again before each input.
    static tavrin::ControllerData image;
    std::memset(image.sensors.data(), 0xFF, sizeof image.sensors);
    std::memset(image.relays.data(), 0xFF, sizeof image.relays);
    FillTables(image, data + sizeof record, size - sizeof record);

    std::string time;
    std::string text;
    if (tavrin::FormatJournalEvent(image, record, time, text) && time.size() > 127) {
        __builtin_trap();  // FormatTime limits its result
    }

    // The same bytes as a measurement journal record, when there are enough of them.
    if (size >= sizeof(tavrin::ControllerMeJournalRecord)) {
        tavrin::ControllerMeJournalRecord meRecord;
        std::memcpy(&meRecord, data, sizeof meRecord);
        (void)tavrin::MeJournalRow(image, meRecord);
    }
    return 0;
}
