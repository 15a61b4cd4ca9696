// A controller whose answers still come, but late, must not keep the line from the others:
// it is declared lost as a silent one is, and its probes hold the line no longer than a
// silent one's.
#include <algorithm>
#include <optional>

#include "controller/controller_registers.h"
#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

constexpr uint8_t kSlow = 4;
constexpr uint8_t kSilent = 5;

// Compact controllers 1..3 that answer at once, the one to slow down (4) and one that never
// answers (5), each with one sensor and one relay.
std::string SharedLinePlant() {
    std::string text;
    for (int address = 1; address <= kSilent; ++address) {
        text += "controller address=" + std::to_string(address) +
                " model=8 firmware=0x10004 password=1234 history=300\n"
                "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0.5\n"
                "relay number=1 name=Fan\n";
    }
    return text;
}

// The unit of a request frame and its first register, for either framing.
struct Request {
    uint8_t unit = 0;
    uint16_t first = 0;
};
Request RequestOf(const std::vector<uint8_t>& frame, bool tcp) {
    const size_t at = tcp ? 6 : 0;
    return {frame[at], static_cast<uint16_t>(frame[at + 2] << 8 | frame[at + 3])};
}

// The longest time between two reads of a unit's sensor statuses from frame `from` on, up to
// `until` for the last one.
uint32_t LongestStatusGap(const FrameLog& log, size_t from, uint8_t unit, bool tcp,
                          uint32_t until) {
    std::optional<uint32_t> last;
    uint32_t longest = 0;
    for (size_t i = from; i < log.frames.size(); ++i) {
        const Request request = RequestOf(log.frames[i], tcp);
        if (request.unit == unit && request.first == reg::kSensorStatus) {
            longest = std::max(longest, last ? TicksSince(*last, log.ticks[i]) : 0u);
            last = log.ticks[i];
        }
    }
    return last ? std::max(longest, TicksSince(*last, until)) : UINT32_MAX;
}

// When the answer to the first request to `unit` from frame `from` on comes, `delayMs` late.
uint32_t FirstLateAnswer(const FrameLog& log, size_t from, uint8_t unit, bool tcp,
                         uint32_t delayMs) {
    for (size_t i = from; i < log.frames.size(); ++i) {
        if (RequestOf(log.frames[i], tcp).unit == unit) {
            return log.ticks[i] + delayMs;
        }
    }
    ADD_FAILURE() << "no request to " << int(unit);
    return 0;
}

struct SlowCase {
    const char* name;
    bool tcp;
    uint32_t delayMs;
    bool lost;
};

class SlowPeerTest : public PollEngineTest, public testing::WithParamInterface<SlowCase> {
protected:
    // Polls the shared line until every controller that answers is ready and a while after.
    void StartSharedLine(bool tcp) {
        LoadPlant(SharedLinePlant());
        plant.Find(kSilent)->Faults().silent = true;
        Attach({1, 2, 3, kSlow, kSilent}, tcp, 115200);
        line->SetTcpReceiveTimeout(5000);  // as a socket's receive time-out
        ASSERT_TRUE(stepper.RunUntil(
            [&] {
                return events.Count("Ready(1)") + events.Count("Ready(2)") +
                           events.Count("Ready(3)") + events.Count("Ready(4)") ==
                       4;
            },
            120000));
        RunFor(10000);
        events.Clear();
    }
};

