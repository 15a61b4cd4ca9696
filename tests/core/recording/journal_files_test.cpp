#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "journaling_test_fixture.h"
#include "recording/csv_rows.h"
#include "recording/journal_event_text.h"

namespace tavrin {
namespace {

using test::JournalingFixture;

constexpr uint32_t kCapacity = 8;

// Event journal record number n: measurement started at kConnectTime + n seconds.
ControllerJournalRecord EventNumber(uint32_t n) {
    return {static_cast<uint32_t>(test::kConnectTime) + n, kJournalMeasurement, 0, 1, 0};
}

std::string RowOf(uint32_t n) {
    std::string time;
    std::string text;
    ControllerData image;
    FormatJournalEvent(image, EventNumber(n), time, text);
    return time + ";" + text;
}

class EventJournalFileTest : public JournalingFixture {
protected:
    // The controller's ring holds places oldest..next-1 with numbers from `firstNumber`; each
    // place's record is the event of its number.
    void SetRing(uint32_t oldest, uint32_t next, uint32_t firstNumber) {
        test::SetRing(image_.eventRing, image_.eventJournal, kCapacity, oldest, next, firstNumber);
        for (uint32_t place = 0; place < kCapacity; ++place) {
            image_.eventJournal.records[place] =
                EventNumber(image_.eventJournal.sequenceNumbers[place]);
        }
    }
    // Moves next on by `count` records (oldest follows when the ring is full), numbering them
    // on; new places are unread.
    void AddRecords(uint32_t count) {
        JournalRing& ring = image_.eventRing;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t previous = (ring.next + kCapacity - 1) % kCapacity;
            const uint32_t number = image_.eventJournal.sequenceNumbers[previous] + 1;
            image_.eventJournal.sequenceNumbers[ring.next] = number;
            image_.eventJournal.records[ring.next] = EventNumber(number);
            image_.eventJournal.readFlags[ring.next] = 0;
            ring.next = (ring.next + 1) % kCapacity;
            if (ring.next == ring.oldest) {
                image_.eventJournal.readFlags[ring.oldest] = 0;
                ring.oldest = (ring.oldest + 1) % kCapacity;
            }
        }
    }
    void Read(std::initializer_list<uint32_t> places) {
        for (uint32_t place : places) {
            image_.eventJournal.readFlags[place] = 1;
        }
    }
    std::vector<std::string> Expected(uint32_t first, uint32_t last) const {
        std::vector<std::string> rows{EventJournalHeader()};
        for (uint32_t n = first; n <= last; ++n) {
            rows.push_back(RowOf(n));
        }
        return rows;
    }
    RecordingResult Write() { return engine_.WriteEventJournal(image_, files_).result; }

    ControllerData image_ = test::MakeImage();
};

// The reader fetches newest first: each older batch makes the file start again from the
// ring, later records are appended, and every record ends up in the file once, in order.
TEST_F(EventJournalFileTest, InitialLoadThenAppendsOverAWrappingRing) {
    SetRing(5, 3, 0);  // places 5,6,7,0,1,2 hold records 0..5
    Read({0, 1, 2});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(files_.eventProgress, (JournalProgress{1, 3, 5}));
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(3, 5));

    Read({5, 6, 7});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(files_.eventProgress, (JournalProgress{1, 0, 5}));
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(0, 5));

    AddRecords(3);  // records 6..8; the ring is full, records 0 and 1 are overwritten
    Read({3, 4, 5});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(files_.eventProgress, (JournalProgress{1, 2, 8}));
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(0, 8)) << "overwritten rows stay in the file";

    EXPECT_EQ(Write(), RecordingResult::kNothingToDo) << "nothing new";
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(0, 8));
}

// More new records than one batch: the newest batch arrives before the older one. Its rows
// wait until the records before them are read, so none is skipped.
TEST_F(EventJournalFileTest, NewestBatchWaitsForTheRecordsBeforeIt) {
    SetRing(0, 4, 0);
    Read({0, 1, 2, 3});
    Write();
    AddRecords(6);  // records 4..9 in places 4,5,6,7,0,1
    Read({7, 0, 1});
    EXPECT_EQ(Write(), RecordingResult::kNothingToDo);
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(0, 3));
    Read({4, 5, 6});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(0, 9));
    EXPECT_EQ(files_.eventProgress.last, 9u);
}

