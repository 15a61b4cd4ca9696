/*
 * Turns a controller's readings and its three journal rings into rows of CSV files, keeping all
 * per-controller state in the caller's JournalingFiles. OpenFiles names the files of a connection,
 * the write calls add to them, and CloseFiles marks written journal files as pending when the link
 * goes. A pending file gets no rows until Continue has matched its tail against the ring. Journal
 * rows pass through WriteJournal, which stores new progress and tail only after a successful write
 * or when there was no row to write. Configure has to come first, since the switches start at 0.
 */
#include "recording/journaling_engine.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/station_paths.h"
#include "recording/csv_file.h"
#include "recording/csv_format.h"
#include "recording/csv_rows.h"
#include "recording/journal_event_text.h"
#include "recording/journal_write_plan.h"

namespace tavrin {

namespace {

constexpr char kDirectorySeparator = '/';
constexpr const char* kFileTimePattern = "%F-%H-%M-%S";

RecordingOutcome Outcome(const FileWriteResult& written) {
    return written ? RecordingOutcome{RecordingResult::kWritten}
                   : RecordingOutcome{RecordingResult::kFailed, written.error};
}

}  // namespace

std::string RecordingDirectoryFor(const std::string& path,
                                  const std::filesystem::path& fallbackDirectory) {
    std::string directory = path.empty() ? fallbackDirectory.string() : path;
    // An empty directory stays empty: a separator alone would move the files to the root instead
    // of the working directory.
    if (!directory.empty() && directory.back() != kDirectorySeparator) {
        directory += kDirectorySeparator;
    }
    return directory;
}

std::string RecordingFileName(const std::string& directory, const char* kind, uint8_t address,
                              int64_t now) {
    // Address 7 gives "007"; 255, the largest uint8_t, still fits with its terminator.
    char number[8];
    std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(address));
    return directory + kind + "-" + number + "-" + FormatTime(now, kFileTimePattern) + ".csv";
}

void JournalingEngine::Configure(const JournalingSettings& settings) {
    Configure(settings,
              settings.recordingPath.empty() ? StationDirectory() : std::filesystem::path());
}

void JournalingEngine::Configure(const JournalingSettings& settings,
                                 const std::filesystem::path& fallbackDirectory) {
    directory_ = RecordingDirectoryFor(settings.recordingPath, fallbackDirectory);
    recordMeasurements_ = settings.recordMeasurements != 0;
    recordJournals_ = settings.recordJournals != 0;
    recordThresholdJournals_ = settings.recordThresholdJournals != 0;
    recordMeasurementJournals_ = settings.recordMeasurementJournals != 0;
}

// The JournalFile returned holds references into `files`, so a copy passed by value still changes
// the caller's path, progress and tail. It must not outlive `files`.
JournalingEngine::JournalFile JournalingEngine::EventFile(JournalingFiles& files) {
    return {"journal", files.eventJournalPath, files.eventProgress, files.eventTail};
}

JournalingEngine::JournalFile JournalingEngine::ThresholdFile(JournalingFiles& files) {
    return {"tjournal", files.thresholdJournalPath, files.thresholdProgress, files.thresholdTail};
}

JournalingEngine::JournalFile JournalingEngine::MeasurementFile(JournalingFiles& files) {
    return {"mejournal", files.measurementJournalPath, files.measurementProgress,
            files.measurementTail};
}

void JournalingEngine::OpenFiles(uint8_t address, bool hasMeasurementJournal,
                                 JournalingFiles& files) const {
    // One time for all four names, and for a journal file that turns out not to go on.
    files.address = address;
    // CloseFiles sets this back to 0, which is how Continue tells a lost link from a live
    // connection.
    files.openedAt = journalingClock_.Now();
    if (recordMeasurements_ != 0) {
        files.measurementsPath =
            RecordingFileName(directory_, "measurements", address, files.openedAt);
    }
    OpenJournal(recordJournals_ != 0, EventFile(files), files);
    OpenJournal(recordThresholdJournals_ != 0, ThresholdFile(files), files);
    // A controller without this journal is treated like a switched-off kind, so a file kept from
    // before is forgotten.
    OpenJournal(recordMeasurementJournals_ != 0 && hasMeasurementJournal, MeasurementFile(files),
                files);
}

