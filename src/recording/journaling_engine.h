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
// ";"). Each connection starts a measurements file; a journal file goes on over a lost link
// when the controller's ring goes on from it, and a new one starts where it does not. Holds
// no per-controller state: that lives in the caller's JournalingFiles. The writes run on the
// poll thread, outside the Engine's controller list lock; each opens, writes and closes its
// file.
class JournalingEngine {
public:
    explicit JournalingEngine(Clock& clock = SystemClock::Instance()) : journalingClock_(clock) {}

    // Takes the switches and the directory; an empty path means the station's directory.
    void Configure(const JournalingSettings& settings);
    void Configure(const JournalingSettings& settings,
                   const std::filesystem::path& fallbackDirectory);

    // A connection's initial load finished: names a new set of files after the address and
    // the current time and clears the progress, except for journal files kept over a lost
    // link, which wait for the ring to show whether they go on. Kinds switched off keep their
    // paths (a kept journal file excepted).
    void OpenFiles(uint8_t address, bool hasMeasurementJournal, JournalingFiles& files) const;
    // The link was lost: the measurements file and the journal files with nothing written are
    // forgotten; the journal files written are kept, to go on if the ring does.
    void CloseFiles(JournalingFiles& files) const;

    // One row per installed sensor, all with the same time, a header first in an empty file.
    RecordingOutcome WriteMeasurements(const ControllerData& image, JournalingFiles& files) const;
    // Bring the journal files up to date with the records read so far. A kept journal file
    // is continued once its last record is read again at its place, unchanged; otherwise a
    // file of this connection takes its path.
    RecordingOutcome WriteEventJournal(const ControllerData& image, JournalingFiles& files) const;
    RecordingOutcome WriteThresholdJournal(const ControllerData& image,
                                           JournalingFiles& files) const;
    RecordingOutcome WriteMeasurementJournal(const ControllerData& image,
                                             JournalingFiles& files) const;

    const std::string& RecordingDirectory() const { return directory_; }

private:
    // One journal's part of JournalingFiles.
    struct JournalFile {
        const char* kind;  // the name's first word
        std::string& path;
        JournalProgress& progress;
        JournalTail& tail;
    };

    static JournalFile EventFile(JournalingFiles& files);
    static JournalFile ThresholdFile(JournalingFiles& files);
    static JournalFile MeasurementFile(JournalingFiles& files);

    void OpenJournal(bool create, JournalFile file, const JournalingFiles& files) const;
    // A kept file that did not go on gives way to a file of this connection; false while
    // that is not known yet.
    template <typename Record>
    bool Continue(const JournalRing& ring, const JournalStore<Record>& store, JournalFile file,
                  const JournalingFiles& files) const;
    template <typename Record, typename RowFunction>
    RecordingOutcome WriteJournal(const JournalRing& ring, const JournalStore<Record>& store,
                                  JournalFile file, const JournalingFiles& files,
                                  const std::string& header, RowFunction row) const;
    RecordingOutcome WriteEventKindJournal(int enabled, const ControllerData& image,
                                           const JournalRing& ring,
                                           const JournalStore<ControllerJournalRecord>& store,
                                           JournalFile file, const JournalingFiles& files) const;

    Clock& journalingClock_;
    std::string directory_;
    int recordMeasurements_ = 0;
    int recordJournals_ = 0;
    int recordThresholdJournals_ = 0;
    int recordMeasurementJournals_ = 0;
};

}  // namespace tavrin