TEST_F(EventJournalFileTest, RingStartingBeforeTheSavedFirstRewritesTheFile) {
    SetRing(0, 6, 10);
    Read({0, 1, 2, 3, 4, 5});
    Write();
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(10, 15));
    SetRing(0, 3, 2);  // the journal was read again from its start, with lower numbers
    Read({0, 1, 2});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(2, 4));
    EXPECT_EQ(files_.eventProgress, (JournalProgress{1, 2, 4}));
}

TEST_F(EventJournalFileTest, DeletedFileInAppendModeGetsNoHeader) {
    SetRing(0, 2, 0);
    Read({0, 1});
    Write();
    std::filesystem::remove(files_.eventJournalPath);
    AddRecords(1);
    Read({2});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(Rows(files_.eventJournalPath), std::vector<std::string>{RowOf(2)});
}

TEST_F(EventJournalFileTest, UnknownKindsGiveNoRowButAreNotWaitedFor) {
    SetRing(0, 3, 0);
    image_.eventJournal.records[1].classBits = 0x1000;
    Read({0, 1, 2});
    Write();
    const std::vector<std::string> expected{EventJournalHeader(), RowOf(0), RowOf(2)};
    EXPECT_EQ(Rows(files_.eventJournalPath), expected);
    EXPECT_EQ(files_.eventProgress.last, 2u);
}

TEST_F(EventJournalFileTest, NothingToDoCases) {
    SetRing(0, 0, 0);
    EXPECT_EQ(Write(), RecordingResult::kNothingToDo) << "empty ring";
    SetRing(0, 4, 0);
    EXPECT_EQ(Write(), RecordingResult::kNothingToDo) << "nothing read";
    Read({0});
    JournalingFiles closed;
    EXPECT_EQ(engine_.WriteEventJournal(image_, closed).result, RecordingResult::kNothingToDo);
    EXPECT_EQ(closed.eventProgress, JournalProgress{});
    EXPECT_FALSE(std::filesystem::exists(files_.eventJournalPath));
}

// A file that cannot be written leaves the progress alone, so the next read writes what was
// missed; what the file held before is never lost.
TEST_F(EventJournalFileTest, FailedWritesLoseNothing) {
    SetRing(0, 3, 0);
    Read({1, 2});
    Write();
    const std::string before = test::ReadFile(files_.eventJournalPath);
    const JournalProgress saved = files_.eventProgress;

    // Rewrite fails: the temporary file cannot be made.
    Read({0});
    std::filesystem::create_directory(files_.eventJournalPath + ".tmp");
    EXPECT_EQ(Write(), RecordingResult::kFailed);
    EXPECT_EQ(files_.eventProgress, saved);
    EXPECT_EQ(test::ReadFile(files_.eventJournalPath), before);
    std::filesystem::remove(files_.eventJournalPath + ".tmp");

    // Append fails: the directory is gone for a while.
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    const JournalProgress afterRewrite = files_.eventProgress;
    AddRecords(2);
    Read({3, 4});
    const std::filesystem::path moved = directory_.Path().string() + ".moved";
    std::filesystem::rename(directory_.Path(), moved);
    EXPECT_EQ(Write(), RecordingResult::kFailed);
    std::filesystem::rename(moved, directory_.Path());
    EXPECT_EQ(files_.eventProgress, afterRewrite);
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(0, 4));
    EXPECT_FALSE(std::filesystem::exists(files_.eventJournalPath + ".tmp"));
}

// The link is lost and comes back. The controller keeps its records where they were (and
// records `added` more meanwhile); the station's copy is numbered afresh from the ring's
// oldest record, with nothing read.
class JournalOverLostLinkTest : public EventJournalFileTest {
protected:
    void LoseLinkAndReconnect(uint32_t added) {
        engine_.CloseFiles(files_);
        AddRecords(added);
        clock_.Advance(60000);
        RenumberAfresh();
        engine_.OpenFiles(kAddress, true, files_);
    }
    void RenumberAfresh() {
        JournalStore<ControllerJournalRecord>& store = image_.eventJournal;
        const JournalRing& ring = image_.eventRing;
        uint32_t number = 0;
        for (uint32_t place = ring.oldest; place != ring.next; place = (place + 1) % kCapacity) {
            store.sequenceNumbers[place] = number++;
        }
        for (uint32_t place = 0; place < kCapacity; ++place) {
            store.readFlags[place] = 0;
        }
        ++store.numbering;
    }
    std::string FileOfThisConnection() const {
        return directory_.Path().string() + "/journal-001-2015-03-07-14-06-09.csv";
    }
};

