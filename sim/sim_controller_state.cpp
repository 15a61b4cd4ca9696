/*
 * Builds the controller's shared state from its configuration and offers the helpers that other
 * parts use for time, status, journals and noise. The constructor first marks each sensor and
 * relay slot empty and then lays the configured devices over them. Journal entries take their time
 * from ControllerTime, so clock offset and catch-up lag reach them all.
 */
#include "sim_controller_state.h"

#include <algorithm>
#include <cstring>

#include "model/controller_model.h"

namespace tavrin {

namespace {

uint32_t OrDefault(uint32_t value, uint32_t fallback) {
    return value != 0 ? value : fallback;
}

}  // namespace

// Copies the bit pattern instead of converting the value: 1.0f gives 0x3F800000.
uint32_t SimFloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// model8 is used by later initialisers, so it has to be declared before them.
SimControllerState::SimControllerState(const SimControllerConfig& cfg, Clock& clk)
    : config(cfg),
      clock(&clk),
      model8(cfg.model == kModel8),
      sensorCount(model8 ? 8 : 64),
      builtInRelayCount(model8 ? 17 : 16),
      hasMeJournal(cfg.firmwareNumber > kLastFirmwareWithoutMeJournal),
      events(model8 ? OrDefault(cfg.eventCapacity, 8192) : kSimModel2EventCapacity),
      thresholds(model8 ? OrDefault(cfg.thresholdCapacity, 16384) : kSimModel2ThresholdCapacity),
      measurements(model8 ? OrDefault(cfg.measurementCapacity, 4096)
                          : kSimModel2MeasurementCapacity) {
    // A password longer than the field is cut to fit.
    size_t length = std::min<size_t>(cfg.password.size(), password.size());
    std::memcpy(password.data(), cfg.password.data(), length);
    running = cfg.measurementRunning;
    displayBoard = cfg.displayBoard;
    for (auto& slot : sensors) {
        slot.record = SimEmptySensorRecord();
    }
    for (const auto& sensor : cfg.sensors) {
        // Entries outside the model's slots are skipped, so slot 8 is ignored on the 8-sensor
        // model.
        if (sensor.slot >= 0 && sensor.slot < sensorCount) {
            sensors[sensor.slot].record = sensor.record;
            if (!model8) {
                std::memset(&sensors[sensor.slot].record.extension, 0xFF, 4);
            }
            sensors[sensor.slot].script = sensor.script;
            sensors[sensor.slot].reading = sensor.script.base;
        }
    }
    for (auto& relay : relays) {
        relay.record = SimEmptyRelayRecord();
    }
    for (const auto& relay : cfg.relays) {
        if (relay.index >= 0 && relay.index < kMaxRelays) {
            relays[relay.index].record = relay.record;
            relays[relay.index].condition = relay.condition;
        }
    }
    devices = cfg.devices;
    scratchSensor = SimEmptySensorRecord();
    scratchRelay = SimEmptyRelayRecord();
    lastStepTick = clk.TickCount();
    // The generator needs a nonzero start, since xorshift never leaves 0. The one-byte address
    // cannot cancel the constant's high bits.
    random = cfg.seed != 0 ? cfg.seed : 0x9E3779B97F4A7C15ull ^ cfg.address;
}

uint32_t SimControllerState::ControllerTime() const {
    // catchUpLag is nonzero only while missed seconds are replayed, so their entries carry past
    // times.
    return static_cast<uint32_t>(clock->Now() + clockOffset - catchUpLag);
}

uint16_t SimControllerState::StatusWord() const {
    uint16_t word = 0;
    word |= running ? kStatusMeasurementRunning : 0;
    word |= sensorTableChanged ? kStatusSensorTableChanged : 0;
    word |= relayTableChanged ? kStatusRelayTableChanged : 0;
    word |= displayBoard ? kStatusDisplayBoard : 0;
    word |= stopping ? kStatusMeasurementStopping : 0;
    return word;
}

void SimControllerState::LogEvent(uint16_t classBits, uint16_t device, uint32_t param1,
                                  uint32_t param2) {
    events.Append({ControllerTime(), classBits, device, param1, param2});
}

void SimControllerState::LogThreshold(uint16_t device, uint32_t number, float reading) {
    thresholds.Append({ControllerTime(), kJournalThreshold, device, number, SimFloatBits(reading)});
}

// One xorshift step, mapped to -1 to 1 in steps of 0.0001: remainder 0 gives -1, 10000 gives 0 and
// 20000 gives 1.
float SimControllerState::NextNoise() {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return static_cast<float>(random % 20001) / 10000.0f - 1.0f;
}

SensorRecord SimEmptySensorRecord() {
    SensorRecord record;
    std::memset(&record, 0xFF, sizeof record);
    return record;
}

RelayRecord SimEmptyRelayRecord() {
    RelayRecord record;
    std::memset(&record, 0xFF, sizeof record);
    return record;
}

// Text that is too long is cut, and text that fills the field leaves no terminator.
void SimSetField(char* field, size_t width, const std::string& text, char pad) {
    std::memset(field, pad, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// The last slot is shown as 65, so 64 is never given out: slot 62 is 63, slot 63 is 65.
uint16_t SimSensorNumber(int slot) {
    return static_cast<uint16_t>(slot >= 63 ? 65 : slot + 1);
}

// Accepts both 64 and 65 for the last slot, while 0 and anything above 65 give -1.
int SimSlotOfNumber(uint32_t number) {
    if (number >= 1 && number <= 63) {
        return static_cast<int>(number) - 1;
    }
    return (number == 64 || number == 65) ? 63 : -1;
}

}  // namespace tavrin
