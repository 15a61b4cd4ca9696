/*
 * Plays the poll engine's part for an OperationRunner: Accept leaves an order, Step collects it,
 * picks one request and executes it on the line, and the outcome shows in the images, the runner's
 * state and facts, and the recorded events. A chain such as login, command, status and logout
 * therefore spreads over several steps, between which another controller may get its turn. Two
 * controllers share one master, one clock and one simulated plant. A lost link comes back through
 * the callback given to the runner, which abandons the operation.
 */
#include "controller/operation_runner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "controller/operation_block.h"
#include "model/model_properties.h"
#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

using Kind = OperationRequestKind;

template <typename Array>
bool AllZero(const Array& values) {
    for (auto value : values) {
        if (value != 0) {
            return false;
        }
    }
    return true;
}

TEST(OperationStateTest, NewStateKnowsNothingYet) {
    const OperationState op;
    EXPECT_EQ(op.pendingOperation, 0u);
    EXPECT_TRUE(AllZero(op.operationBlock));
    EXPECT_TRUE(AllZero(op.foundBitmap));
}

// Address 10 lies in byte 10 / 8 = 1 at bit 10 % 8 = 2, hence 0x04; address 255 lies in byte 31 at
// bit 7, hence 0x80. Addresses 9 and 11 share byte 1 with 10, so they show that the single bit is
// tested and not the whole byte.
TEST(OperationStateTest, FoundBitmapIsBitNOfByteNOver8) {
    OperationState op;
    op.foundBitmap[1] = 0x04;   // address 10
    op.foundBitmap[31] = 0x80;  // address 255
    EXPECT_TRUE(op.IsFound(10));
    EXPECT_TRUE(op.IsFound(255));
    EXPECT_FALSE(op.IsFound(9));
    EXPECT_FALSE(op.IsFound(11));
}

// Two ready controllers and a runner over their line, driven the way the poll engine drives
// it: mail collected, one request chosen and carried out per step.
class OperationRunnerTest : public PollEngineTest {
protected:
    void SetUp() override {
        LoadPlant(R"(
controller address=1 model=64 firmware=0x10003 password=1234
timing command-ms=600
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
relay number=1 name=Fan
controller address=2 model=64 firmware=0x10003 password=1234
timing command-ms=600
relay number=1 name=Horn
)");
        auto log = std::make_unique<FrameLog>(
            std::make_unique<InProcessConnector>(plant, SimFraming::kRtu));
        frames = log.get();
        ASSERT_TRUE(master.SetTransport(std::move(log), false));
        for (uint8_t address : {1, 2}) {
            ControllerImage& image = images.emplace_back(address, clock.TickCount());
            image.data.ApplyModel(*FindModelProperties(kModel64));
            image.modelKind = kModel64;
            image.linkUp = image.imageReady = image.everConnected = 1;
            image.data.measurementRunning = 1;
        }
        // The addresses are set before the filled images are published, so that Accept finds both
        // controllers ready for an operation.
        runner.Reset({1, 2});
        runner.PublishAll(images);
    }
    // One step: the address whose request went out (0: none did), its kind logged.
    uint8_t Step() {
        // The clock moves first so that the plant catches up to the new time, and mail is
        // collected before the choice so that a fresh order gets its login in the same step.
        clock.Advance(300);
        plant.Advance();
        runner.CollectMail(images);
        OperationRequest request;
        ControllerImage* image = runner.ChooseRequest(images, request);
        if (image == nullptr) {
            return 0;
        }
        // Logged before Execute, so a request that fails or is refused still appears in the list.
        kinds[image->address].push_back(request.kind);
        runner.Execute(*image, request);
        return image->address;
    }
    void RunUntilIdle() {
        // The limit ends a chain that does not settle; the extra step afterwards then finds work
        // still going on and fails the test.
        for (int i = 0; i < 200 && Step() != 0; ++i) {
        }
        ASSERT_EQ(Step(), 0);
    }

    const PasswordBytes password = ControllerModbusMaster::MakePasswordBytes("1234");
    ControllerModbusMaster master{clock};
    std::vector<ControllerImage> images;
    std::vector<uint8_t> lost;
    OperationRunner runner{clock, master, events, [this](ControllerImage& image) {
                               lost.push_back(image.address);
                               runner.Abandon(image.address);  // as the poll engine does
                           }};
    std::map<uint8_t, std::vector<Kind>> kinds;
};

