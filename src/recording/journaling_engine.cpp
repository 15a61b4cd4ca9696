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

// Writes the planned rows of one journal; `row` gives nullopt for a record without a row.
template <typename Record, typename RowFunction>
RecordingOutcome WriteJournalFile(const JournalRing& ring, const JournalStore<Record>& store,
                                  const std::string& path, const std::string& header,
                                  JournalProgress& progress, RowFunction row) {
    if (progress.written != 0 && progress.numbering != store.numbering) {
        // Numbered afresh: every row written so far stays, the new records follow them.
        progress = {0, 0, 0, store.numbering, FileSize(path)};
    }
    std::optional<JournalWritePlan> plan = PlanJournalWrite(ring, store, progress);
    if (!plan) {
        return {};
    }
    plan->progress.numbering = store.numbering;
    plan->progress.keptBytes = progress.keptBytes;
    std::vector<std::string> rows;
    if (plan->rewrite && progress.keptBytes == 0) {
        rows.push_back(header);
    }
    for (uint32_t place : plan->places) {
        if (std::optional<std::string> text = row(store.records[place])) {
            rows.push_back(std::move(*text));
        }
    }
    if (rows.empty()) {
        // Nothing new: no need to touch the file.
        progress = plan->progress;
        return {};
    }
    const std::string bytes = CsvBytes(rows);
    const FileWriteResult written = plan->rewrite
                                        ? ReplaceFileAfter(path, progress.keptBytes, bytes)
                                        : AppendToFile(path, [&bytes](bool) { return bytes; });
    if (written) {
        progress = plan->progress;
    }
    // Failed: unchanged progress, so the next read decides again as if nothing had happened.
    return Outcome(written);
}

}  // namespace

std::string RecordingDirectoryFor(const std::string& path,
                                  const std::filesystem::path& fallbackDirectory) {
    std::string directory = path.empty() ? fallbackDirectory.string() : path;
    if (!directory.empty() && directory.back() != kDirectorySeparator) {
        directory += kDirectorySeparator;
    }
    return directory;
}

std::string RecordingFileName(const std::string& directory, const char* kind, uint8_t address,
                              int64_t now) {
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

void JournalingEngine::OpenFiles(uint8_t address, bool hasMeasurementJournal,
                                 JournalingFiles& files) const {
    // One time for all four names.
    const int64_t now = journalingClock_.Now();
    const struct {
        bool create;
        const char* kind;
        std::string& path;
    } kinds[] = {
        {recordMeasurements_ != 0, "measurements", files.measurementsPath},
        {recordJournals_ != 0, "journal", files.eventJournalPath},
        {recordThresholdJournals_ != 0, "tjournal", files.thresholdJournalPath},
        {recordMeasurementJournals_ != 0 && hasMeasurementJournal, "mejournal",
         files.measurementJournalPath},
    };
    for (const auto& kind : kinds) {
        if (kind.create) {
            kind.path = RecordingFileName(directory_, kind.kind, address, now);
        }
    }
    files.eventProgress = {};
    files.thresholdProgress = {};
    files.measurementProgress = {};
}

void JournalingEngine::CloseFiles(JournalingFiles& files) const {
    files = JournalingFiles{};
}

RecordingOutcome JournalingEngine::WriteMeasurements(const ControllerData& image,
                                                     JournalingFiles& files) const {
    if (recordMeasurements_ == 0 || files.measurementsPath.empty() ||
        (image.statusRead != 0 && image.measurementRunning == 0)) {
        return {};
    }
    const int64_t now = journalingClock_.Now();
    const unsigned count = std::min<unsigned>(image.sensorCount, kMaxSensorSlots);
    std::vector<std::string> rows;
    for (unsigned index = 0; index < count; ++index) {
        if (!image.sensors[index].IsEmpty()) {
            rows.push_back(MeasurementRow(image, index, now));
        }
    }
    return Outcome(AppendToFile(files.measurementsPath, [&rows](bool empty) {
        if (empty) {
            rows.insert(rows.begin(), MeasurementsHeader());
        }
        return CsvBytes(rows);
    }));
}

RecordingOutcome JournalingEngine::WriteEventKindJournal(
    int enabled, const ControllerData& image, const JournalRing& ring,
    const JournalStore<ControllerJournalRecord>& store, const std::string& path,
    JournalProgress& progress) const {
    if (enabled == 0 || path.empty()) {
        return {};
    }
    const ImageDeviceLabels labels(image);
    return WriteJournalFile(ring, store, path, EventJournalHeader(), progress,
                            [&labels](const ControllerJournalRecord& record) {
                                std::string time;
                                std::string text;
                                if (!FormatJournalEvent(labels, record, time, text)) {
                                    return std::optional<std::string>();
                                }
                                return std::optional<std::string>(time + ";" + text);
                            });
}

RecordingOutcome JournalingEngine::WriteEventJournal(const ControllerData& image,
                                                     JournalingFiles& files) const {
    return WriteEventKindJournal(recordJournals_, image, image.eventRing, image.eventJournal,
                                 files.eventJournalPath, files.eventProgress);
}

RecordingOutcome JournalingEngine::WriteThresholdJournal(const ControllerData& image,
                                                         JournalingFiles& files) const {
    return WriteEventKindJournal(recordThresholdJournals_, image, image.thresholdRing,
                                 image.thresholdJournal, files.thresholdJournalPath,
                                 files.thresholdProgress);
}

RecordingOutcome JournalingEngine::WriteMeasurementJournal(const ControllerData& image,
                                                           JournalingFiles& files) const {
    if (recordMeasurementJournals_ == 0 || files.measurementJournalPath.empty()) {
        return {};
    }
    return WriteJournalFile(image.measurementRing, image.measurementJournal,
                            files.measurementJournalPath, MeJournalHeader(),
                            files.measurementProgress,
                            [&image](const ControllerMeJournalRecord& record) {
                                return std::optional<std::string>(MeJournalRow(image, record));
                            });
}

}  // namespace tavrin
