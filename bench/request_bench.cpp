// How long an operation request takes on the window thread while the poll thread probes a
// silent Modbus TCP unit: a listening socket that accepts and never answers, so every probe of
// it holds the line for the whole receive time-out (5 s). Calls come every millisecond, for
// long enough to overlap several probes: most for the silent unit (refused: it is never
// ready), one every 3 s for a ready simulated controller, which then carries the operation
// out (more often, operations would take every step and leave none for the probes).
// The figures: the worst call, the median and the 99th percentile.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller/controllers_poll_engine.h"
#include "sim_plant.h"
#include "sim_scenario.h"
#include "sim_tcp_server.h"

namespace tavrin {
namespace {

using Steady = std::chrono::steady_clock;

// Accepts connections on a loopback port and never answers them.
class SilentUnit {
public:
    SilentUnit() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (int fd; (fd = accept(listener_, nullptr, nullptr)) >= 0;) {
                accepted_.push_back(fd);
            }
        });
    }
    ~SilentUnit() {
        shutdown(listener_, SHUT_RDWR);  // ends the accept
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int fd : accepted_) {
            close(fd);
        }
        close(listener_);
    }
    SilentUnit(const SilentUnit&) = delete;
    SilentUnit& operator=(const SilentUnit&) = delete;

    uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::vector<int> accepted_;
};

// A probe of the silent unit ends in OnControllerNotAnswering after the receive time-out.
constexpr auto kReceiveTimeout = std::chrono::milliseconds(5000);

class Watch : public PollEvents {
public:
    std::atomic<int> ready{0};

    // When each probe of the silent unit ended.
    std::vector<Steady::time_point> ProbeEnds() {
        std::lock_guard hold(mutex_);
        return probeEnds_;
    }

private:
    void OnControllerReady(uint8_t) override { ++ready; }
    void OnControllerNotAnswering(uint8_t) override {
        std::lock_guard hold(mutex_);
        probeEnds_.push_back(Steady::now());
    }

    std::mutex mutex_;
    std::vector<Steady::time_point> probeEnds_;
};

constexpr const char* kPlant = R"(
controller address=1 model=8 firmware=0x10004 password=1234
sensor slot=0 cas=630-08-0 name=CO base=4 noise=0.5
relay number=1 name=Fan
)";

double Percentile(std::vector<double> sorted, double fraction) {
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

void BM_RequestWhileASilentUnitIsProbed(benchmark::State& state) {
    SimPlant plant(SystemClock::Instance());
    SimScenarioResult parsed = SimParseScenario(kPlant);
    SimBuildPlant(plant, parsed.scenario);
    SimTcpServer server(plant);
    std::string error;
    SilentUnit silent;
    if (!parsed.ok || !server.Start("127.0.0.1", 0, error) || silent.Port() == 0) {
        state.SkipWithError("no simulated controller or silent unit");
        return;
    }
    Watch watch;
    ControllersPollEngine engine(SystemClock::Instance(), watch);
    ConnectionSettings settings;
    settings.tcp = 1;
    const uint32_t loopback = ntohl(inet_addr("127.0.0.1"));
    settings.connections.push_back({1, "", "", loopback, server.Port()});
    settings.connections.push_back({2, "", "", loopback, silent.Port()});
    if (!engine.StartPolling(settings)) {
        state.SkipWithError("polling did not start");
        return;
    }
    const Steady::time_point loadEnd = Steady::now() + std::chrono::seconds(120);
    while (watch.ready == 0 && Steady::now() < loadEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (watch.ready == 0) {
        state.SkipWithError("the simulated controller did not become ready");
        return;
    }

    const PasswordBytes password = ControllerModbusMaster::MakePasswordBytes("1234");
    const auto seconds = std::chrono::seconds(state.range(0));
    std::vector<double> callMs;
    std::vector<Steady::time_point> callAt;
    int accepted = 0;
    Steady::time_point from;
    callMs.reserve(static_cast<size_t>(state.range(0)) * 1000);
    callAt.reserve(callMs.capacity());
    for (auto _ : state) {
        from = Steady::now();
        Steady::time_point lastReady{};
        const Steady::time_point end = Steady::now() + seconds;
        while (Steady::now() < end) {
            const Steady::time_point start = Steady::now();
            const bool toReady = start - lastReady >= std::chrono::seconds(3);
            if (toReady) {
                lastReady = start;
            }
            accepted += engine.RequestResetRelays(toReady ? 1 : 2, password) ? 1 : 0;
            const Steady::time_point done = Steady::now();
            callAt.push_back(start);
            callMs.push_back(std::chrono::duration<double, std::milli>(done - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    engine.StopPolling();
    // The calls made while a probe held the poll thread on the line.
    std::vector<double> inProbe;
    int probes = 0;
    for (Steady::time_point end : watch.ProbeEnds()) {
        if (end - kReceiveTimeout < from) {
            continue;
        }
        ++probes;
        for (size_t i = 0; i < callAt.size(); ++i) {
            if (callAt[i] >= end - kReceiveTimeout && callAt[i] < end) {
                inProbe.push_back(callMs[i]);
            }
        }
    }
    state.counters["worst_ms"] = *std::max_element(callMs.begin(), callMs.end());
    state.counters["median_ms"] = Percentile(callMs, 0.5);
    state.counters["p99_ms"] = Percentile(callMs, 0.99);
    state.counters["calls"] = static_cast<double>(callMs.size());
    state.counters["accepted"] = accepted;
    state.counters["silent_probes"] = probes;
    state.counters["calls_in_probes"] = static_cast<double>(inProbe.size());
    state.counters["worst_in_probe_ms"] =
        inProbe.empty() ? 0 : *std::max_element(inProbe.begin(), inProbe.end());
}
// Long enough for two probes of the silent unit at least (5 s each, 5 s apart at least, held
// back up to 15 s for the moment that delays the fewest alarm reads).
BENCHMARK(BM_RequestWhileASilentUnitIsProbed)
    ->Arg(40)
    ->ArgNames({"seconds"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
