#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/journal_records.h"
#include "model/relay_record.h"
#include "model/sensor_record.h"
#include "platform/clock.h"
#include "sim_controller_config.h"
#include "sim_journal_ring.h"

namespace tavrin {

struct SimSensorSlot {
    SensorRecord record{};
    SimSensorScript script;
    float reading = 0.0f;
    uint8_t status = 0;
    SimCondition condition = SimCondition::kNormal;  // as last evaluated (and journalled)
    bool threshold1 = false;
    bool threshold2 = false;
};

struct SimRelaySlot {
    RelayRecord record{};
    SimCondition condition = SimCondition::kNormal;  // scripted
    SimCondition logged = SimCondition::kNormal;     // as last journalled
    bool on = false;                                 // switched by a linked sensor
};

// The mailbox command in progress or last finished.
struct SimCommandStatus {
    uint8_t code = 0;
    uint16_t p1 = 0;
    uint16_t p2 = 0;
    bool running = false;
    uint32_t startTick = 0;
    uint32_t durationMs = 0;
    uint8_t state = 2;  // 0 running, 1 running with percent, 2 finished, 3 aborted
    uint8_t value = 1;  // percent while running; 0 failed / non-zero succeeded when finished
};

inline constexpr uint32_t kSimModel2EventCapacity = 1024;
inline constexpr uint32_t kSimModel2ThresholdCapacity = 7168;
inline constexpr uint32_t kSimModel2MeasurementCapacity = 2048;
inline constexpr uint32_t kSimEventPageSize = 4096;
inline constexpr uint32_t kSimThresholdPageSize = 8192;
inline constexpr uint32_t kSimMeasurementPageSize = 32768;

// Everything a simulated controller keeps in its memory. Plain data: the register map, the
// command runner and the measurement step work on it.
struct SimControllerState {
    SimControllerState(const SimControllerConfig& config, Clock& clock);

    SimControllerConfig config;  // address, model, firmware, timing, faults as configured
    Clock* clock;
    bool model8 = false;
    int sensorCount = 64;
    int builtInRelayCount = 16;
    bool hasMeJournal = true;

    std::array<char, 8> password{};
    bool loggedIn = false;
    uint32_t accessTick = 0;

    int64_t clockOffset = 0;  // controller time = clock's Now() + offset
    bool running = false;
    bool stopping = false;
    uint32_t stopTick = 0;
    bool displayBoard = false;
    bool sensorTableChanged = false;
    bool relayTableChanged = false;

    std::array<SimSensorSlot, kMaxSensorSlots> sensors{};
    std::array<SimRelaySlot, kMaxRelays> relays{};
    uint32_t builtInMask = 0;

    SimJournalRing<ControllerJournalRecord> events;
    SimJournalRing<ControllerJournalRecord> thresholds;
    SimJournalRing<ControllerMeJournalRecord> measurements;
    uint32_t journalPage = 0;

    SensorRecord scratchSensor{};
    RelayRecord scratchRelay{};
    std::array<uint8_t, 32> foundBitmap{};
    std::vector<SimBusDevice> devices;
    SimCommandStatus command;

    uint32_t lastStepTick = 0;   // tick up to which whole seconds were simulated
    // While seconds missed between requests are simulated, how far the second being
    // simulated lies behind the clock: what happens in it is stamped with its own time.
    uint32_t catchUpLag = 0;
    uint32_t lastMeJournal = 0;  // controller time of the last measurement record
    uint64_t random = 0;

    uint32_t ControllerTime() const;
    uint16_t StatusWord() const;
    size_t SensorRecordBytes() const { return model8 ? kSensorRecordSize68 : kSensorRecordSize64; }

    // Journal entries stamped with the controller's time.
    void LogEvent(uint16_t classBits, uint16_t device, uint32_t param1, uint32_t param2);
    void LogThreshold(uint16_t device, uint32_t number, float reading);
    void LogSetting(uint32_t kind, uint32_t value) {
        LogEvent(kJournalSettingChanged, 0, kind, value);
    }
    void LogNetwork(uint32_t kind, uint32_t value, uint16_t device = 0) {
        LogEvent(kJournalConfigChanged, device, kind, value);
    }

    // Uniform in [-1, 1], deterministic per controller.
    float NextNoise();
};

// The kinds of setting and network changes the controller writes to its event journal.
enum SimSettingKind : uint32_t { kSimSettingPassword = 0 };
enum SimNetworkKind : uint32_t {
    kSimNetNew = 0,
    kSimNetSensorAdded = 1,
    kSimNetRelayAdded = 2,
    kSimNetSensorRemoved = 3,
    kSimNetRelayRemoved = 4,
    kSimNetListsCleared = 5,
    kSimNetPassiveRemoved = 6,
    kSimNetThreshold1 = 7,
    kSimNetThreshold2 = 8,
    kSimNetRelay1 = 9,
    kSimNetRelay2 = 10,
    kSimNetFaultRelay = 11,
    kSimNetSound = 12,
    kSimNetPassive = 13,
    kSimNetThreshold1Lower = 14,
    kSimNetLowerLimit = 15,
    kSimNetUpperLimit = 16,
    kSimNetUnit = 17,
    kSimNetCas = 18,
    kSimNetCalibrated = 30,
};

uint32_t SimFloatBits(float value);

}  // namespace tavrin