// The reader fetches newest first: the new records wait until the file's last record is
// read again at its place; then only they are appended, and the older records read after
// them change nothing.
TEST_F(JournalOverLostLinkTest, TheFileGoesOnFromItsLastRecord) {
    SetRing(0, 4, 0);
    Read({0, 1, 2, 3});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    const std::string path = files_.eventJournalPath;

    LoseLinkAndReconnect(2);  // records 4 and 5 in places 4 and 5
    EXPECT_EQ(files_.eventJournalPath, path);
    EXPECT_NE(files_.measurementsPath.find("measurements-001-2015-03-07-14-06-09"),
              std::string::npos)
        << "readings are a connection's own";
    Read({4, 5});
    EXPECT_EQ(Write(), RecordingResult::kNothingToDo) << "not known yet whether it goes on";
    EXPECT_EQ(Rows(path), Expected(0, 3));
    Read({3});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    EXPECT_EQ(Rows(path), Expected(0, 5));
    Read({0, 1, 2});
    EXPECT_EQ(Write(), RecordingResult::kNothingToDo);
    EXPECT_EQ(Rows(path), Expected(0, 5));
    EXPECT_EQ(files_.eventJournalPath, path);
    EXPECT_FALSE(std::filesystem::exists(FileOfThisConnection()));
}

// While the link was down the ring ran past the file's first records: the file reaches
// further back than the ring and is only appended to, never rewritten from the ring.
TEST_F(JournalOverLostLinkTest, ARingThatRanPastTheFilesStartIsAppendedToOnly) {
    SetRing(0, 6, 0);
    Read({0, 1, 2, 3, 4, 5});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    LoseLinkAndReconnect(4);  // records 6..9; 0, 1 and 2 are overwritten
    ASSERT_EQ(image_.eventRing.oldest, 3u);
    Read({6, 7, 0, 1});
    EXPECT_EQ(Write(), RecordingResult::kNothingToDo);
    Read({5});
    ASSERT_EQ(Write(), RecordingResult::kWritten);
    Read({3, 4});
    Write();
    EXPECT_EQ(Rows(files_.eventJournalPath), Expected(0, 9));
}

