// The read steps of the poll engine: choosing what an image needs next and reading it.
#include <algorithm>
#include <bit>
#include <cstring>

#include "controller/controllers_poll_engine.h"

namespace tavrin {
namespace {

constexpr int kSensorRecordsPerRead = 3;
constexpr int kRelayRecordsPerRead = 15;
constexpr int kStatusBytesPerRead = 128;
constexpr int kReadingsPerRead = 56;

// The window of a read: from the first unread entry at most `width` entries on, ending at
// the last unread entry of that range (read entries in between are read again).
template <size_t N>
std::optional<ReadStep> Window(ReadKind kind, const std::array<uint32_t, N>& readFlags, int limit,
                               int width) {
    for (int first = 0; first < limit; ++first) {
        if (readFlags[first] == 0) {
            int last = first;
            for (int i = first; i < limit && i < first + width; ++i) {
                if (readFlags[i] == 0) {
                    last = i;
                }
            }
            return ReadStep{kind, first, last - first + 1};
        }
    }
    return std::nullopt;
}

// Status bytes travel two to a register: the count must be even. An odd block takes the
// byte after it when there is one below `limit` (an empty slot's byte, read again or for
// nothing), so that a controller with an odd number of devices still needs one request a
// round; a single byte at the end takes the byte before it; a block that reaches the end
// leaves its last byte to the next read.
ReadStep MakeEven(ReadStep step, int limit) {
    if (step.count % 2 == 0) {
        return step;
    }
    if (step.first + step.count < limit && step.count < kStatusBytesPerRead) {
        ++step.count;
    } else if (step.count == 1) {
        step.count = 2;
        if (step.first > 0) {
            --step.first;
        }
    } else {
        --step.count;
    }
    return step;
}

// Bits first..first+count-1 of a per-slot mask.
uint64_t SlotMask(int first, int count) {
    const uint64_t span = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    return span << first;
}

}  // namespace

std::optional<ReadStep> ControllersPollEngine::ChooseReadStep(ControllerImage& image,
                                                              ReadClass readClass) {
    if (!image.linkUp) {
        const bool probeClass =
            readClass == (image.notAnswering ? ReadClass::kSilentProbe : ReadClass::kAlarm);
        if (!probeClass || image.modelKind == kModelForeign ||
            clock_.TickCount() <= image.nextProbeTick) {
            return std::nullopt;
        }
        return ReadStep{ReadKind::kProbe, 0, 0};
    }
    if (!image.imageReady) {
        return readClass == ReadClass::kAlarm ? ChooseLoadStep(image) : std::nullopt;
    }
    switch (readClass) {
        case ReadClass::kAlarm:
            return ChooseAlarmStep(image);
        case ReadClass::kCycle:
            return ChooseCycleStep(image);
        case ReadClass::kJournal:
            return journals_.ChooseStep(image);
        default:
            return std::nullopt;
    }
}

// The initial load, in the controller's order; the load ends with the journal pointers.
std::optional<ReadStep> ControllersPollEngine::ChooseLoadStep(ControllerImage& image) {
    ControllerData& d = image.data;
    if (!d.firmwareNumberRead) {
        return ReadStep{ReadKind::kFirmwareNumber};
    }
    if (!d.firmwareTextRead) {
        return ReadStep{ReadKind::kFirmwareText};
    }
    if (!d.controllerTimeRead) {
        return ReadStep{ReadKind::kClock};
    }
    if (!d.statusRead) {
        return ReadStep{ReadKind::kStatus};
    }
    if (auto step = SensorRecordsStep(d)) {
        return step;
    }
    for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
        if (d.sensors[slot].IsEmpty()) {
            d.sensorStatusRead[slot] = d.sensorValueRead[slot] = 1;
        }
    }
    if (auto step = RelayRecordsStep(d)) {
        return step;
    }
    for (int i = 0; i < kMaxRelays; ++i) {
        if (d.relays[i].IsEmpty()) {
            d.relayStatusRead[i] = 1;
        }
    }
    for (auto next : {SensorStatusStep, SensorValuesStep, RelayStatusStep}) {
        if (auto step = next(d)) {
            return step;
        }
    }
    if (!d.builtInRelayStatesRead) {
        return ReadStep{ReadKind::kBuiltInRelays};
    }
    if (!d.journalInfoRead) {
        return ReadStep{ReadKind::kJournalPointers};
    }
    return std::nullopt;
}