void JournalingEngine::OpenJournal(bool create, JournalFile file,
                                   const JournalingFiles& files) const {
    if (create && file.tail.pending != 0 && !file.path.empty()) {
        return;  // kept over the lost link: the ring decides
    }
    if (create) {
        file.path = RecordingFileName(directory_, file.kind, files.address, files.openedAt);
    } else if (file.tail.pending != 0) {
        // The progress is cleared below. Were the old path left, switching the kind on again would
        // rewrite that file from its first byte; an empty path makes the write calls return early.
        file.path.clear();
    }
    // With written at 0 the first plan is a rewrite, which is what puts the header into a new
    // file.
    file.progress = {};
    file.tail = {};
}

void JournalingEngine::CloseFiles(JournalingFiles& files) const {
    files.measurementsPath.clear();
    files.address = 0;
    files.openedAt = 0;
    for (JournalFile file : {EventFile(files), ThresholdFile(files), MeasurementFile(files)}) {
        // A file still pending from an earlier loss passes this test again, so closing twice keeps
        // it.
        if (file.progress.written != 0 && !file.path.empty()) {
            file.tail.pending = 1;
        } else {
            file.path.clear();
            file.progress = {};
            file.tail = {};
        }
    }
}

// Returns whether WriteJournal may go ahead now. On success the file's progress is already in the
// ring's present numbering, because ContinueJournal changes it through the reference.
template <typename Record>
bool JournalingEngine::Continue(const JournalRing& ring, const JournalStore<Record>& store,
                                JournalFile file, const JournalingFiles& files) const {
    if (files.openedAt == 0) {
        return false;  // the link is down: no connection to name a new file after
    }
    switch (ContinueJournal(ring, store, file.tail, file.progress)) {
        case JournalContinuation::kUndecided:
            return false;
        case JournalContinuation::kContinues:
            // Place and record stay, as they still describe the last record written. The carried
            // progress has the store's numbering, so WriteJournal does not take the ring for a
            // cleared one.
            file.tail.pending = 0;
            return true;
        case JournalContinuation::kBroken:
            break;
    }
    // The old file stays on disk as it is. The journal goes on under a new name with empty
    // progress, so its header and the ring's read records are written from the start.
    file.path = RecordingFileName(directory_, file.kind, files.address, files.openedAt);
    file.progress = {};
    file.tail = {};
    return true;
}

// Writes the planned rows of one journal; `row` gives nullopt for a record without a row.
template <typename Record, typename RowFunction>
RecordingOutcome JournalingEngine::WriteJournal(const JournalRing& ring,
                                                const JournalStore<Record>& store, JournalFile file,
                                                const JournalingFiles& files,
                                                const std::string& header, RowFunction row) const {
    // This must come before the numbering check: a lost link also numbers the copy afresh, and a
    // pending file mistaken for a cleared journal would get records it already holds a second
    // time.
    if (file.tail.pending != 0 && !Continue(ring, store, file, files)) {
        return {};
    }
    JournalProgress& progress = file.progress;
    if (progress.written != 0 && progress.numbering != store.numbering) {
        // Numbered afresh: every row written so far stays, the new records follow them.
        progress = {0, 0, 0, store.numbering, FileSize(file.path)};
    }
    // Say the file holds records 5 to 8 and the ring starts at 5, with 9 and 10 read and 11 not.
    // The plan appends 9 and 10, its progress runs from 5 to 10, and 11 waits for a later call.
    std::optional<JournalWritePlan> plan = PlanJournalWrite(ring, store, progress);
    if (!plan) {
        return {};
    }
    // The plan fills in only written, first and last. Without the numbering the next call could
    // take the ring for renumbered, and without keptBytes a later rewrite would replace the rows
    // kept.
    plan->progress.numbering = store.numbering;
    plan->progress.keptBytes = progress.keptBytes;
    JournalTail tail = file.tail;
    if (!plan->places.empty()) {
        // The last planned place counts even if its record gives no row, so that the tail names
        // the same record as progress.last.
        tail.place = plan->places.back();
        tail.record = JournalRecordBytes(store.records[tail.place]);
    }
    std::vector<std::string> rows;
    if (plan->rewrite && progress.keptBytes == 0) {
        rows.push_back(header);
    }
    for (uint32_t place : plan->places) {
        if (std::optional<std::string> text = row(store.records[place])) {
            rows.push_back(std::move(*text));
        }
    }
    // Records without a row still move the progress and tail on; otherwise they would be planned
    // again at each call.
    if (rows.empty()) {
        // Nothing new: no need to touch the file.
        progress = plan->progress;
        file.tail = tail;
        return {};
    }
    const std::string bytes = CsvBytes(rows);
    // The append ignores the callback's flag, since the header went out with the rewrite that
    // began the file.
    const FileWriteResult written = plan->rewrite
                                        ? ReplaceFileAfter(file.path, progress.keptBytes, bytes)
                                        : AppendToFile(file.path, [&bytes](bool) { return bytes; });
    if (written) {
        progress = plan->progress;
        file.tail = tail;
    }
    // Failed: unchanged progress, so the next read decides again as if nothing had happened.
    return Outcome(written);
}

