/*
 * Drives a RecordingFailures object with outcomes of writing to record files and checks its three
 * outlets: the station's notices, a log sink and the journal read back from a file. A failed
 * outcome opens a failure for that path, and a later written outcome, Closed or CloseAll ends it.
 * The notice follows the failure while it lasts, while the journal entry is looked for after the
 * end, since it names both ends of the period. The clock is moved by hand, so log counts and
 * journal times are compared exactly.
 */
#include "engine/recording_failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "platform/station_notices.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

// The same file with and without its directory: reports take the full path, while notices, log
// lines and journal texts are expected to carry the bare name. Change the two together.
constexpr const char* kFile = "/records/measurements-001-2023-11-14-22-13-20.csv";
constexpr const char* kName = "measurements-001-2023-11-14-22-13-20.csv";
const RecordingOutcome kFull{RecordingResult::kFailed, ENOSPC};
const RecordingOutcome kWritten{RecordingResult::kWritten};

class RecordingFailuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store_.Open());
        failures_.AttachNotices(notices_);
        // The callback turns a controller's address into the title of its journal entry, so
        // address 1 is expected back as К1.
        failures_.AttachHistory(store_,
                                [](uint8_t address) { return "К" + std::to_string(address); });
        failures_.SetLogSink([this](const std::string& line) { log_.push_back(line); });
    }

    std::vector<HistoryEntry> Entries() {
        // Flush comes first because the reader goes to the file itself, and entries still waiting
        // in the store would be missing from the page.
        EXPECT_TRUE(store_.Flush(10000));
        auto page = reader_.Page({}, std::nullopt, 100);
        std::reverse(page.begin(), page.end());  // oldest first
        return page;
    }

    TempDir dir_;
    FakeClock clock_{1000, 1700000000};  // 2023-11-14 22:13:20 UTC
    HistoryStore store_{dir_ / "h.db", clock_};
    HistoryReader reader_{dir_ / "h.db"};
    StationNotices notices_;
    std::vector<std::string> log_;
    // Declared last and so destroyed first: it is attached to the store and the notices, holds the
    // clock, and its log sink writes to log_.
    RecordingFailures failures_{clock_};
};

// A disk full for ten minutes while rows come every five seconds: one notice all along, a
// log line a minute with the count of the failures held back, and once rows go in again the
// notice goes, the log says so and the journal keeps the period the file missed.
TEST_F(RecordingFailuresTest, AFullDiskIsToldOnceAndItsPeriodJournalledWhenWritingResumes) {
    int noticeChanges = 0;
    notices_.SetOnChanged([&] { ++noticeChanges; });
    // Advance takes milliseconds, so 120 reports five seconds apart bring the clock from
    // 1700000000 to 1700000600, five seconds past the last failed report.
    for (int second = 0; second < 600; second += 5) {
        failures_.Report(1, kFile, kFull);
        clock_.Advance(5000);
    }
    EXPECT_TRUE(failures_.IsFailing(kFile));
    // The 119 reports after the first must leave the standing notice untouched.
    EXPECT_EQ(noticeChanges, 1);
    EXPECT_EQ(notices_.Latest(),
              std::string("Запись в ") + kName + " не удалась: нет места на диске");
    // Lines fall at seconds 0, 60 and so on to 540, which makes ten. The reports at 5 to 55 are
    // the 11 that the second line counts as held back.
    ASSERT_EQ(log_.size(), 10u);
    EXPECT_EQ(log_[0], std::string("recording ") + kName + ": No space left on device");
    EXPECT_EQ(log_[1], log_[0] + " (repeated 11 times)");
    EXPECT_TRUE(Entries().empty()) << "journalled once the period is known";

    failures_.Report(1, kFile, kWritten);
    EXPECT_FALSE(failures_.IsFailing(kFile));
    EXPECT_EQ(notices_.Latest(), "");
    EXPECT_EQ(noticeChanges, 2);
    ASSERT_EQ(log_.size(), 11u);
    // rfind from position 0 compares the start of the line, leaving whatever follows "resumed"
    // open.
    EXPECT_EQ(log_.back().rfind(std::string("recording ") + kName + ": resumed", 0), 0u);
    const std::vector<HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, HistoryEvent::kRecordingInterrupted);
    EXPECT_EQ(entries[0].Kind(), HistoryKind::kStation);
    // The entry is dated by the end of the failure, 600 seconds after the first failed report; the
    // start stands in its text.
    EXPECT_EQ(entries[0].time, 1700000600);
    EXPECT_EQ(entries[0].address, 1);
    EXPECT_EQ(entries[0].title, "К1");
    EXPECT_EQ(entries[0].text, std::string("Запись в ") + kName +
                                   " прервана с 2023-11-14 22:13:20 по 2023-11-14 22:23:20: нет "
                                   "места на диске");

    failures_.Report(1, kFile, kWritten);
    EXPECT_EQ(log_.size(), 11u) << "a file that writes is no news";
    EXPECT_EQ(Entries().size(), 1u);
}

