/*
 * Runs a search of the whole address range against a simulated plant and checks which units are
 * asked, which are reported as found and what progress is announced. A test calls Begin and then
 * Step until it returns false. The units asked are read from the first byte of the logged frames,
 * so the checks rest on what went on the line and not only on the search's own account.
 */
#include "controller/bus_search.h"

#include <gtest/gtest.h>

#include <set>

#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

// Controllers at the edges of the range and beside the address every controller answers at,
// one device of another make, and silence everywhere else.
const char* kSearchPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234
controller address=63 model=8 firmware=0x10004 password=1234
controller address=65 model=64 firmware=0x10003 password=1234
controller address=120 model=8 firmware=0x10004 password=1234
controller address=247 model=64 firmware=0x10003 password=1234
)";

class BusSearchTest : public PollEngineTest {
protected:
    void SetUp() override {
        LoadPlant(kSearchPlant);
        plant.Find(120)->Faults().foreignSignature = true;
        auto log = std::make_unique<FrameLog>(
            std::make_unique<InProcessConnector>(plant, SimFraming::kRtu));
        // The pointer is taken before the move, because the master owns the log from the next line
        // on.
        frames = log.get();
        ASSERT_TRUE(master.SetTransport(std::move(log), false));
    }
    // Steps until the search says the range is done; the units asked, in order.
    std::vector<uint8_t> StepThrough() {
        std::vector<uint8_t> asked;
        // Frames logged earlier are skipped, so a second search on the same log counts only its
        // own.
        size_t seen = frames->frames.size();
        while (search.Step()) {
            EXPECT_EQ(search.Address(), frames->frames.back()[0]);
            for (; seen < frames->frames.size(); ++seen) {
                asked.push_back(frames->frames[seen][0]);
            }
        }
        return asked;
    }

    ControllerModbusMaster master{clock};
    BusSearch search{master, events};
};

TEST_F(BusSearchTest, AsksEveryAddressButTheCommonOneOnce) {
    search.Begin();
    const std::vector<uint8_t> asked = StepThrough();
    // Addresses 1 to 247 without 64 make 246.
    ASSERT_EQ(asked.size(), 246u);
    const std::set<uint8_t> distinct(asked.begin(), asked.end());
    EXPECT_EQ(distinct.size(), asked.size());  // each once
    EXPECT_EQ(asked.front(), 1);
    EXPECT_EQ(asked.back(), BusSearch::kLastAddress);
    EXPECT_EQ(distinct.count(64), 0u);
    EXPECT_EQ(search.Address(), BusSearch::kLastAddress);
    // Done stays done: nothing more goes on the line.
    const size_t sent = frames->frames.size();
    EXPECT_FALSE(search.Step());
    EXPECT_EQ(frames->frames.size(), sent);
}

TEST_F(BusSearchTest, FindsOnlyControllersOfAKnownModel) {
    search.Begin();
    StepThrough();
    EXPECT_EQ(search.Found(), (std::vector<uint8_t>{1, 63, 65, 247}));
}

TEST_F(BusSearchTest, ReportsProgressByTheAddressAsked) {
    search.Begin();
    ASSERT_TRUE(search.Step());  // address 1
    // Address 1 is done, so 62 more steps end at 63.
    for (int i = 1; i < 63; ++i) {
        ASSERT_TRUE(search.Step());
    }
    ASSERT_EQ(search.Address(), 63);
    ASSERT_TRUE(search.Step());
    ASSERT_EQ(search.Address(), 65);
    StepThrough();
    const std::vector<std::string>& e = events.events;
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[0], "BusSearch(0,0)");        // started
    EXPECT_EQ(e[1], "BusSearch(0,0)");        // address 1: 1 * 100 / 247
    // Entry 0 is the start, so address 63 is entry 63 and address 65 is entry 64; 65 * 100 / 247
    // is 26 in whole numbers.
    EXPECT_EQ(e[64], "BusSearch(0,26)");      // address 65 follows 63
    EXPECT_EQ(e.back(), "BusSearch(0,100)");  // the last address
}

TEST_F(BusSearchTest, BeginForgetsAnEarlierSearch) {
    search.Begin();
    StepThrough();
    ASSERT_FALSE(search.Found().empty());
    // Controller 1 was found the first time; now silent, it could show up below only if the old
    // result were kept.
    plant.Find(1)->Faults().silent = true;
    search.Begin();
    EXPECT_TRUE(search.Found().empty());
    EXPECT_EQ(search.Address(), 0);
    StepThrough();
    EXPECT_EQ(search.Found(), (std::vector<uint8_t>{63, 65, 247}));
}

}  // namespace
}  // namespace tavrin::test
