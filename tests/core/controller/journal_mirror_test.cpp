/*
 * Drives a JournalMirror by hand against a simulated controller: ChooseStep names the next read,
 * Read carries it out into the shared ControllerImage, and the mirror's reports land in events.
 * The pointers have to come first, because they give the rings from which the batches are chosen.
 * The inherited engine is never started, so the tests decide when time moves, when a refresh is
 * due and which reads count as busy.
 */
#include "controller/journal_mirror.h"

#include <gtest/gtest.h>

#include "model/model_properties.h"
#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

// A ready controller with a few hundred records in each of its three journals.
class JournalMirrorTest : public PollEngineTest {
protected:
    void SetUp() override {
        LoadPlant(R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=300
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0
)");
        auto log = std::make_unique<FrameLog>(
            std::make_unique<InProcessConnector>(plant, SimFraming::kRtu));
        // Taken before the move, after which log is empty; the pointer stays usable only while
        // master keeps the transport.
        frames = log.get();
        ASSERT_TRUE(master.SetTransport(std::move(log), false));
        image.data.ApplyModel(*FindModelProperties(kModel64));
        image.data.firmwareNumber = 0x10003;
        image.data.firmwareNumberRead = 1;
        image.linkUp = image.imageReady = 1;
    }
    // Carries out the step the mirror chose, as the poll engine would.
    ModbusResult Read(const ReadStep& step) {
        return step.kind == ReadKind::kJournalPointers
                   ? mirror.ReadPointers(image)
                   : mirror.ReadBatch(image, JournalOf(step.kind), step);
    }
    // Reads until nothing is left; the number of batches read.
    int ReadEverything() {
        int batches = 0;
        while (auto step = mirror.ChooseStep(image)) {
            EXPECT_EQ(Read(*step), kModbusSuccess);
            batches += step->kind != ReadKind::kJournalPointers ? 1 : 0;
            // A failed read is only noted by EXPECT_EQ and the loop goes on, so this limit keeps a
            // batch that is chosen again and again from hanging the test.
            if (batches > 1000) {
                ADD_FAILURE() << "the mirror never finishes";
                break;
            }
        }
        return batches;
    }

    ControllerModbusMaster master{clock};
    JournalMirror mirror{clock, master, events};
    ControllerImage image{1, 0};
};

TEST_F(JournalMirrorTest, ReadsThePointersFirstThenTheNewestRecords) {
    auto step = mirror.ChooseStep(image);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->kind, ReadKind::kJournalPointers);
    ASSERT_EQ(mirror.ReadPointers(image), kModbusSuccess);
    const JournalRing ring = image.data.eventRing;
    ASSERT_EQ(ring.next, Sim(1).events.Next());
    ASSERT_GT(ring.Count(), 30u);
    // Zero means the pointers are known but no record has been read yet; without a successful
    // pointer read the answer is -1.
    EXPECT_EQ(mirror.Progress(image, JournalKind::kEvent), 0);

    step = mirror.ChooseStep(image);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->kind, ReadKind::kEventJournal);
    // The batch ends just below the next place, where the newest record lies: with next at 300,
    // fifteen records would begin at place 285.
    EXPECT_EQ(static_cast<uint32_t>(step->first + step->count), ring.next);  // the newest
    ASSERT_EQ(Read(*step), kModbusSuccess);
    for (int place = step->first; place < step->first + step->count; ++place) {
        EXPECT_EQ(image.data.eventJournal.readFlags[place], 1u) << place;
    }
    EXPECT_GT(mirror.Progress(image, JournalKind::kEvent), 0);
}

TEST_F(JournalMirrorTest, PointersAreReadAgainAfterAFewBatchesOnceARefreshAsksForThem) {
    struct Case {
        bool aged;
        int batches;
    } cases[] = {
        {false, static_cast<int>(JournalMirror::kBatchesPerPointerRead)},
        {true, static_cast<int>(JournalMirror::kBatchesPerAgedPointerRead)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aged);
        image.data.journalInfoRead = 0;
        ASSERT_EQ(mirror.ReadPointers(image), kModbusSuccess);
        // Set after the pointer read, so that the request is newer than the pointers the mirror
        // holds and the batches counted below follow it.
        image.journalPointersDue = 1;  // a refresh passed
        if (c.aged) {
            clock.Advance(JournalMirror::kPointerReadAgeMs);
        }
        int batches = 0;
        std::optional<ReadStep> step;
        // The step that ends the loop is kept, so the check below can tell a pointer read from a
        // mirror with nothing left to read.
        while ((step = mirror.ChooseStep(image)) && step->kind != ReadKind::kJournalPointers) {
            ASSERT_EQ(Read(*step), kModbusSuccess);
            ASSERT_LE(++batches, 100);
        }
        ASSERT_TRUE(step);
        EXPECT_EQ(batches, c.batches);
    }
}

TEST_F(JournalMirrorTest, AJournalReadThroughIsReportedCompleteOncePerRefresh) {
    ReadEverything();
    EXPECT_FALSE(mirror.IsBacklog(image, ReadStep{ReadKind::kJournalPointers}));
    EXPECT_EQ(events.Count("EventProgress(1,100)"), 1);
    EXPECT_EQ(events.Count("ThresholdProgress(1,100)"), 1);
    EXPECT_EQ(events.Count("MeasurementProgress(1,100)"), 1);
    // A further choice with nothing to read must not raise the report again, which is why the
    // count is checked a second time.
    EXPECT_FALSE(mirror.ChooseStep(image));
    EXPECT_EQ(events.Count("EventProgress(1,100)"), 1);  // not again until a refresh
    for (JournalKind kind : kJournalKinds) {
        EXPECT_EQ(mirror.Progress(image, kind), 100);
    }
}

TEST_F(JournalMirrorTest, ABatchAnsweredBusyWaitsAndTheRestGoOn) {
    ASSERT_EQ(mirror.ReadPointers(image), kModbusSuccess);
    EXPECT_TRUE(mirror.IsBacklog(image, ReadStep{ReadKind::kJournalPointers}));
    // One bit per ReadKind, shifted by its value. Nothing in the test clears it, so ReadEverything
    // also passes over the event journal and stops with its records unread.
    image.busyReads = 1u << static_cast<unsigned>(ReadKind::kEventJournal);
    auto step = mirror.ChooseStep(image);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->kind, ReadKind::kThresholdJournal);
    ReadEverything();
    // The event journal still owes its records: nothing is reported complete.
    EXPECT_EQ(events.Count("ThresholdProgress(1,100)"), 0);
    EXPECT_LT(mirror.Progress(image, JournalKind::kEvent), 100);
    EXPECT_EQ(mirror.Progress(image, JournalKind::kThreshold), 100);
}

TEST_F(JournalMirrorTest, AFailedPointerReadLeavesTheImageAlone) {
    plant.Find(1)->Faults().silent = true;
    EXPECT_NE(mirror.ReadPointers(image), kModbusSuccess);
    EXPECT_FALSE(image.data.journalInfoRead);
    EXPECT_TRUE(image.data.eventRing.IsEmpty());
    EXPECT_EQ(mirror.Progress(image, JournalKind::kEvent), -1);
    EXPECT_TRUE(events.events.empty());
}

}  // namespace
}  // namespace tavrin::test
