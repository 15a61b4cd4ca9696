// Requests from other threads never wait for the line: they meet the poll thread in the
// operation mailbox.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "controller/operation_mailbox.h"
#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

using namespace std::chrono_literals;

// A line that, once shut, holds every request frame until it is opened again, as a unit
// that takes its whole receive time-out to stay silent holds the poll thread.
class GatedLine final : public IModbusConnector {
public:
    explicit GatedLine(std::unique_ptr<IModbusConnector> inner) : inner_(std::move(inner)) {}

    void Shut() {
        std::lock_guard hold(mutex_);
        shut_ = true;
    }
    void Open() {
        std::lock_guard hold(mutex_);
        shut_ = false;
        changed_.notify_all();
    }
    // Waits until a request is held at the gate; false when none came within the guard time.
    bool WaitHeld() {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, 10s, [&] { return held_; });
    }

    void Close() override { inner_->Close(); }
    bool Write(uint8_t unit, const uint8_t* bytes, size_t length) override {
        {
            std::unique_lock hold(mutex_);
            if (shut_) {
                held_ = true;
                changed_.notify_all();
                changed_.wait(hold, [&] { return !shut_; });
                held_ = false;
            }
        }
        return inner_->Write(unit, bytes, length);
    }
    bool Read(uint8_t unit, uint8_t* buffer, size_t maxLength, size_t& received) override {
        return inner_->Read(unit, buffer, maxLength, received);
    }
    void Flush(uint8_t unit) override { inner_->Flush(unit); }
    InputWait WaitReadable(uint8_t unit, uint32_t timeoutMs) override {
        return inner_->WaitReadable(unit, timeoutMs);
    }

private:
    std::unique_ptr<IModbusConnector> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool shut_ = false;
    bool held_ = false;
};

class RequestWhilePollingTest : public testing::Test {
protected:
    void SetUp() override {
        SimScenarioResult parsed = SimParseScenario(kSmallPlant);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        SimBuildPlant(plant, parsed.scenario);
        ConnectionSettings settings;
        settings.rate = 9600;  // one request a step
        settings.connections.push_back({1, "", ""});
        ASSERT_TRUE(engine.StartPolling(settings));
        ASSERT_TRUE(stepper.RunUntil([&] { return events.Count("Ready(1)") != 0; }, 600000));
    }

    // Runs one step on a thread of its own, due at once with a refresh to read, which stops
    // at the shut gate.
    void StepIntoTheGate() {
        gate->Shut();
        clock.Advance(ControllersPollEngine::kRefreshPeriodMs);
        pollThread = std::thread([this] { engine.PollStep(); });
        ASSERT_TRUE(gate->WaitHeld());
    }
    void OpenTheGate() {
        gate->Open();
        pollThread.join();
    }
    void TearDown() override {
        if (pollThread.joinable()) {
            OpenTheGate();
        }
    }

    const PasswordBytes password = ControllerModbusMaster::MakePasswordBytes("1234");
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    RecordingEvents events;
    GatedLine* gate = nullptr;
    ControllersPollEngine engine{
        clock,
        events,
        {},
        {.line =
             [this](const ConnectionSettings&) {
                 auto line = std::make_unique<GatedLine>(
                     std::make_unique<InProcessConnector>(plant, SimFraming::kRtu));
                 gate = line.get();
                 return line;
             },
         .pollThread = false}};
    PollStepper stepper{clock, plant, [this] { return engine.PollStep(); }};
    std::thread pollThread;
};

