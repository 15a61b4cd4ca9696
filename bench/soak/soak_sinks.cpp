/*
 * Opens a station journal and an MQTT publisher for a run, attaches them to an Engine, and
 * afterwards collects what each one did. The publisher gets its broker links from a factory that
 * wraps them in counting links, all adding to one shared set of atomic counters, while the journal
 * store keeps its own totals. Either sink may be absent, and attaching and finishing then skip it.
 * The order matters: open or start the sinks, attach them, run the Engine, stop it, then finish.
 */
#include "soak_sinks.h"

#include <cstdlib>
#include <system_error>

#include "../history_file.h"
#include "config/settings.h"
#include "history/history_store.h"
#include "publish/mosquitto_link.h"
#include "publish/mqtt_publisher.h"

namespace tavrin::soak {
namespace {

// The broker link the station uses, counting what passes through it.
class CountingLink final : public BrokerLink {
public:
    // Holds a reference, so whatever links the factory makes add to the same totals. The counters
    // must outlive the link.
    explicit CountingLink(LinkCounters& counters) : counters_(counters) {}

    std::optional<BrokerResult> Open(const MqttSettings& settings,
                                     const LinkOptions& options) override {
        return link_.Open(settings, options);
    }
    int Socket() const override { return link_.Socket(); }
    bool WantsWrite() const override { return link_.WantsWrite(); }
    // Counts on the way through and returns the progress unchanged. A call that reports three
    // acknowledged messages and a connection adds 3 and 1.
    LinkProgress Service(bool readable) override {
        LinkProgress progress = link_.Service(readable);
        counters_.acknowledged += progress.acknowledged.size();
        counters_.connections += progress.connected ? 1 : 0;
        return progress;
    }
    int Publish(const std::string& topic, const std::string& payload, int qos,
                bool retain) override {
        const int id = link_.Publish(topic, payload, qos, retain);
        // A negative id is passed back to the caller but not counted. The retain flag, not the
        // QoS, picks the counter.
        if (id >= 0) {
            ++(retain ? counters_.retained : counters_.events);
        }
        return id;
    }
    void Close() override { link_.Close(); }

private:
    MosquittoLink link_;
    LinkCounters& counters_;
};

}  // namespace

// Defined here because the header only forward-declares the store and the publisher, and
// unique_ptr needs the complete types to destroy them.
SoakSinks::SoakSinks() = default;
SoakSinks::~SoakSinks() = default;

bool SoakSinks::OpenHistory(const std::filesystem::path& file, std::string& error) {
    // A fresh file, so its size is this run's.
    RemoveHistoryFile(file);
    history_ = std::make_unique<HistoryStore>(file);
    if (!history_->Open()) {
        // The reason is read from the store before it is reset. The empty pointer then makes
        // AttachTo and Finish skip the journal.
        error =
            "cannot open the station journal " + file.string() + ": " + history_->Status().problem;
        history_.reset();
        return false;
    }
    return true;
}

void SoakSinks::StartPublisher(const std::string& host, int port) {
    MqttSettings settings;
    settings.mqttEnabled = 1;
    settings.mqttHost = host;
    settings.mqttPort = port;
    broker_ = host + ":" + std::to_string(port);
    // Both callbacks capture this, so the object must stay where it is while the publisher lives;
    // the deleted copy operations keep it from being copied or moved.
    publisher_ = std::make_unique<MqttPublisher>(
        settings, "tavrin-soak", SystemClock::Instance(),
        [this](const BrokerStatus& status) { counters_.lost += status.lostEvents; },
        [this] { return std::make_unique<CountingLink>(counters_); });
}

void SoakSinks::AttachTo(Engine& engine) {
    if (history_) {
        engine.AttachHistory(*history_);
    }
    if (publisher_) {
        engine.AttachPublisher(*publisher_);
    }
}

void SoakSinks::Finish(HistoryFigures& history, PublishFigures& publish) {
    if (publisher_) {
        // Stopping comes first because it can still deliver held messages, which the counters read
        // below must include.
        publisher_->Stop();
        publish.used = true;
        publish.broker = broker_;
        publish.retained = counters_.retained;
        publish.events = counters_.events;
        publish.acknowledged = counters_.acknowledged;
        publish.connections = counters_.connections;
        publish.lost = counters_.lost;
    }
    if (history_) {
        // Closed before its status, totals and file size are taken, so the figures include the
        // last writes.
        history_->Close();
        const HistoryStatus status = history_->Status();
        const HistoryThroughput throughput = history_->Throughput();
        const std::filesystem::path& file = history_->File();
        history.used = true;
        history.file = file.string();
        history.fileBytes = HistoryFileBytes(file);
        history.entries = throughput.entries;
        history.readings = throughput.readings;
        history.minutes = throughput.minutes;
        history.queueHighWater = throughput.queueHighWater;
        history.writerCpuSeconds = throughput.writerCpuSeconds;
        history.dropped = status.dropped;
        history.problem = status.problem;
    }
}

bool ParseBrokerAddress(const std::string& text, std::string& host, int& port) {
    // The last colon splits the text, so the host may hold colons itself: "::1:1883" gives host
    // "::1" and port 1883.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    const std::string digits = text.substr(colon + 1);
    // strtol would accept a sign or leading spaces, so "host:+1883" has to be turned away here.
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    const long number = std::strtol(digits.c_str(), &end, 10);
    // A number too large for long comes back from strtol as LONG_MAX, so the range check rejects
    // it as well. The outputs are written only after this, and a failed parse leaves them as they
    // were.
    if (*end != '\0' || number < 1 || number > 65535) {
        return false;
    }
    host = text.substr(0, colon);
    port = static_cast<int>(number);
    return true;
}

}  // namespace tavrin::soak
