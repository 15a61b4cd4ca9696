#pragma once

#include <cstdint>

#include "model/controller_image.h"

namespace tavrin {

// What one read step of the poll engine fetches from a controller.
enum class ReadKind : uint8_t {
    kProbe = 0,
    kFirmwareNumber = 1,
    kFirmwareText = 2,
    kClock = 3,
    kStatus = 4,
    kSensorRecords = 5,
    kRelayRecords = 6,
    kSensorStatus = 7,
    kSensorValues = 8,
    kRelayStatus = 9,
    kBuiltInRelays = 10,
    kJournalPointers = 11,
    kEventJournal = 12,
    kThresholdJournal = 13,
    kMeasurementJournal = 14,
};

struct ReadStep {
    ReadKind kind = ReadKind::kProbe;
    int first = 0;
    int count = 0;
    // Pulled ahead by a changed state: it leaves the refresh cycle's own read of the same
    // entries to come, so that they are not a whole cycle older at its end.
    bool pulled = false;

    bool operator==(const ReadStep&) const = default;
};

// Bits first..first+count-1 of a per-slot mask.
inline uint64_t SlotMask(int first, int count) {
    const uint64_t span = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    return span << first;
}

// A read of this kind was answered busy: it waits for the controller's next refresh.
inline bool IsBusy(const ControllerImage& image, ReadKind kind) {
    return (image.busyReads >> static_cast<unsigned>(kind)) & 1u;
}

}  // namespace tavrin