TEST_F(RequestWhilePollingTest, ARequestIsAnsweredWhileAStepWaitsOnTheLine) {
    StepIntoTheGate();
    auto accepted = std::async(std::launch::async, [&] {
        const bool first = engine.RequestSearchDevices(1, true, password);
        const bool second = engine.RequestResetRelays(1, password);  // one at a time
        const bool cancel = engine.CancelSearchDevices(1);
        return std::array<bool, 3>{first, second, cancel};
    });
    // Only a request that waits for the step would take the guard time.
    ASSERT_EQ(accepted.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(accepted.get(), (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(engine.PendingOperation(1), kOpSearchDevices);
    OpenTheGate();

    // The request and its cancel reach the step functions, and end the search once.
    ASSERT_TRUE(stepper.RunUntil([&] { return events.Count("Completed(1,150)") != 0; }, 600000));
    stepper.RunFor(10000);
    EXPECT_EQ(events.Count("Completed(1,150)"), 1);
    EXPECT_EQ(events.Count("Cancelled(1,15)"), 1);
    EXPECT_EQ(engine.PendingOperation(1), kOpNone);
}

TEST_F(RequestWhilePollingTest, AControllerLostWhileARequestWaitsDropsItWithoutACompletion) {
    StepIntoTheGate();
    ASSERT_TRUE(engine.RequestResetRelays(1, password));
    plant.Find(1)->Faults().silent = true;  // the read held at the gate fails
    OpenTheGate();
    ASSERT_EQ(events.Count("Lost(1)"), 1);
    EXPECT_EQ(engine.PendingOperation(1), kOpResetRelays);  // not yet seen by the poll thread
    stepper.RunFor(1000);
    EXPECT_EQ(engine.PendingOperation(1), kOpNone);
    EXPECT_FALSE(engine.RequestResetRelays(1, password));  // not link-up
    plant.Find(1)->Faults().silent = false;
    ASSERT_TRUE(stepper.RunUntil([&] { return events.Count("Ready(1)") > 1; }, 600000));
    stepper.RunFor(10000);
    EXPECT_EQ(events.Count("Completed(1,131)") + events.Count("Completed(1,130)"), 0);
}

// The mailbox alone: what a request is checked against, and what the poll thread collects.
TEST(OperationMailboxTest, RequestsAreCheckedAgainstThePublishedFacts) {
    const PasswordBytes password{'1', '2'};
    const auto fill = [](OperationOrder& order, const ControllerFacts& facts) {
        order.param = facts.measurementRunning ? 7 : 8;
    };
    struct Case {
        const char* name;
        ControllerFacts facts;
        bool accepted;
    };
    const Case cases[] = {
        {"ready and idle", {true, false, kOpNone}, true},
        {"not ready", {false, false, kOpNone}, false},
        {"an operation pending", {true, false, kOpSetClock}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationMailbox mailbox;
        mailbox.Reset({3});
        EXPECT_FALSE(mailbox.Post(3, kOpResetRelays, password, fill));  // nothing published yet
        mailbox.Publish(3, c.facts);
        EXPECT_EQ(mailbox.Post(3, kOpResetRelays, password, fill), c.accepted);
        EXPECT_FALSE(mailbox.Post(9, kOpResetRelays, password, fill));  // no such controller
        EXPECT_EQ(mailbox.HasMail(), c.accepted);
    }
}

TEST(OperationMailboxTest, AnOrderWaitingForThePollThreadStaysPendingUntilCollected) {
    const PasswordBytes password{'1', '2'};
    OperationMailbox mailbox;
    mailbox.Reset({3});
    mailbox.Publish(3, {true, true, kOpNone});
    ASSERT_TRUE(mailbox.Post(3, kOpSearchDevices, password,
                             [](OperationOrder& order, const ControllerFacts& facts) {
                                 order.param = facts.measurementRunning ? 1 : 0;
                             }));
    // A publication made before the poll thread looked does not free the controller.
    mailbox.Publish(3, {true, true, kOpNone});
    EXPECT_EQ(mailbox.Facts(3).pendingOperation, kOpSearchDevices);
    EXPECT_FALSE(
        mailbox.Post(3, kOpResetRelays, password, [](OperationOrder&, const ControllerFacts&) {}));
    EXPECT_FALSE(mailbox.Cancel(3, kOpReadFoundDevices));  // not the pending one
    EXPECT_TRUE(mailbox.Cancel(3, kOpSearchDevices));

    int deliveries = 0;
    mailbox.Collect([&](uint8_t address, const OperationOrder* order, uint32_t cancel) {
        ++deliveries;
        EXPECT_EQ(address, 3);
        EXPECT_NE(order, nullptr);
        if (order != nullptr) {
            EXPECT_EQ(order->operation, kOpSearchDevices);
            EXPECT_EQ(order->param, 1u);
            EXPECT_EQ(order->password, password);
        }
        EXPECT_EQ(cancel, kOpSearchDevices);
        return ControllerFacts{true, true, kOpSearchDevices};
    });
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(mailbox.HasMail());
    mailbox.Collect([&](uint8_t, const OperationOrder*, uint32_t) {
        ++deliveries;
        return ControllerFacts{};
    });
    EXPECT_EQ(deliveries, 1);  // collected once
    mailbox.Publish(3, {true, true, kOpNone});
    EXPECT_EQ(mailbox.Facts(3).pendingOperation, kOpNone);
}

}  // namespace
}  // namespace tavrin::test
