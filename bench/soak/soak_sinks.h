#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace tavrin {
class HistoryStore;
class MqttPublisher;
}  // namespace tavrin

namespace tavrin::soak {

// What the station journal took over the run.
struct HistoryFigures {
    bool used = false;
    std::string file;
    uint64_t fileBytes = 0;  // the database and its write-ahead log, after closing
    uint64_t entries = 0;
    uint64_t readings = 0;
    uint64_t minutes = 0;
    size_t queueHighWater = 0;
    double writerCpuSeconds = 0;
    uint64_t dropped = 0;
    std::string problem;  // the store's last failure, empty when none
};

// What the publisher handed to the broker over the run.
struct PublishFigures {
    bool used = false;
    std::string broker;
    uint64_t retained = 0;      // retained values handed to the broker
    uint64_t events = 0;        // events (QoS 1) handed to the broker, resends included
    uint64_t acknowledged = 0;  // QoS 1 messages the broker confirmed (events, "online")
    uint64_t connections = 0;   // links the broker accepted
    uint64_t lost = 0;          // events dropped or never delivered, as the publisher reported
};

// Counts kept by the broker links, written on the publisher's thread.
struct LinkCounters {
    std::atomic<uint64_t> retained{0};
    std::atomic<uint64_t> events{0};
    std::atomic<uint64_t> acknowledged{0};
    std::atomic<uint64_t> connections{0};
    std::atomic<uint64_t> lost{0};
};

// The sinks the station attaches to its Engine: the station journal (with the trends) on a
// file, and publishing to a broker. Both are attached before the Engine starts and outlive
// it; their threads run in this process, so the process CPU counts them.
class SoakSinks {
public:
    SoakSinks();
    ~SoakSinks();
    SoakSinks(const SoakSinks&) = delete;
    SoakSinks& operator=(const SoakSinks&) = delete;

    // Opens the journal on `file` (an existing file is replaced); false with the reason.
    bool OpenHistory(const std::filesystem::path& file, std::string& error);
    // Starts publishing to host:port with the default topics.
    void StartPublisher(const std::string& host, int port);
    void AttachTo(Engine& engine);

    // After the Engine stopped: delivers what the publisher holds, closes the journal and
    // takes their figures.
    void Finish(HistoryFigures& history, PublishFigures& publish);

private:
    std::unique_ptr<HistoryStore> history_;
    std::unique_ptr<MqttPublisher> publisher_;
    std::string broker_;
    LinkCounters counters_;
};

// Splits "HOST:PORT"; false when either part is missing or the port is not 1..65535.
bool ParseBrokerAddress(const std::string& text, std::string& host, int& port);

}  // namespace tavrin::soak
