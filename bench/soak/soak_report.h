#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "csv_check.h"
#include "measuring_engine.h"
#include "soak_sinks.h"

namespace tavrin::soak {

struct ControllerFigures {
    uint8_t address = 0;
    ReadyFigures ready;
    bool silent = false;      // made never to answer: not expected to become ready
    double readingsAge = -1;  // longest one of its readings went unread in steady state
    double alarmRound = -1;   // longest gap between sensor status reads in steady state
};

struct ProbeFigures {
    bool used = false;
    uint8_t address = 0;
    unsigned sensorNumber = 0;
    bool pushed = false;
    double pushedAtSeconds = 0;  // the first push
    int pushes = 0;
    bool pending = false;           // the last push was still waiting when the run ended
    std::vector<double> latencies;  // of every push whose alarm came
};

// Everything one run measured.
struct SoakFigures {
    std::string line;
    std::string recordDirectory;
    uint8_t stepsPerTick = 1;
    uint32_t pacingMs = 300;
    std::vector<ControllerFigures> controllers;
    CpuMark start;
    CpuMark allReady;  // valid when every controller became ready
    CpuMark end;
    bool allReadyReached = false;
    double residentAtStartMb = 0;  // the plant built, the Engine not started
    double peakResidentMb = 0;
    int alarmsRaised = 0;
    int alarmsCleared = 0;
    ProbeFigures probe;
    std::map<uint32_t, uint64_t> notifications;
    CsvCheck csv;
    uint64_t journalRecordsRead = 0;
    uint64_t journalRecordsPresent = 0;
    uint64_t lineSteps = 0;
    int linksLost = 0;
    std::vector<double> stateToReading;  // seconds from each state change to its readings
    double firstReadingsRound = -1;      // from every controller ready to all read once more
    HistoryFigures history;
    PublishFigures publish;
};

// The least time the pacing allows for `lineSteps` steps: whole ticks of stepsPerTick
// steps, one tick per pacing interval.
double PacingFloorSeconds(uint64_t lineSteps, uint8_t stepsPerTick, uint32_t pacingMs);

// Peak and current resident memory of the process, in MB.
double PeakResidentMb();
double CurrentResidentMb();

void PrintReport(const SoakFigures& figures, std::FILE* out);
// Why the run failed: controllers never ready, the probe's alarm missing, a bad CSV line.
std::vector<std::string> Failures(const SoakFigures& figures);

}  // namespace tavrin::soak
