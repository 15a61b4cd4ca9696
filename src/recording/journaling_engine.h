#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "model/controller_data.h"
#include "platform/clock.h"
#include "recording/journaling_files.h"

namespace tavrin {

// What one write call did.
enum class RecordingResult {
    kNothingToDo,  // switched off, no file named, or nothing new
    kWritten,
    kFailed,  // the file could not be opened or written; nothing already in it is lost
};

// The result and, when it failed, the errno of the call that failed (ENOSPC: disk full).
struct RecordingOutcome {
    RecordingResult result = RecordingResult::kNothingToDo;
    int error = 0;
};

// The recording directory from the stored path: the path itself or, when it is empty, the
// fallback directory; a non-empty result ends with "/". (The station's directory stands in for
// the executable's own, and "/" for the "\" of the Windows station: see the station layer.)
std::string RecordingDirectoryFor(const std::string& path,
                                  const std::filesystem::path& fallbackDirectory);

// "<directory>measurements-001-2015-03-07-14-05-09.csv" and its three journal siblings;
// the time part uses "-" between all fields, so it holds nothing a file name cannot.
std::string RecordingFileName(const std::string& directory, const char* kind, uint8_t address,
                              int64_t now);

// Records readings and the controllers' three journals into CSV files (Windows-1251, CR LF,
// ";"), one set of files per connection. Holds no per-controller state: that lives in the
// caller's JournalingFiles. The writes run on the poll thread, outside the Engine's controller
// list lock; each opens, writes and closes its file.
class JournalingEngine {
public:
    explicit JournalingEngine(Clock& clock = SystemClock::Instance()) : journalingClock_(clock) {}

    // Takes the switches and the directory; an empty path means the station's directory.
    void Configure(const JournalingSettings& settings);
    void Configure(const JournalingSettings& settings,
                   const std::filesystem::path& fallbackDirectory);

    // A connection's initial load finished: names a new set of files after the address and
    // the current time and clears the progress. Kinds switched off keep their paths.
    void OpenFiles(uint8_t address, bool hasMeasurementJournal, JournalingFiles& files) const;
    // The link was lost: no paths, no progress.
    void CloseFiles(JournalingFiles& files) const;

    // One row per installed sensor, all with the same time, a header first in an empty file.
    RecordingOutcome WriteMeasurements(const ControllerData& image, JournalingFiles& files) const;
    // Bring the journal files up to date with the records read so far.
    RecordingOutcome WriteEventJournal(const ControllerData& image, JournalingFiles& files) const;
    RecordingOutcome WriteThresholdJournal(const ControllerData& image,
                                           JournalingFiles& files) const;
    RecordingOutcome WriteMeasurementJournal(const ControllerData& image,
                                             JournalingFiles& files) const;

    const std::string& RecordingDirectory() const { return directory_; }

private:
    RecordingOutcome WriteEventKindJournal(int enabled, const ControllerData& image,
                                           const JournalRing& ring,
                                           const JournalStore<ControllerJournalRecord>& store,
                                           const std::string& path,
                                           JournalProgress& progress) const;

    Clock& journalingClock_;
    std::string directory_;
    int recordMeasurements_ = 0;
    int recordJournals_ = 0;
    int recordThresholdJournals_ = 0;
    int recordMeasurementJournals_ = 0;
};

}  // namespace tavrin