RecordingOutcome JournalingEngine::WriteMeasurements(const ControllerData& image,
                                                     JournalingFiles& files) const {
    // A stopped measurement holds rows back only once the status has been read; until then rows
    // are written.
    if (recordMeasurements_ == 0 || files.measurementsPath.empty() ||
        (image.statusRead != 0 && image.measurementRunning == 0)) {
        return {};
    }
    const int64_t now = journalingClock_.Now();
    // The cap keeps the index below kMaxSensorSlots whatever count the image carries.
    const unsigned count = std::min<unsigned>(image.sensorCount, kMaxSensorSlots);
    std::vector<std::string> rows;
    for (unsigned index = 0; index < count; ++index) {
        if (!image.sensors[index].IsEmpty()) {
            rows.push_back(MeasurementRow(image, index, now));
        }
    }
    // The header is decided inside the callback, where it is known whether the file is empty. With
    // no sensor installed, an empty file is given the header alone.
    return Outcome(AppendToFile(files.measurementsPath, [&rows](bool empty) {
        if (empty) {
            rows.insert(rows.begin(), MeasurementsHeader());
        }
        return CsvBytes(rows);
    }));
}

RecordingOutcome JournalingEngine::WriteEventKindJournal(
    int enabled, const ControllerData& image, const JournalRing& ring,
    const JournalStore<ControllerJournalRecord>& store, JournalFile file,
    const JournalingFiles& files) const {
    // A kind switched on in mid-connection may have no path yet; it then stays silent until
    // OpenFiles names a file.
    if (enabled == 0 || file.path.empty()) {
        return {};
    }
    const ImageDeviceLabels labels(image);
    return WriteJournal(ring, store, file, files, EventJournalHeader(),
                        [&labels](const ControllerJournalRecord& record) {
                            std::string time;
                            std::string text;
                            // A record that cannot be put into words gives no row, yet
                            // WriteJournal counts it as done.
                            if (!FormatJournalEvent(labels, record, time, text)) {
                                return std::optional<std::string>();
                            }
                            return std::optional<std::string>(time + ";" + text);
                        });
}

RecordingOutcome JournalingEngine::WriteEventJournal(const ControllerData& image,
                                                     JournalingFiles& files) const {
    return WriteEventKindJournal(recordJournals_, image, image.eventRing, image.eventJournal,
                                 EventFile(files), files);
}

RecordingOutcome JournalingEngine::WriteThresholdJournal(const ControllerData& image,
                                                         JournalingFiles& files) const {
    return WriteEventKindJournal(recordThresholdJournals_, image, image.thresholdRing,
                                 image.thresholdJournal, ThresholdFile(files), files);
}

RecordingOutcome JournalingEngine::WriteMeasurementJournal(const ControllerData& image,
                                                           JournalingFiles& files) const {
    if (recordMeasurementJournals_ == 0 || files.measurementJournalPath.empty()) {
        return {};
    }
    return WriteJournal(image.measurementRing, image.measurementJournal, MeasurementFile(files),
                        files, MeJournalHeader(),
                        [&image](const ControllerMeJournalRecord& record) {
                            // Each record gives a row here, so the optional is never empty.
                            return std::optional<std::string>(MeJournalRow(image, record));
                        });
}

}  // namespace tavrin
