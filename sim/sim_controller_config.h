#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/relay_record.h"
#include "model/sensor_record.h"

namespace tavrin {

// What a sensor or network relay is doing apart from measuring.
enum class SimCondition : uint8_t {
    kNormal,
    kNotAnswering,
    kFaulty,
    kOverflow,      // model 8: own status bit; model 64: reported as faulty
    kShortCircuit,  // model 8: own status bit; model 64: reported as faulty
};

// How a sensor's reading moves. Every simulated second the reading is base ± noise; during an
// excursion (every excursionPeriod s, for excursionDuration s) it is excursionPeak ± noise, so
// a sensor can cross a threshold and come back. A fault episode works the same way.
struct SimSensorScript {
    float base = 0.0f;
    float noise = 0.0f;
    uint32_t excursionPeriod = 0;  // seconds, 0 = never
    uint32_t excursionDuration = 0;
    float excursionPeak = 0.0f;
    SimCondition condition = SimCondition::kNormal;  // permanent condition
    uint32_t faultPeriod = 0;                        // seconds, 0 = never
    uint32_t faultDuration = 0;
    SimCondition faultKind = SimCondition::kFaulty;
};

struct SimSensorConfig {
    int slot = 0;  // 0..63
    SensorRecord record{};
    SimSensorScript script;
};

struct SimRelayConfig {
    int index = 0;  // 0..246 (relay number - 1)
    RelayRecord record{};
    SimCondition condition = SimCondition::kNormal;
};

// A device on the controller's bus that a search can find.
struct SimBusDevice {
    bool isSensor = true;
    uint8_t busAddress = 0;
    SensorRecord sensor{};
    RelayRecord relay{};
};

// Fault injection, per controller. Counters count down with each request or answer.
struct SimExceptionRange {
    uint16_t first = 0;
    uint16_t last = 0;
    uint8_t code = 2;
};

struct SimFaults {
    bool silent = false;            // never answers
    bool foreignSignature = false;  // answers another signature
    uint32_t foreignValue = 0x12345678;
    std::vector<SimExceptionRange> exceptions;  // exception for requests touching a range
    int badCrcAnswers = 0;                      // next k answers carry a bad CRC (TCP: bad id)
    int splitPieces = 0;                        // answers come in this many pieces (0, 1 = whole)
    uint32_t trickleMs = 0;                     // answers come a byte at a time, this far apart
    uint32_t delayMs = 0;                       // answers come this late
    int dropConnections = 0;                    // next k requests: the connection is closed
    int busyAnswers = 0;                        // next k requests answered with busyCode
    uint8_t busyCode = 6;
};

// How long the controller takes for things, in milliseconds or seconds.
struct SimTiming {
    uint32_t commandMs = 400;          // ordinary mailbox commands
    uint32_t searchMs = 5000;          // bus searches (commands 11 and 12)
    uint32_t stopMs = 2000;            // measurement stopping
    uint32_t meJournalPeriodSec = 60;  // measurement journal interval
    uint32_t loginTimeoutSec = 600;    // access ends without a logout after this
};

struct SimControllerConfig {
    uint8_t address = 1;
    uint32_t model = 2;  // 2 = 64-sensor model, 3 = 8-sensor model
    uint32_t firmwareNumber = 0x10002;
    std::string firmwareText = "1.02";
    std::string password = "1234";
    std::vector<SimSensorConfig> sensors;
    std::vector<SimRelayConfig> relays;
    std::vector<SimBusDevice> devices;
    uint32_t builtInMask = 0;  // relays switched on regardless of alarms
    bool measurementRunning = true;
    bool displayBoard = false;
    uint32_t history = 0;     // records put into the journals before start
    int64_t clockOffset = 0;  // seconds the controller's clock is off the real time at start
    // Ring capacities of the 8-sensor model (the 64-sensor model has fixed ones); 0 = default.
    uint32_t eventCapacity = 0;
    uint32_t thresholdCapacity = 0;
    uint32_t measurementCapacity = 0;
    uint32_t seed = 0;  // noise generator; 0 = derived from the address
    SimTiming timing;
    SimFaults faults;
};

// An empty record image (every byte 0xFF), as the controller keeps unused slots.
SensorRecord SimEmptySensorRecord();
RelayRecord SimEmptyRelayRecord();

// Copies text into a fixed field padded with blanks (serial) or NULs.
void SimSetField(char* field, size_t width, const std::string& text, char pad = '\0');

// Sensor number as shown for slot s, and back (-1 for numbers that name no slot).
uint16_t SimSensorNumber(int slot);
int SimSlotOfNumber(uint32_t number);

}  // namespace tavrin