// What decides alarms on a ready controller: its status word, its tables after the
// controller reported them changed, the sensor and relay status bytes.
std::optional<ReadStep> ControllersPollEngine::ChooseAlarmStep(ControllerImage& image) {
    ControllerData& d = image.data;
    if (!d.statusRead && !IsBusy(image, ReadKind::kStatus)) {
        return ReadStep{ReadKind::kStatus};
    }
    auto step = SensorRecordsStep(d);
    if (step && !IsBusy(image, step->kind)) {
        return step;
    }
    if (!step && image.sensorsResetPending) {
        image.sensorsResetPending = 0;
        events_.OnSensorTableChanged(image.address);
    }
    step = RelayRecordsStep(d);
    if (step && !IsBusy(image, step->kind)) {
        return step;
    }
    if (!step && image.relaysResetPending) {
        image.relaysResetPending = 0;
        events_.OnRelayTableChanged(image.address);
    }
    for (auto next : {SensorStatusStep, RelayStatusStep}) {
        step = next(d);
        if (step && !IsBusy(image, step->kind)) {
            return step;
        }
    }
    return std::nullopt;
}

// The rest of a refresh cycle: readings and built-in relays. The journal pointers are the
// journals' own reads.
std::optional<ReadStep> ControllersPollEngine::ChooseCycleStep(const ControllerImage& image) {
    const ControllerData& d = image.data;
    std::optional<ReadStep> step = SensorValuesStep(d);
    if (step && !IsBusy(image, step->kind)) {
        return step;
    }
    if (!d.builtInRelayStatesRead && !IsBusy(image, ReadKind::kBuiltInRelays)) {
        return ReadStep{ReadKind::kBuiltInRelays};
    }
    return std::nullopt;
}

// A cycle whose readings and built-in relays are all in closes: its measurement rows are
// written and the windows told that the controller's data was refreshed.
void ControllersPollEngine::CloseCycleIfThrough(ControllerImage& image) {
    if (!image.cycleOpen || !image.imageReady || ChooseCycleStep(image)) {
        return;
    }
    image.cycleOpen = 0;
    events_.OnControllerDataRefreshed(image.address);
    events_.OnPollCycleRead(image.address);
}

// The requests one refresh of a ready controller takes: its alarm reads (status word, sensor
// and relay status blocks) and the rest of its cycle (readings, built-in relays).
ControllersPollEngine::RefreshReads ControllersPollEngine::CountRefreshReads(
    const ControllerImage& image) {
    const ControllerData& d = image.data;
    RefreshReads reads{1, 1};
    if (d.statusRead && !d.measurementRunning) {
        return reads;
    }
    int lastCounted = -1;  // blocks of status bytes are counted from the first unread entry
    for (int slot = 0; slot < static_cast<int>(d.sensorCount); ++slot) {
        if (!d.sensors[slot].IsEmpty() && slot > lastCounted) {
            ++reads.alarm;
            lastCounted = slot + kStatusBytesPerRead - 1;
        }
    }
    lastCounted = -1;
    for (int slot = 0; slot < static_cast<int>(d.sensorCount); ++slot) {
        if (!d.sensors[slot].IsEmpty() && slot > lastCounted) {
            ++reads.cycle;
            lastCounted = slot + kReadingsPerRead - 1;
        }
    }
    lastCounted = -1;
    for (int i = 0; i < kMaxRelays; ++i) {
        if (!d.relays[i].IsEmpty() && i > lastCounted) {
            ++reads.alarm;
            lastCounted = i + kStatusBytesPerRead - 1;
        }
    }
    return reads;
}

std::optional<ReadStep> ControllersPollEngine::SensorRecordsStep(const ControllerData& d) {
    const int sensorCount = static_cast<int>(d.sensorCount);
    for (int slot = 0; slot < sensorCount; ++slot) {
        if (!d.sensorRead[slot]) {
            return ReadStep{ReadKind::kSensorRecords, slot,
                            std::min(kSensorRecordsPerRead, sensorCount - slot)};
        }
    }
    return std::nullopt;
}