// The file does not go on where the ring does not: its rows stay as they were, and a file of
// this connection holds the ring as it is now.
TEST_F(JournalOverLostLinkTest, AJournalThatDidNotGoOnStartsAFileOfThisConnection) {
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        std::vector<uint32_t> read;
        std::vector<uint32_t> fileRecords;  // numbers as the records were made
    } cases[] = {
        {"another controller: another record at the place",
         [this] {
             for (uint32_t place = 0; place < kCapacity; ++place) {
                 image_.eventJournal.records[place] = EventNumber(100 + place);
             }
         },
         {0, 1, 2, 3},
         {100, 101, 102, 103}},
        {"a cleared journal: the place is left behind",
         [this] {
             image_.eventRing.oldest = image_.eventRing.next;
             AddRecords(1);
         },
         {4},
         {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files_ = {};
        engine_.OpenFiles(kAddress, true, files_);
        SetRing(0, 4, 0);
        Read({0, 1, 2, 3});
        ASSERT_EQ(Write(), RecordingResult::kWritten);
        const std::string oldPath = files_.eventJournalPath;
        const std::vector<std::string> oldRows = Rows(oldPath);

        engine_.CloseFiles(files_);
        c.meanwhile();
        clock_.Advance(60000);
        RenumberAfresh();
        engine_.OpenFiles(kAddress, true, files_);
        for (uint32_t place : c.read) {
            image_.eventJournal.readFlags[place] = 1;
        }
        ASSERT_EQ(Write(), RecordingResult::kWritten);
        EXPECT_NE(files_.eventJournalPath, oldPath);
        EXPECT_EQ(Rows(oldPath), oldRows);
        std::vector<std::string> expected{EventJournalHeader()};
        for (uint32_t n : c.fileRecords) {
            expected.push_back(RowOf(n));
        }
        EXPECT_EQ(Rows(files_.eventJournalPath), expected);
        std::filesystem::remove(oldPath);
        std::filesystem::remove(files_.eventJournalPath);
    }
}

TEST_F(JournalOverLostLinkTest, AClearedJournalWithNothingNewKeepsTheFileWaiting) {
    SetRing(0, 4, 0);
    Read({0, 1, 2, 3});
    Write();
    const std::string path = files_.eventJournalPath;
    engine_.CloseFiles(files_);
    image_.eventRing.oldest = image_.eventRing.next;
    RenumberAfresh();
    engine_.OpenFiles(kAddress, true, files_);
    EXPECT_EQ(Write(), RecordingResult::kNothingToDo);
    EXPECT_EQ(files_.eventJournalPath, path);
    EXPECT_EQ(Rows(path), Expected(0, 3));
}

// Only a journal file with rows in it is kept over a lost link.
TEST_F(JournalOverLostLinkTest, CloseKeepsOnlyTheJournalFilesWritten) {
    SetRing(0, 2, 0);
    Read({0, 1});
    Write();
    const JournalingFiles open = files_;
    engine_.CloseFiles(files_);
    EXPECT_EQ(files_.measurementsPath, "");
    EXPECT_EQ(files_.eventJournalPath, open.eventJournalPath);
    EXPECT_EQ(files_.eventProgress, open.eventProgress);
    EXPECT_EQ(files_.eventTail.pending, 1);
    EXPECT_EQ(files_.thresholdJournalPath, "");
    EXPECT_EQ(files_.measurementJournalPath, "");
    engine_.CloseFiles(files_);  // lost again before the ring was seen: still kept
    EXPECT_EQ(files_.eventJournalPath, open.eventJournalPath);
    EXPECT_EQ(files_.eventTail.pending, 1);
}

TEST_F(JournalingFixture, ThresholdJournalUsesItsOwnRingPathAndProgress) {
    ControllerData image = test::MakeImage();
    test::SetRing(image.thresholdRing, image.thresholdJournal, 4, 0, 1, 7);
    image.thresholdJournal.records[0] = {static_cast<uint32_t>(test::kConnectTime),
                                         kJournalThreshold, 65, 2, std::bit_cast<uint32_t>(12.5f)};
    test::MarkRead(image.thresholdJournal, 0, 1);
    ASSERT_EQ(engine_.WriteThresholdJournal(image, files_).result, RecordingResult::kWritten);
    EXPECT_EQ(files_.thresholdProgress, (JournalProgress{1, 7, 7}));
    EXPECT_EQ(files_.eventProgress, JournalProgress{});
    const std::vector<std::string> expected{
        "Время;Событие", "2015-03-07 14:05:09;На датчике 65 превышен порог 2, значение 12.50 "};
    EXPECT_EQ(Rows(files_.thresholdJournalPath), expected);
}

TEST_F(JournalingFixture, MeasurementJournalRows) {
    ControllerData image = test::MakeImage();
    test::SetRing(image.measurementRing, image.measurementJournal, 4, 3, 1, 0);
    for (size_t place = 0; place < image.measurementJournal.EntryCount(); ++place) {
        ControllerMeJournalRecord& record = image.measurementJournal.records[place];
        for (float& reading : record.readings) {
            reading = std::bit_cast<float>(0xFFFFFFFFu);
        }
    }
    image.measurementJournal.records[3].time = static_cast<uint32_t>(test::kConnectTime);
    image.measurementJournal.records[3].readings[0] = 123.3f;
    image.measurementJournal.records[0].time = static_cast<uint32_t>(test::kConnectTime) + 60;
    test::MarkRead(image.measurementJournal, 0, 4);
    ASSERT_EQ(engine_.WriteMeasurementJournal(image, files_).result, RecordingResult::kWritten);
    const std::vector<std::string> rows = Rows(files_.measurementJournalPath);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], MeJournalHeader());
    EXPECT_EQ(rows[1], "2015-03-07 14:05:09;01;123,3  " + std::string(26, ';'));
    EXPECT_EQ(rows[2], "2015-03-07 14:06:09" + std::string(28, ';'));
    EXPECT_EQ(files_.measurementProgress, (JournalProgress{1, 0, 1}));
}

}  // namespace
}  // namespace tavrin
