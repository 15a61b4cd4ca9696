// What publishing a full line costs, and how soon a subscriber on loopback has a value.
//
// A full line is 32 controllers of 8 sensors, each sensor's reading published every 5 s.
// BM_FullLineRefresh publishes one refresh of the line (256 sensor payloads built and handed
// over, then sent by the publisher's thread to a mosquitto of its own on loopback) and
// counts the process's CPU for it, both threads (one QoS 1 event per refresh, acknowledged
// by the broker, keeps the refreshes from outrunning it); "core_percent" is that CPU over the
// 5 s of line it stands for. BM_RetainedLatency times PublishRetained until a subscriber in
// this process has the value. Both need the mosquitto program; without it they say so and
// skip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "config/settings.h"
#include "platform/clock.h"
#include "platform/cpu_time.h"
#include "publish/mqtt_publisher.h"
#include "publish/publish_payloads.h"
#include "support/mqtt_test_broker.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

constexpr int kControllers = 32;
constexpr int kSensors = 8;
constexpr double kRefreshSeconds = 5.0;

PublishedSensor Reading(int address, int number, double value) {
    PublishedSensor s;
    s.address = static_cast<uint8_t>(address);
    s.number = static_cast<unsigned>(number);
    s.name = "CH4-" + std::to_string(number);
    s.component = "CH4";
    s.value = value;
    s.units = "%НКПР";
    s.stateText = "активный";
    s.stateCode = SensorStateCode::kNormal;
    s.threshold1 = 10.0;
    s.threshold2 = 20.0;
    s.time = 1700000000;
    return s;
}

// A broker and a publisher connected to it, for the whole program.
struct Line {
    test::TempDir dir;
    test::TestBroker broker{dir.Path()};
    std::unique_ptr<MqttPublisher> publisher;

    bool Start() {
        if (test::FindProgram("mosquitto").empty() || !broker.Start()) {
            return false;
        }
        MqttSettings settings;
        settings.mqttHost = "127.0.0.1";
        settings.mqttPort = broker.Port();
        settings.mqttTopicPrefix = "bench/line";
        publisher =
            std::make_unique<MqttPublisher>(settings, "tavrin-bench", SystemClock::Instance());
        for (int i = 0; i < 500 && publisher->Status().state != BrokerState::kConnected; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return publisher->Status().state == BrokerState::kConnected;
    }
    // Sleeps rather than spins: the waiting must not count as publishing's CPU.
    void Drain() const {
        while (publisher->Waiting().retained != 0 || publisher->Waiting().events != 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
};

Line* TheLine() {
    static std::unique_ptr<Line> line = [] {
        auto l = std::make_unique<Line>();
        return l->Start() ? std::move(l) : nullptr;
    }();
    return line.get();
}

double ProcessCpuSeconds() {
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The process's CPU per refresh, spread over the refresh period: percent of one core.
void CountCoreShare(benchmark::State& state, double cpuSeconds) {
    if (state.iterations() > 0) {
        state.counters["core_percent"] =
            cpuSeconds / static_cast<double>(state.iterations()) / kRefreshSeconds * 100;
    }
}

// Building the payloads alone, without a broker.
void BM_FullLinePayloads(benchmark::State& state) {
    const PublishTopics topics("bench/line");
    double value = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        value += 0.25;
        for (int a = 1; a <= kControllers; ++a) {
            for (int n = 1; n <= kSensors; ++n) {
                std::string topic =
                    topics.Sensor(static_cast<uint8_t>(a), static_cast<unsigned>(n));
                std::string payload = SensorPayload(Reading(a, n, value));
                benchmark::DoNotOptimize(topic);
                benchmark::DoNotOptimize(payload);
            }
        }
    }
    CountCoreShare(state, ProcessCpuSeconds() - cpuStart);
}
BENCHMARK(BM_FullLinePayloads)->Unit(benchmark::kMicrosecond);

void BM_FullLineRefresh(benchmark::State& state) {
    Line* line = TheLine();
    if (line == nullptr) {
        state.SkipWithError("no mosquitto to publish to (scripts/setup-deps installs it)");
        return;
    }
    const PublishTopics& topics = line->publisher->Topics();
    double value = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        value += 0.25;  // every reading changes, so every payload goes out
        for (int a = 1; a <= kControllers; ++a) {
            for (int n = 1; n <= kSensors; ++n) {
                line->publisher->PublishRetained(
                    topics.Sensor(static_cast<uint8_t>(a), static_cast<unsigned>(n)),
                    SensorPayload(Reading(a, n, value)));
            }
        }
        // An event behind them: the broker acknowledges it once it has taken all of them, so
        // the broker keeps up and the next refresh meets no backlog.
        line->publisher->PublishEvent(topics.Events(), "{}");
        line->Drain();
    }
    CountCoreShare(state, ProcessCpuSeconds() - cpuStart);
}
BENCHMARK(BM_FullLineRefresh)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

class LatencySubscriber {
public:
    bool Subscribe(int port, const std::string& topic) {
        return subscriber_.Subscribe(port, topic);
    }
    // Waits until the subscriber has `payload` as its latest message.
    bool WaitFor(const std::string& payload) {
        return subscriber_.WaitFor(
            [&](const std::vector<test::TestSubscriber::Message>& m) {
                return !m.empty() && m.back().payload == payload;
            },
            5s);
    }

private:
    test::TestSubscriber subscriber_;
};

void BM_RetainedLatency(benchmark::State& state) {
    Line* line = TheLine();
    LatencySubscriber subscriber;
    const std::string topic = "bench/line/1/sensor/1";
    if (line == nullptr || !subscriber.Subscribe(line->broker.Port(), topic)) {
        state.SkipWithError("no mosquitto to publish to (scripts/setup-deps installs it)");
        return;
    }
    double worst = 0;
    int count = 0;
    for (auto _ : state) {
        const std::string payload = SensorPayload(Reading(1, 1, ++count));
        const auto start = std::chrono::steady_clock::now();
        line->publisher->PublishRetained(topic, payload);
        if (!subscriber.WaitFor(payload)) {
            state.SkipWithError("the subscriber never had the value");
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        worst = std::max(worst, took.count());
    }
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_RetainedLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