std::optional<ReadStep> ControllersPollEngine::RelayRecordsStep(const ControllerData& d) {
    for (int i = 0; i < kMaxRelays; ++i) {
        if (!d.relayRead[i]) {
            return ReadStep{ReadKind::kRelayRecords, i,
                            std::min(kRelayRecordsPerRead, kMaxRelays - i)};
        }
    }
    return std::nullopt;
}

std::optional<ReadStep> ControllersPollEngine::SensorStatusStep(const ControllerData& d) {
    const int limit = static_cast<int>(d.sensorCount);
    auto step = Window(ReadKind::kSensorStatus, d.sensorStatusRead, limit, kStatusBytesPerRead);
    return step ? std::optional<ReadStep>(MakeEven(*step, limit)) : std::nullopt;
}

std::optional<ReadStep> ControllersPollEngine::SensorValuesStep(const ControllerData& d) {
    return Window(ReadKind::kSensorValues, d.sensorValueRead, static_cast<int>(d.sensorCount),
                  kReadingsPerRead);
}

std::optional<ReadStep> ControllersPollEngine::RelayStatusStep(const ControllerData& d) {
    auto step = Window(ReadKind::kRelayStatus, d.relayStatusRead, kMaxRelays, kStatusBytesPerRead);
    return step ? std::optional<ReadStep>(MakeEven(*step, kMaxRelays)) : std::nullopt;
}

// What changed states pulled: their readings, from the first of them (one window of them),
// then the built-in relays they may have switched.
std::optional<ReadStep> ControllersPollEngine::PulledStep(const ControllerImage& image) {
    const int limit = static_cast<int>(image.data.sensorCount);
    const int first = std::countr_zero(image.readingsPulled);
    if (image.readingsPulled != 0 && first < limit && !IsBusy(image, ReadKind::kSensorValues)) {
        const int end = std::min(limit, first + kReadingsPerRead);
        const int last = 63 - std::countl_zero(image.readingsPulled & SlotMask(first, end - first));
        return ReadStep{ReadKind::kSensorValues, first, last - first + 1, true};
    }
    if (image.builtInRelaysPulled && !IsBusy(image, ReadKind::kBuiltInRelays)) {
        return ReadStep{ReadKind::kBuiltInRelays, 0, 0, true};
    }
    return std::nullopt;
}

int ControllersPollEngine::LoadingPercent(const ReadStep& step, uint32_t sensorCount) {
    const double c = sensorCount;
    double position = -1;
    switch (step.kind) {
        case ReadKind::kFirmwareNumber:
            position = 0;
            break;
        case ReadKind::kSensorRecords:
            position = step.first * 68.0 + 16;
            break;
        case ReadKind::kRelayRecords:
            position = step.first * 16.0 + 68 * c + 16;
            break;
        case ReadKind::kSensorStatus:
            position = step.first + 68 * c + 3968;
            break;
        case ReadKind::kSensorValues:
            position = 69 * c + 4.0 * step.first + 3968;
            break;
        case ReadKind::kRelayStatus:
            position = step.first + 73 * c + 3968;
            break;
        default:
            return -1;
    }
    return std::min(100, static_cast<int>(position / (73 * c + 4215) * 100));
}

void ControllersPollEngine::ExecuteReadStep(ControllerImage& image, const ReadStep& step) {
    answeredBusy_ = false;
    switch (step.kind) {
        case ReadKind::kProbe:
            ExecuteProbe(image);
            break;
        case ReadKind::kStatus:
            ExecuteStatus(image);
            break;
        case ReadKind::kSensorStatus:
            ExecuteSensorStatus(image, step);
            break;
        case ReadKind::kRelayStatus:
            ExecuteRelayStatus(image, step);
            break;
        case ReadKind::kJournalPointers:
            ExecuteJournalPointers(image);
            break;
        case ReadKind::kEventJournal:
            ExecuteJournalBatch(image, JournalKind::kEvent, step);
            break;
        case ReadKind::kThresholdJournal:
            ExecuteJournalBatch(image, JournalKind::kThreshold, step);
            break;
        case ReadKind::kMeasurementJournal:
            ExecuteJournalBatch(image, JournalKind::kMeasurement, step);
            break;
        default:
            ApplyReadFailure(image, ExecuteSimpleRead(image, step));
            break;
    }
    if (answeredBusy_ && image.imageReady) {
        // Asked again at the next refresh; the controller's other reads go on meanwhile.
        image.busyReads |= 1u << static_cast<unsigned>(step.kind);
    }
    RaiseImage(image);
    CloseCycleIfThrough(image);
    switch (step.kind) {
        case ReadKind::kEventJournal:
            events_.OnEventJournalStep(image.address);
            break;
        case ReadKind::kThresholdJournal:
            events_.OnThresholdJournalStep(image.address);
            break;
        case ReadKind::kMeasurementJournal:
            events_.OnMeasurementJournalStep(image.address);
            break;
        default:
            break;
    }
}