TEST_F(OperationRunnerTest, EachPatternAsksItsExchangesAndPutsTheResultInTheImage) {
    RelayRecord relay;
    // Clears the whole record, so the four letters copied without a terminator are followed by
    // zeros.
    std::memset(&relay, 0, sizeof relay);
    std::memcpy(relay.name, "Pump", 4);
    struct Case {
        const char* name;
        DeviceOperation operation;
        std::function<void(OperationOrder&)> fill;
        std::vector<Kind> exchanges;  // status reads repeat while the command runs
        std::function<bool(const ControllerImage&)> applied;
    } cases[] = {
        {"clock",
         kOpSetClock,
         [](OperationOrder& o) { OperationBlock(o.block).SetTime(1800000000); },
         {Kind::kLogin, Kind::kClockWrite, Kind::kLogout},
         [](const ControllerImage& i) { return i.data.controllerTime == 1800000000; }},
        {"relay record",
         kOpWriteRelayRecord,
         [&](OperationOrder& o) {
             // The parameter is the zero-based place in relays, checked as relays[4] below,
             // whereas the removal further down takes the relay number, 1 for relays[0].
             o.param = 4;
             OperationBlock(o.block).SetRelay(relay);
         },
         {Kind::kLogin, Kind::kRelayRecordWrite, Kind::kLogout},
         [](const ControllerImage& i) {
             return std::memcmp(i.data.relays[4].name, "Pump", 4) == 0;
         }},
        {"remove relay 1",
         kOpRemoveRelay,
         [](OperationOrder& o) { OperationBlock(o.block).SetNumbers(1, 0); },
         // a 600 ms command, a step every 300 ms: the first status read finds it running
         {Kind::kLogin, Kind::kCommand, Kind::kCommandStatus, Kind::kCommandStatus, Kind::kLogout},
         [](const ControllerImage& i) { return i.data.relays[0].IsEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.Clear();
        kinds.clear();
        ASSERT_TRUE(runner.Accept(1, c.operation, password,
                                  [&](OperationOrder& o, const ControllerFacts&) { c.fill(o); }));
        EXPECT_EQ(runner.Facts(1).pendingOperation, c.operation);
        RunUntilIdle();
        EXPECT_EQ(kinds[1], c.exchanges);
        EXPECT_EQ(events.Count("Completed(1," + std::to_string(c.operation * 10 + 1) + ")"), 1);
        EXPECT_TRUE(c.applied(images[0]));
        EXPECT_EQ(runner.StateOf(1)->pendingOperation, kOpNone);
        EXPECT_EQ(runner.Facts(1).pendingOperation, kOpNone);  // the next request is welcome
    }
}

TEST_F(OperationRunnerTest, ControllersTakeTurnsAtTheLine) {
    const auto none = [](OperationOrder&, const ControllerFacts&) {};
    ASSERT_TRUE(runner.Accept(1, kOpResetRelays, password, none));
    ASSERT_TRUE(runner.Accept(2, kOpResetRelays, password, none));
    std::vector<uint8_t> order;
    for (int i = 0; i < 4; ++i) {
        order.push_back(Step());
    }
    // The second controller gets its first request before the first one gets its next, so an
    // operation does not hold the line until it ends.
    EXPECT_EQ(order, (std::vector<uint8_t>{1, 2, 1, 2}));
    RunUntilIdle();
    EXPECT_EQ(events.Count("Completed(1,131)"), 1);
    EXPECT_EQ(events.Count("Completed(2,131)"), 1);
}

TEST_F(OperationRunnerTest, AnOrderFindingTheControllerNoLongerReadyIsDropped) {
    ASSERT_TRUE(
        runner.Accept(1, kOpResetRelays, password, [](OperationOrder&, const ControllerFacts&) {}));
    // Cleared while the order still waits in the mail: the step that collects it must drop it
    // before a login is written or an event raised.
    images[0].imageReady = 0;  // the link went and came back after the request
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(runner.StateOf(1)->pendingOperation, kOpNone);
    EXPECT_EQ(runner.Facts(1).pendingOperation, kOpNone);
    EXPECT_FALSE(runner.Facts(1).acceptsOperations);
    EXPECT_TRUE(frames->frames.empty());
    EXPECT_TRUE(events.events.empty());
}

TEST_F(OperationRunnerTest, ALostLinkGoesToThePollEngineAndEndsTheOperationUnannounced) {
    ASSERT_TRUE(
        runner.Accept(1, kOpResetRelays, password, [](OperationOrder&, const ControllerFacts&) {}));
    ASSERT_EQ(Step(), 1);  // the login
    plant.Find(1)->Faults().silent = true;
    // The request is still chosen, so the step returns 1; its failure inside Execute calls the
    // callback, which fills lost and abandons the operation.
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(lost, std::vector<uint8_t>{1});
    EXPECT_EQ(runner.StateOf(1)->pendingOperation, kOpNone);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(events.Count("Completed(1,130)"), 0);
    EXPECT_EQ(events.Count("Completed(1,131)"), 0);
}

TEST_F(OperationRunnerTest, ARefusedCommandEndsTheOperationAsFailed) {
    ASSERT_TRUE(
        runner.Accept(1, kOpResetRelays, password, [](OperationOrder&, const ControllerFacts&) {}));
    ASSERT_EQ(Step(), 1);                  // the login
    plant.Find(1)->Faults().busyCode = 6;  // "busy": refused, not to be repeated
    // Only one answer is busy, so a repeated command would get through and show up as a second
    // kCommand; the list below also shows that no logout follows the refusal.
    plant.Find(1)->Faults().busyAnswers = 1;
    RunUntilIdle();
    EXPECT_EQ(events.Count("Completed(1,130)"), 1);
    EXPECT_TRUE(lost.empty());
    EXPECT_EQ(kinds[1], (std::vector<Kind>{Kind::kLogin, Kind::kCommand}));
}

}  // namespace
}  // namespace tavrin::test
