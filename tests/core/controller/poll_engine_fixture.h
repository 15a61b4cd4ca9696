/*
 * Lets tests run the whole poll engine against simulated controllers in one process, on a fake
 * clock. A test loads a scenario into the plant, attaches addresses and then advances the stepper;
 * the engine asks MakeLine for its transport and gets a FrameLog around an in-process connector.
 * Requests end up in the frame log and callbacks in RecordingEvents, so a test can check both what
 * went over the line and what was reported. No polling thread is started, so the engine's steps
 * run on the test's own thread.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller/controllers_poll_engine.h"
#include "in_process_connector.h"
#include "sim_plant.h"
#include "sim_scenario.h"
#include "support/poll_stepper.h"

namespace tavrin::test {

// Hands frames to an inner transport and keeps a copy of every request frame, with the tick
// it was written at when given a clock.
class FrameLog final : public IModbusConnector {
public:
    explicit FrameLog(std::unique_ptr<IModbusConnector> inner, const Clock* clock = nullptr)
        : inner_(std::move(inner)), clock_(clock) {}
    void Close() override { inner_->Close(); }
    bool Write(uint8_t unit, const uint8_t* bytes, size_t length) override {
        // Recorded before the inner write and whatever its result, so a frame that fails to go out
        // is in the log too. One tick is added per frame, keeping both vectors in step by index;
        // without a clock the tick is 0.
        frames.emplace_back(bytes, bytes + length);
        ticks.push_back(clock_ != nullptr ? clock_->TickCount() : 0);
        return inner_->Write(unit, bytes, length);
    }
    bool Read(uint8_t unit, uint8_t* buffer, size_t maxLength, size_t& received) override {
        return inner_->Read(unit, buffer, maxLength, received);
    }
    void Flush(uint8_t unit) override { inner_->Flush(unit); }
    InputWait WaitReadable(uint8_t unit, uint32_t timeoutMs) override {
        return inner_->WaitReadable(unit, timeoutMs);
    }

    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> ticks;

private:
    std::unique_ptr<IModbusConnector> inner_;
    // Borrowed, unlike the inner transport, so the clock must outlive the log.
    const Clock* clock_;
};

// The poll engine's events written down as "Name(address[,value])" lines.
class RecordingEvents : public PollEvents {
public:
    std::vector<std::string> events;
    // Image and loading events are kept here and in loading instead of in events, so Count does
    // not see them and an empty events list does not mean that no image was published.
    std::map<uint8_t, int> imageEvents;
    std::map<uint8_t, std::vector<int>> loading;

    int Count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : events) {
            // The whole line has to match, value included: asking for Completed(1,13) does not
            // find Completed(1,131).
            n += e == event ? 1 : 0;
        }
        return n;
    }
    void Clear() {
        events.clear();
        imageEvents.clear();
        loading.clear();
    }

private:
    void Log(const char* name, uint8_t a) {
        events.push_back(std::string(name) + "(" + std::to_string(a) + ")");
    }
    void Log(const char* name, uint8_t a, int v) {
        events.push_back(std::string(name) + "(" + std::to_string(a) + "," + std::to_string(v) +
                         ")");
    }

    void OnControllerImage(uint8_t a, bool, bool, bool, const ControllerData&) override {
        ++imageEvents[a];
    }
    void OnPollCycleRead(uint8_t a) override { Log("PollCycleRead", a); }
    void OnEventJournalStep(uint8_t a) override { Log("EventJournalStep", a); }
    void OnThresholdJournalStep(uint8_t a) override { Log("ThresholdJournalStep", a); }
    void OnMeasurementJournalStep(uint8_t a) override { Log("MeasurementJournalStep", a); }
    void OnBusSearchProgress(bool finished, int percent) override {
        // The finished flag takes the address place, so a search ended at 100 percent reads
        // BusSearch(1,100).
        Log("BusSearch", finished, percent);
    }
    void OnLoadingProgress(uint8_t a, int percent) override { loading[a].push_back(percent); }
    void OnControllerReady(uint8_t a) override { Log("Ready", a); }
    void OnControllerNotAnswering(uint8_t a) override { Log("NotAnswering", a); }
    void OnControllerLost(uint8_t a) override { Log("Lost", a); }
    void OnForeignDevice(uint8_t a) override { Log("Foreign", a); }
    void OnSensorTableChanged(uint8_t a) override { Log("SensorTableChanged", a); }
    void OnRelayTableChanged(uint8_t a) override { Log("RelayTableChanged", a); }
    void OnControllerDataRefreshed(uint8_t a) override { Log("DataRefreshed", a); }
    void OnEventJournalProgress(uint8_t a, int p) override { Log("EventProgress", a, p); }
    void OnThresholdJournalProgress(uint8_t a, int p) override { Log("ThresholdProgress", a, p); }
    void OnMeasurementJournalProgress(uint8_t a, int p) override {
        Log("MeasurementProgress", a, p);
    }
    void OnEventJournalChanged(uint8_t a) override { Log("EventJournalChanged", a); }
    void OnThresholdJournalChanged(uint8_t a) override { Log("ThresholdJournalChanged", a); }
    void OnMeasurementJournalChanged(uint8_t a) override { Log("MeasurementJournalChanged", a); }
    void OnSensorNormal(uint8_t a, int i) override { Log("SensorNormal", a, i); }
    void OnSensorNotAnswering(uint8_t a, int i) override { Log("SensorNotAnswering", a, i); }
    void OnSensorFaulty(uint8_t a, int i) override { Log("SensorFaulty", a, i); }
    void OnSensorOverflow(uint8_t a, int i) override { Log("SensorOverflow", a, i); }
    void OnSensorShortCircuit(uint8_t a, int i) override { Log("SensorShortCircuit", a, i); }
    void OnSensorNew(uint8_t a, int i) override { Log("SensorNew", a, i); }
    void OnSensorSerialChanged(uint8_t a, int i) override { Log("SensorSerialChanged", a, i); }
    void OnSensorThreshold1(uint8_t a, int i) override { Log("SensorThreshold1", a, i); }
    void OnSensorThreshold2(uint8_t a, int i) override { Log("SensorThreshold2", a, i); }
    void OnRelayNormal(uint8_t a, int i) override { Log("RelayNormal", a, i); }
    void OnRelayNotAnswering(uint8_t a, int i) override { Log("RelayNotAnswering", a, i); }
    void OnRelayFaulty(uint8_t a, int i) override { Log("RelayFaulty", a, i); }
    void OnOperationCompleted(uint8_t a, int op, bool ok) override {
        // Operation and result share one number, the last digit being the result: operation 13
        // gives 131 on success and 130 on failure. The line is logged before the handler runs, so
        // the handler finds it there; an unset handler is skipped because calling an empty
        // std::function throws.
        Log("Completed", a, op * 10 + (ok ? 1 : 0));
        if (onCompleted) {
            onCompleted(a, op, ok);
        }
    }
    void OnOperationProgress(uint8_t a, int op, int percent) override {
        // The operation goes into the name, which leaves the value free for the percentage:
        // operation 13 at 40 percent becomes Progress13(1,40). The temporary string lives until
        // Log returns, and Log has made its own copy by then.
        Log(("Progress" + std::to_string(op)).c_str(), a, percent);
    }
    void OnOperationCancelled(uint8_t a, int op) override { Log("Cancelled", a, op); }
    void OnInvalidPassword(uint8_t a) override { Log("InvalidPassword", a); }
    void OnPasswordAccepted(uint8_t a) override { Log("PasswordAccepted", a); }
    void OnDevicesSearched(uint8_t a, bool sensors, const Bitmap& bitmap) override {
        Log("DevicesSearched", a, sensors);
        searched = bitmap;
    }
    void OnFoundSensorRead(uint8_t a, uint8_t bus, const SensorRecord&) override {
        Log("FoundSensor", a, bus);
    }
    void OnFoundRelayRead(uint8_t a, uint8_t bus, const RelayRecord&) override {
        Log("FoundRelay", a, bus);
    }

public:
    Bitmap searched{};
    // Called from OnOperationCompleted, as a handler of the event would run.
    std::function<void(uint8_t, int, bool)> onCompleted;
};

// A plant of simulated controllers and a poll engine wired to it in-process.
class PollEngineTest : public testing::Test {
protected:
    void LoadPlant(const std::string& scenarioText) {
        SimScenarioResult parsed = SimParseScenario(scenarioText);
        // ASSERT_TRUE leaves only this function, so after a bad scenario the caller goes on with
        // the plant not built.
        ASSERT_TRUE(parsed.ok) << parsed.error;
        SimBuildPlant(plant, parsed.scenario);
    }

    // Polls the given addresses over the in-process line (RTU framing unless tcp).
    void Attach(const std::vector<uint8_t>& addresses, bool tcp = false, int rate = 115200) {
        ConnectionSettings settings;
        settings.tcp = tcp ? 1 : 0;
        settings.rate = rate;
        for (uint8_t address : addresses) {
            settings.connections.push_back({address, "", "", 0x7F000001, 502});
        }
        ASSERT_TRUE(engine.StartPolling(settings));
    }
    // The line the engine polls on: the in-process plant, every request frame logged.
    std::unique_ptr<IModbusConnector> MakeLine(const ConnectionSettings& settings) {
        auto connector = std::make_unique<InProcessConnector>(
            plant, settings.tcp != 0 ? SimFraming::kTcp : SimFraming::kRtu);
        // Both raw pointers are taken before ownership passes on and stay valid only as long as
        // the engine keeps the line. Another call points them at new objects, and the new log
        // starts empty, so positions noted in the old one no longer apply.
        line = connector.get();
        auto log = std::make_unique<FrameLog>(std::move(connector), &clock);
        frames = log.get();
        return log;
    }

    void Tick() { stepper.Tick(); }
    void RunFor(uint32_t milliseconds) { stepper.RunFor(milliseconds); }
    // Runs until the event has been raised (true) or the time is up (false).
    bool RunUntil(const std::string& event, uint32_t milliseconds = 600000) {
        // Looks through the events since the last Clear, so one logged earlier ends the wait at
        // once; clear first to wait for a new occurrence.
        return stepper.RunUntil([&] { return events.Count(event) != 0; }, milliseconds);
    }
    const ControllerImage& Image(uint8_t address) { return *engine.PolledImage(address); }
    const OperationState& Operation(uint8_t address) { return *engine.PolledOperation(address); }
    // The requests sent since `from`, as "R 3202" (read) or "W 090E" (write) with the unit
    // prefixed when asked.
    std::vector<std::string> Wire(size_t from = 0, bool withUnit = false) const {
        std::vector<std::string> wire;
        for (size_t i = from; i < frames->frames.size(); ++i) {
            const std::vector<uint8_t>& f = frames->frames[i];
            char text[24];
            // Byte 0 is the unit, byte 1 the function code and bytes 2 and 3 the register, high
            // byte first: 01 10 09 0E becomes W 090E, or 1:W 090E with the unit. Only code 0x10,
            // write multiple registers, is shown as W. The longest text, such as 255:W FFFF, has
            // 10 characters and fits.
            std::snprintf(text, sizeof text, "%s%c %02X%02X",
                          withUnit ? (std::to_string(f[0]) + ":").c_str() : "",
                          f[1] == 0x10 ? 'W' : 'R', f[2], f[3]);
            wire.emplace_back(text);
        }
        return wire;
    }
    SimControllerState& Sim(uint8_t address) { return plant.Find(address)->State(); }

    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    RecordingEvents events;
    // Declared after the clock and events it is given, so it is destroyed before them. With
    // pollThread off it advances only when the stepper calls PollStep.
    ControllersPollEngine engine{
        clock,
        events,
        {},
        {.line = [this](const ConnectionSettings& s) { return MakeLine(s); }, .pollThread = false}};
    PollStepper stepper{clock, plant, [this] { return engine.PollStep(); }};
    // Null until MakeLine has run or a test has set its own log, so Wire must not be called before
    // that.
    FrameLog* frames = nullptr;
    InProcessConnector* line = nullptr;
};

// A small plant: controller 1 of the 64-sensor model with three sensors and two relays.
inline const char* kSmallPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234
sensor slot=0 cas=630-08-0  name=CO-1  base=4   noise=0
sensor slot=1 cas=7783-06-4 name=H2S-1 base=0.5 noise=0
sensor slot=63 cas=630-08-0 name=CO-65 base=2   noise=0
relay number=1 name=Fan
relay number=2 name=Siren
)";

}  // namespace tavrin::test
