/*
 * Checks how sensor readings become rows of a CSV file, and the file writing underneath. The
 * engine tests fill a controller image, call WriteMeasurements, and read the file back either
 * decoded through Rows or as raw bytes. Further tests call AppendToFile, ReplaceFile and
 * ReplaceFileAfter directly to see the error codes. Failures are made with real means, such as a
 * moved directory, a process file size limit and a link to /dev/full, so each such test has to
 * undo its change before the file is used again.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>

#include "journaling_test_fixture.h"
#include "platform/station_paths.h"
#include "recording/csv_file.h"
#include "recording/csv_rows.h"

namespace tavrin {
namespace {

using test::JournalingFixture;

// A given path wins over the fallback, and the result ends in exactly one slash whether or not the
// input had one, so a file name can be appended directly. A relative path stays relative:
// "records" becomes "records/".
TEST(RecordingDirectoryTest, DirectoryRule) {
    const struct {
        const char* path;
        const char* fallback;
        const char* directory;
    } cases[] = {
        {"", "/opt/tavrin", "/opt/tavrin/"},
        {"", "/opt/tavrin/", "/opt/tavrin/"},
        {"/var/lib/records", "/opt/tavrin", "/var/lib/records/"},
        {"/var/lib/records/", "/opt/tavrin", "/var/lib/records/"},
        {"records", "/opt/tavrin", "records/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingDirectoryFor(c.path, c.fallback), c.directory) << c.path;
    }
}

TEST(RecordingDirectoryTest, EmptyPathMeansTheStationDirectory) {
    JournalingEngine engine;
    engine.Configure(JournalingSettings{});
    EXPECT_EQ(engine.RecordingDirectory(), RecordingDirectoryFor("", StationDirectory()));
    EXPECT_FALSE(engine.RecordingDirectory().empty());
}

// All four names carry the same time, taken when the files are opened, and the address padded to
// three digits: 1 becomes 001. OpenFiles only chooses names, so nothing is on disk yet.
TEST_F(JournalingFixture, OpenFilesNamesOneSetAfterAddressAndTime) {
    const std::string dir = directory_.Path().string() + "/";
    EXPECT_EQ(files_.measurementsPath, dir + "measurements-001-2015-03-07-14-05-09.csv");
    EXPECT_EQ(files_.eventJournalPath, dir + "journal-001-2015-03-07-14-05-09.csv");
    EXPECT_EQ(files_.thresholdJournalPath, dir + "tjournal-001-2015-03-07-14-05-09.csv");
    EXPECT_EQ(files_.measurementJournalPath, dir + "mejournal-001-2015-03-07-14-05-09.csv");
    EXPECT_FALSE(std::filesystem::exists(files_.measurementsPath)) << "created by the first write";
}

// The second argument tells whether the controller has a measurement journal; with false that path
// stays empty although its recording is switched on. Advance counts milliseconds, so 61000 moves
// 14:05:09 to 14:06:10.
TEST_F(JournalingFixture, NoMeasurementJournalFileWithoutThatJournal) {
    JournalingFiles files;
    clock_.Advance(61000);
    engine_.OpenFiles(247, false, files);
    EXPECT_EQ(files.measurementJournalPath, "");
    EXPECT_NE(files.eventJournalPath.find("journal-247-2015-03-07-14-06-10.csv"),
              std::string::npos);
}

// For a kind that is switched off, OpenFiles leaves an existing path alone but still resets its
// progress, here from {1, 5, 9} to empty. CloseFiles then clears the whole set, the preset path
// included.
TEST_F(JournalingFixture, SwitchedOffKindsKeepTheirPathAndCloseForgetsEverything) {
    JournalingSettings onlyMeasurements;
    onlyMeasurements.recordingPath = directory_.Path().string();
    onlyMeasurements.recordMeasurements = 1;
    JournalingEngine engine(clock_);
    engine.Configure(onlyMeasurements);
    JournalingFiles files;
    files.eventJournalPath = "kept";
    files.eventProgress = {1, 5, 9};
    engine.OpenFiles(3, true, files);
    EXPECT_EQ(files.eventJournalPath, "kept");
    EXPECT_EQ(files.eventProgress, JournalProgress{});
    EXPECT_EQ(files.thresholdJournalPath, "");
    EXPECT_NE(files.measurementsPath, "");

    engine.CloseFiles(files);
    EXPECT_EQ(files, JournalingFiles{});
}

class MeasurementsTest : public JournalingFixture {
protected:
    // Slots 0 and 63 appear in the rows as addresses 01 and 65, so an address is not simply the
    // slot plus one. The second sensor has no texts, which brings out the placeholders for name
    // and component.
    MeasurementsTest() {
        test::InstallSensor(image_, {0, "Котел", "10102-44-0", "mgm3", 123.3f, 0x04});
        test::InstallSensor(image_, {63, "", "", "", 0.5f, 0x24});
    }
    ControllerData image_ = test::MakeImage();
};

// Both rows of one write carry the same time, and 5000 ms later the second pair shows 14:05:14.
// Readings keep four significant digits with a decimal comma: 123,3, 1,234 and 0,5000.
TEST_F(MeasurementsTest, RowsOfInstalledSensorsOnlyWithOneTimeAndAHeaderOnce) {
    ASSERT_EQ(engine_.WriteMeasurements(image_, files_).result, RecordingResult::kWritten);
    clock_.Advance(5000);
    image_.sensorValue[0] = 1.234f;
    ASSERT_EQ(engine_.WriteMeasurements(image_, files_).result, RecordingResult::kWritten);
    const std::vector<std::string> expected = {
        "Время;Адрес;Название;Компонент;Показания;Ед.изм.;Состояние",
        "2015-03-07 14:05:09;01;Котел;NO2;123,3;мг/м3;активный",
        "2015-03-07 14:05:09;65;<не установлено>;<неизвестный>;0,5000;;превышен порог 2",
        "2015-03-07 14:05:14;01;Котел;NO2;1,234;мг/м3;активный",
        "2015-03-07 14:05:14;65;<не установлено>;<неизвестный>;0,5000;;превышен порог 2",
    };
    EXPECT_EQ(Rows(files_.measurementsPath), expected);
}

// Compares raw bytes because Rows decodes with Cp1251ToUtf8, and an error mirrored in both
// directions of the conversion would not show there. The image is a new one, so the fixture's two
// sensors add no rows. This sensor's state puts a text in place of the reading, although its value
// is 0.
TEST_F(MeasurementsTest, BytesOnDiskAreWindows1251WithCrLf) {
    ControllerData image = test::MakeImage();
    test::InstallSensor(image, {4, "Щ", "", "", 0, 0x01});
    ASSERT_EQ(engine_.WriteMeasurements(image, files_).result, RecordingResult::kWritten);
    const std::string bytes = test::ReadFile(files_.measurementsPath);
    const std::string header =
        "\xC2\xF0\xE5\xEC\xFF;\xC0\xE4\xF0\xE5\xF1;\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5;"
        "\xCA\xEE\xEC\xEF\xEE\xED\xE5\xED\xF2;\xCF\xEE\xEA\xE0\xE7\xE0\xED\xE8\xFF;"
        "\xC5\xE4.\xE8\xE7\xEC.;\xD1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE5\r\n";
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes.substr(header.size()),
              "2015-03-07 14:05:09;05;\xD9;<\xED\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xFB\xE9>;"
              "\xED/\xE4;;\xE4\xE0\xF2\xF7\xE8\xEA \xED\xE5 \xEE\xF2\xE2\xE5\xF7\xE0\xE5\xF2\r\n");
}

// A stopped measurement suppresses the file only once the status has been read; before that,
// running = 0 means nothing and rows are written. A sensor count of 8 leaves out slot 63, and a
// count of 0 still creates a file holding just the header.
TEST_F(MeasurementsTest, WhenRowsAreWritten) {
    const struct {
        const char* name;
        uint32_t statusRead;
        uint32_t running;
        uint32_t sensorCount;
        int rows;  // -1: no file
    } cases[] = {
        {"measurement running", 1, 1, 64, 2}, {"measurement stopped", 1, 0, 64, -1},
        {"status not read yet", 0, 0, 64, 2}, {"compact model sees slots 0..7 only", 1, 1, 8, 1},
        {"model not known yet", 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // Each case needs to start without a file, or rows of the case before would be counted
        // too.
        std::filesystem::remove(files_.measurementsPath);
        image_.statusRead = c.statusRead;
        image_.measurementRunning = c.running;
        image_.sensorCount = c.sensorCount;
        engine_.WriteMeasurements(image_, files_);
        if (c.rows < 0) {
            EXPECT_FALSE(std::filesystem::exists(files_.measurementsPath)) << c.name;
        } else {
            // The added one is the header row.
            EXPECT_EQ(Rows(files_.measurementsPath).size(), static_cast<size_t>(c.rows + 1))
                << c.name;
        }
    }
}

TEST_F(MeasurementsTest, NothingWhenSwitchedOffOrNoFileNamed) {
    JournalingFiles closed;
    EXPECT_EQ(engine_.WriteMeasurements(image_, closed).result, RecordingResult::kNothingToDo);
    JournalingEngine off(clock_);
    // Only measurements are off here and files_ does have a path, so the switch alone must stop
    // the write; the call above tests the missing path alone.
    off.Configure({directory_.Path().string(), 0, 1, 1, 1});
    EXPECT_EQ(off.WriteMeasurements(image_, files_).result, RecordingResult::kNothingToDo);
    EXPECT_FALSE(std::filesystem::exists(files_.measurementsPath));
}

// The header depends on the file found at the time of writing, not on a memory of having written
// one. The new file has the header and two sensor rows, all from the second write.
TEST_F(MeasurementsTest, DeletedFileIsCreatedAgainWithAHeader) {
    engine_.WriteMeasurements(image_, files_);
    std::filesystem::remove(files_.measurementsPath);
    clock_.Advance(5000);
    engine_.WriteMeasurements(image_, files_);
    const std::vector<std::string> rows = Rows(files_.measurementsPath);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], MeasurementsHeader());
    // The first 19 characters are the date and time.
    EXPECT_EQ(rows[1].substr(0, 19), "2015-03-07 14:05:14");
}

TEST_F(MeasurementsTest, MissingDirectoryFailsQuietlyAndLaterWritesWork) {
    const std::filesystem::path moved = directory_.Path().string() + ".moved";
    engine_.WriteMeasurements(image_, files_);
    const std::string before = test::ReadFile(files_.measurementsPath);
    // With the directory renamed away the path cannot be opened, while the file itself stays
    // intact for the comparison afterwards.
    std::filesystem::rename(directory_.Path(), moved);
    EXPECT_EQ(engine_.WriteMeasurements(image_, files_).result, RecordingResult::kFailed);
    std::filesystem::rename(moved, directory_.Path());
    EXPECT_EQ(test::ReadFile(files_.measurementsPath), before);
    EXPECT_EQ(engine_.WriteMeasurements(image_, files_).result, RecordingResult::kWritten);
    // One header and two rows from each of the two successful writes. The readings of the failed
    // write are not written later.
    EXPECT_EQ(Rows(files_.measurementsPath).size(), 5u);
}

// A write cut short (disk full, file size limit) must not leave part of a row behind.
TEST_F(MeasurementsTest, ShortWriteLeavesTheFileAsItWas) {
    engine_.WriteMeasurements(image_, files_);
    const std::string before = test::ReadFile(files_.measurementsPath);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; when it is ignored, a write beyond the limit returns an
    // error the engine can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Leaves room for 20 bytes, just the time and its semicolon, so the write breaks off inside
    // the first new row. Only the soft limit is lowered, which lets the process raise it again.
    limited.rlim_cur = before.size() + 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const RecordingResult result = engine_.WriteMeasurements(image_, files_).result;
    // The limit and the signal handler belong to the whole process, so both are restored before
    // any check can report or leave the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, RecordingResult::kFailed);
    EXPECT_EQ(test::ReadFile(files_.measurementsPath), before);
}

// The callback that makes the text is told whether the file is empty at that moment: true for the
// file just created, false for the second append.
TEST(AppendToFileTest, HeaderDecisionSeesTheFileAsItIs) {
    test::TempDir directory;
    const std::string path = (directory / "a.csv").string();
    std::vector<bool> seen;
    auto make = [&seen](bool empty) {
        seen.push_back(empty);
        return std::string("x\r\n");
    };
    ASSERT_TRUE(AppendToFile(path, make));
    ASSERT_TRUE(AppendToFile(path, make));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(test::ReadFile(path), "x\r\nx\r\n");
}

// /dev/full takes no byte and says ENOSPC, as a full disk does; a file name linked to it is a
// recording file on a full disk.
class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kFullDevice)) << "the system has no /dev/full";
        test::WriteFile(path_, "rows\r\n");
    }
    static constexpr const char* kFullDevice = "/dev/full";
    test::TempDir directory_;
    // Built from directory_, so it has to be declared after it.
    const std::string path_ = (directory_ / "a.csv").string();
};

// The reason of the failed write is kept over the clean-up after it (cutting the file back,
// removing the temporary file), which fails or succeeds with an errno of its own.
TEST_F(FullDiskTest, WritesSayTheDiskIsFullAndLeaveTheFileAsItWas) {
    // The real file steps aside while its name leads to the full device; removing path_ afterwards
    // deletes the link, not the device.
    std::filesystem::rename(path_, path_ + ".kept");
    std::filesystem::create_symlink(kFullDevice, path_);
    const FileWriteResult appended = AppendToFile(path_, [](bool) { return std::string("x"); });
    EXPECT_FALSE(appended);
    EXPECT_EQ(appended.error, ENOSPC);
    std::filesystem::remove(path_);
    std::filesystem::rename(path_ + ".kept", path_);

    for (const uint64_t keep : {uint64_t{0}, uint64_t{4}}) {
        // Here the temporary name leads to the full device, so writing fails before anything can
        // replace the file itself. The link is made anew for each `keep`, which works only if the
        // call before removed it.
        std::filesystem::create_symlink(kFullDevice, path_ + ".tmp");
        const FileWriteResult replaced = ReplaceFileAfter(path_, keep, "new\r\n");
        EXPECT_FALSE(replaced) << keep;
        EXPECT_EQ(replaced.error, ENOSPC) << keep;
        EXPECT_EQ(test::ReadFile(path_), "rows\r\n") << keep;
        // is_symlink looks at the link itself, not at the device it leads to.
        EXPECT_FALSE(std::filesystem::is_symlink(path_ + ".tmp")) << "no temporary file is left";
    }
}

// The directory "gone" is never created, so appending and replacing both have to report ENOENT
// rather than make it.
TEST(FileWriteResultTest, AMissingDirectoryIsNamedAndAWriteThatWorkedHasNoError) {
    test::TempDir directory;
    const std::string missing = (directory / "gone" / "a.csv").string();
    EXPECT_EQ(AppendToFile(missing, [](bool) { return std::string("x"); }).error, ENOENT);
    EXPECT_EQ(ReplaceFile(missing, "x").error, ENOENT);
    const FileWriteResult written =
        AppendToFile((directory / "a.csv").string(), [](bool) { return std::string("x"); });
    EXPECT_TRUE(written);
    EXPECT_EQ(written.error, 0);
}

}  // namespace
}  // namespace tavrin