// Each file is a failure of its own; nothing to do says nothing about a file; a file given up
// (its link lost, the station stopped) ends its failure the same way, at that moment.
TEST_F(RecordingFailuresTest, FilesFailApartAndAFileGivenUpEndsItsFailure) {
    const std::string other = "/records/journal-002-2023-11-14-22-13-20.csv";
    failures_.Report(1, kFile, kFull);
    // Ten seconds between the two failures give them different starts, 22:13:20 and 22:13:30, so
    // their journal periods can be told apart.
    clock_.Advance(10000);
    failures_.Report(2, other, {RecordingResult::kFailed, EACCES});
    // Neither this outcome nor a written one with an empty path may end a failure: both notices
    // must still stand below.
    failures_.Report(1, kFile, {RecordingResult::kNothingToDo});
    failures_.Report(2, "", kWritten);
    EXPECT_TRUE(failures_.IsFailing(kFile));
    ASSERT_EQ(notices_.Current().size(), 2u);
    EXPECT_EQ(notices_.Latest(),
              "Запись в journal-002-2023-11-14-22-13-20.csv не удалась: нет доступа");

    // Both failures end at 22:13:50, 30 seconds after the first began and 20 after the second.
    // Closed must end just the one it names, and CloseAll the one that is left.
    clock_.Advance(20000);
    failures_.Closed(kFile);
    EXPECT_FALSE(failures_.IsFailing(kFile));
    ASSERT_EQ(notices_.Current().size(), 1u);
    EXPECT_EQ(log_.back(), std::string("recording ") + kName + ": no longer written");
    failures_.CloseAll();
    EXPECT_TRUE(notices_.Current().empty());
    // The end times are equal, so the entries are expected in the order in which the failures were
    // ended.
    const std::vector<HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, 1);
    EXPECT_NE(entries[0].text.find("с 2023-11-14 22:13:20 по 2023-11-14 22:13:50"),
              std::string::npos);
    EXPECT_EQ(entries[1].address, 2);
    EXPECT_EQ(entries[1].text,
              "Запись в journal-002-2023-11-14-22-13-20.csv прервана с 2023-11-14 22:13:30 по "
              "2023-11-14 22:13:50: нет доступа");
}

// Without notices or a journal attached the log alone tells.
TEST(RecordingFailuresAloneTest, TheLogTellsWithoutNoticesOrJournal) {
    FakeClock clock;
    RecordingFailures failures(clock);
    std::vector<std::string> log;
    failures.SetLogSink([&](const std::string& line) { log.push_back(line); });
    failures.Report(1, kFile, kFull);
    failures.Report(1, kFile, kWritten);
    // One line for the failure and one for the resumption.
    EXPECT_EQ(log.size(), 2u);
}

// Different errors may share a wording, as ENOSPC and EDQUOT do. An error without a wording falls
// back to its number, here EXDEV, which is 18 on Linux.
TEST(RecordingFailureReasonTest, ReasonsInTheOperatorsWords) {
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {ENOSPC, "нет места на диске"}, {EDQUOT, "нет места на диске"},
        {EACCES, "нет доступа"},        {EROFS, "диск только для чтения"},
        {ENOENT, "нет директории"},     {EIO, "ошибка ввода-вывода"},
        {EFBIG, "файл слишком велик"},  {ENFILE, "открыто слишком много файлов"},
        {EXDEV, "ошибка 18"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingFailureReason(c.error), c.reason) << c.error;
    }
}

}  // namespace
}  // namespace tavrin::test