// Over 60 s from the moment controller 4 slows down: a controller answering in 3.3 s is
// declared lost within an alarm round of its first late answer and stays lost, since its
// late probes bring no link up; one answering a little slowly, in time for its exchange, is
// kept. Either way the others' sensor statuses are read at least every 15 s, and the slow
// controller's probes hold the line no longer than the silent one's.
TEST_P(SlowPeerTest, IsLostWithinAnAlarmRoundAndKeepsTheLineNoLongerThanASilentOne) {
    const SlowCase c = GetParam();
    StartSharedLine(c.tcp);
    const size_t from = frames->frames.size();
    plant.Find(kSlow)->Faults().delayMs = c.delayMs;

    std::optional<uint32_t> lostAt;
    uint32_t slowProbeMs = 0;
    uint32_t silentProbeMs = 0;
    stepper.RunUntil(
        [&] {
            if (!lostAt && events.Count("Lost(4)") != 0) {
                lostAt = clock.TickCount();
            }
            slowProbeMs = std::max(slowProbeMs, Image(kSlow).probeMs);
            silentProbeMs = std::max(silentProbeMs, Image(kSilent).probeMs);
            return false;
        },
        60000);

    for (uint8_t unit = 1; unit <= 3; ++unit) {
        EXPECT_LE(LongestStatusGap(*frames, from, unit, c.tcp, clock.TickCount()), 15000u)
            << int(unit);
        EXPECT_EQ(events.Count("Lost(" + std::to_string(unit) + ")"), 0) << int(unit);
    }
    EXPECT_GE(events.Count("NotAnswering(5)"), 1);  // the silent one is still probed
    EXPECT_GT(silentProbeMs, 0u);
    if (!c.lost) {
        EXPECT_EQ(events.Count("Lost(4)"), 0);
        EXPECT_TRUE(Image(kSlow).imageReady);
        EXPECT_LE(LongestStatusGap(*frames, from, kSlow, c.tcp, clock.TickCount()), 15000u);
        return;
    }
    ASSERT_TRUE(lostAt);
    EXPECT_LE(TicksSince(FirstLateAnswer(*frames, from, kSlow, c.tcp, c.delayMs), *lostAt), 12000u);
    EXPECT_EQ(events.Count("Lost(4)"), 1);
    EXPECT_EQ(events.Count("Ready(4)"), 0);
    EXPECT_EQ(events.Count("NotAnswering(4)"), 0);  // it was connected: lost, not unknown
    EXPECT_FALSE(Image(kSlow).linkUp);
    EXPECT_GT(slowProbeMs, 0u);  // still probed
    EXPECT_LE(slowProbeMs, silentProbeMs);
}

INSTANTIATE_TEST_SUITE_P(Lines, SlowPeerTest,
                         testing::Values(SlowCase{"RtuLate", false, 3300, true},
                                         SlowCase{"TcpLate", true, 3300, true},
                                         SlowCase{"RtuInTime", false, 400, false},
                                         SlowCase{"TcpInTimeOverACellularLink", true, 2000, false}),
                         [](const testing::TestParamInfo<SlowCase>& info) {
                             return info.param.name;
                         });

// On a serial line the answers to the attempts a late exchange gave up on still come, and
// one that names the same unit and size passes for the answer of a later read, a timely one.
// Whatever read the slowing down falls on, the controller is lost within an alarm round of
// its first late answer, and once.
TEST_F(PollEngineTest, ASlowControllerIsLostWhateverReadItsSlowingDownFallsOn) {
    LoadPlant(SharedLinePlant());
    ConnectionSettings settings;
    settings.rate = 115200;
    for (uint8_t address = 1; address <= kSlow; ++address) {
        settings.connections.push_back({address, "", "", 0, 502});
    }
    for (uint32_t phase = 0; phase < ReadPlanner::kRefreshPeriodMs; phase += 100) {
        SCOPED_TRACE(phase);
        plant.Find(kSlow)->Faults().delayMs = 0;
        ASSERT_TRUE(engine.StartPolling(settings));
        events.Clear();
        ASSERT_TRUE(RunUntil("Ready(4)"));
        RunFor(10000 + phase);
        const size_t from = frames->frames.size();
        plant.Find(kSlow)->Faults().delayMs = 3300;
        ASSERT_TRUE(RunUntil("Lost(4)", 30000));
        EXPECT_LE(TicksSince(FirstLateAnswer(*frames, from, kSlow, false, 3300), clock.TickCount()),
                  12000u);
        RunFor(10000);
        EXPECT_EQ(events.Count("Lost(4)"), 1);
        EXPECT_EQ(events.Count("Ready(4)"), 1);  // when polling started, not again
        engine.StopPolling();
    }
}

// Operations are exchanges too: a controller that answers them late is lost the same way,
// and its operation dies with the link, without a completion.
TEST_F(PollEngineTest, ASlowControllerIsLostInTheMiddleOfAnOperation) {
    LoadPlant(kSmallPlant);
    Attach({1});
    ASSERT_TRUE(RunUntil("Ready(1)"));
    events.Clear();
    plant.Find(1)->Faults().delayMs = 3300;
    ASSERT_TRUE(
        engine.RequestSetClock(1, 1700000000, ControllerModbusMaster::MakePasswordBytes("1234")));
    ASSERT_TRUE(RunUntil("Lost(1)", 20000));
    // The late login was answered; the late exchanges after it spent the budget.
    const auto lost = std::find(events.events.begin(), events.events.end(), "Lost(1)");
    EXPECT_NE(std::find(events.events.begin(), lost, "PasswordAccepted(1)"), lost);
    RunFor(10000);
    EXPECT_EQ(std::count_if(events.events.begin(), events.events.end(),
                            [](const std::string& e) { return e.starts_with("Completed("); }),
              0);
    EXPECT_EQ(Operation(1).pendingOperation, kOpNone);
}

}  // namespace
}  // namespace tavrin::test