void ControllersPollEngine::ExecuteJournalPointers(ControllerImage& image) {
    if (ModbusResult result = journals_.ReadPointers(image); result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    if (image.imageReady) {
        RaiseImage(image);  // the copy first: windows read it when told
    } else if (image.linkUp && !ChooseLoadStep(image)) {
        image.imageReady = 1;
        image.everConnected = 1;
        image.refreshTick = image.cycleTick = clock_.TickCount();
        RaiseImage(image);
        events_.OnControllerReady(image.address);
    }
}

void ControllersPollEngine::ExecuteJournalBatch(ControllerImage& image, JournalKind kind,
                                                const ReadStep& step) {
    if (ModbusResult result = journals_.ReadBatch(image, kind, step); result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    RaiseImage(image);
    journals_.RaiseChanged(image.address, kind);
}

void ControllersPollEngine::ExecuteProbe(ControllerImage& image) {
    master_.FlushTransport(image.address);
    uint32_t signature = 0;
    ModbusResult result = master_.ReadSignature(image.address, signature);
    if (result == kModbusSuccess) {
        if (const ModelProperties* model = FindModelProperties(ModelForSignature(signature))) {
            image.modelKind = model->model;
            image.linkUp = 1;
            image.notAnswering = 0;
            image.data.ApplyModel(*model);
            return;
        }
    }
    if (result == kModbusSuccess ||
        (result >= kModbusIllegalFunction && result <= kModbusDeviceFailure)) {
        image.modelKind = kModelForeign;
        TakeOffline(image);
        events_.OnForeignDevice(image.address);
    } else if (IsModbusUnreachable(result) && result != kModbusInterrupted) {
        bool neverReady = image.everConnected == 0;
        TakeOffline(image);
        if (neverReady) {
            events_.OnControllerNotAnswering(image.address);
        }
    }
}

// Firmware, clock, tables, readings and built-in relays: stored and marked read, nothing
// else to decide.
ModbusResult ControllersPollEngine::ExecuteSimpleRead(ControllerImage& image,
                                                      const ReadStep& step) {
    ControllerData& d = image.data;
    const uint8_t unit = image.address;
    ModbusResult result = kModbusSuccess;
    switch (step.kind) {
        case ReadKind::kFirmwareNumber:
            if ((result = master_.ReadFirmwareNumber(unit, d.firmwareNumber)) == kModbusSuccess) {
                d.firmwareNumberRead = 1;
            }
            break;
        case ReadKind::kFirmwareText: {
            char text[16];
            if ((result = master_.ReadFirmwareText(unit, text)) == kModbusSuccess) {
                std::memcpy(d.firmwareText.data(), text, sizeof text);
                d.firmwareText[kFirmwareTextLength] = '\0';
                d.firmwareTextRead = 1;
            }
            break;
        }
        case ReadKind::kClock: {
            uint32_t seconds = 0;
            if ((result = master_.ReadClock(unit, seconds)) == kModbusSuccess) {
                d.controllerTime = seconds;
                d.hostTimeAtRead = clock_.Now();
                d.controllerTimeRead = 1;
            }
            break;
        }
        case ReadKind::kSensorRecords:
            result = master_.ReadSensorRecords(unit, step.first, step.count, &d.sensors[step.first],
                                               d.recordFormat68 != 0);
            if (result == kModbusSuccess) {
                std::fill_n(&d.sensorRead[step.first], step.count, 1u);
            }
            break;
        case ReadKind::kRelayRecords:
            if ((result = master_.ReadRelayRecords(unit, step.first, step.count,
                                                   &d.relays[step.first])) == kModbusSuccess) {
                std::fill_n(&d.relayRead[step.first], step.count, 1u);
            }
            break;
        case ReadKind::kSensorValues:
            if ((result = master_.ReadSensorValues(unit, step.first, step.count,
                                                   &d.sensorValue[step.first])) == kModbusSuccess) {
                if (!step.pulled) {
                    std::fill_n(&d.sensorValueRead[step.first], step.count, 1u);
                }
                image.readingsPulled &= ~SlotMask(step.first, step.count);
            }
            break;
        case ReadKind::kBuiltInRelays:
            if ((result = master_.ReadBuiltInRelays(unit, d.builtInRelayStates)) ==
                kModbusSuccess) {
                d.builtInRelayStatesRead |= step.pulled ? 0 : 1;
                image.builtInRelaysPulled = 0;
            }
            break;
        default:
            break;
    }
    return result;
}

void ControllersPollEngine::ExecuteStatus(ControllerImage& image) {
    ControllerData& d = image.data;
    uint16_t status = 0;
    ModbusResult result = master_.ReadStatus(image.address, status);
    if (result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    d.measurementRunning = (status & kStatusMeasurementRunning) ? 1 : 0;
    d.sensorTableChanged = (status & kStatusSensorTableChanged) ? 1 : 0;
    d.relayTableChanged = (status & kStatusRelayTableChanged) ? 1 : 0;
    d.displayBoardConnected = (status & kStatusDisplayBoard) ? 1 : 0;
    d.measurementStopping = (status & kStatusMeasurementStopping) ? 1 : 0;
    d.statusRead = 1;
    if (!image.imageReady) {
        return;
    }
    if (d.sensorTableChanged) {
        for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
            reinterpret_cast<uint8_t&>(d.sensors[slot].serial[0]) = 0xFF;
            d.sensorRead[slot] = d.sensorStatusRead[slot] = d.sensorValueRead[slot] = 0;
        }
        image.sensorsResetPending = 1;
        image.readingsPulled = 0;
    }
    if (d.relayTableChanged) {
        for (int i = 0; i < kMaxRelays; ++i) {
            reinterpret_cast<uint8_t&>(d.relays[i].serial[0]) = 0xFF;
            d.relayRead[i] = d.relayStatusRead[i] = 0;
        }
        image.relaysResetPending = 1;
    }
}

void ControllersPollEngine::ExecuteSensorStatus(ControllerImage& image, const ReadStep& step) {
    ControllerData& d = image.data;
    std::array<uint8_t, kMaxSensorSlots> before;
    std::copy_n(&d.sensorStatus[step.first], step.count, &before[step.first]);
    ModbusResult result = master_.ReadSensorStatus(image.address, step.first, step.count,
                                                   &d.sensorStatus[step.first]);
    if (result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    std::fill_n(&d.sensorStatusRead[step.first], step.count, 1u);
    // A new state pulls its reading: the number shown beside it is read right after it, not
    // with the next round of readings.
    if (image.imageReady && d.measurementRunning) {
        for (int slot = step.first; slot < step.first + step.count; ++slot) {
            if (!d.sensors[slot].IsEmpty() && d.sensorStatus[slot] != before[slot]) {
                image.readingsPulled |= uint64_t{1} << slot;
                image.builtInRelaysPulled = d.builtInRelayCount != 0 ? 1 : 0;
            }
        }
    }
    for (int slot = step.first; slot < step.first + step.count; ++slot) {
        RaiseSensorState(events_, image, slot);
    }
}

void ControllersPollEngine::ExecuteRelayStatus(ControllerImage& image, const ReadStep& step) {
    ControllerData& d = image.data;
    ModbusResult result =
        master_.ReadRelayStatus(image.address, step.first, step.count, &d.relayStatus[step.first]);
    if (result != kModbusSuccess) {
        ApplyReadFailure(image, result);
        return;
    }
    std::fill_n(&d.relayStatusRead[step.first], step.count, 1u);
    for (int i = step.first; i < step.first + step.count; ++i) {
        const uint8_t status = d.relayStatus[i];
        if (d.relays[i].IsEmpty() || !d.measurementRunning) {
            events_.OnRelayNormal(image.address, i);
        } else if (status & kRelayNotAnswering) {
            events_.OnRelayNotAnswering(image.address, i);
        } else if (status & kRelayFaulty) {
            events_.OnRelayFaulty(image.address, i);
        } else {
            events_.OnRelayNormal(image.address, i);
        }
    }
}

}  // namespace tavrin
