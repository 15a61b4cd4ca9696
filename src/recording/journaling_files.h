#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrin {

// How far a journal file has been written: whether anything was, and the sequence numbers of
// the first record of the ring at that time and of the last record written. When the
// controller's records are numbered afresh (its journal cleared), what the file holds by then
// is kept: keptBytes covers it, and the new numbering is written after it.
struct JournalProgress {
    int written = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t numbering = 0;  // of the records first and last belong to
    uint64_t keptBytes = 0;  // the file's head that a rewrite leaves alone

    bool operator==(const JournalProgress&) const = default;
};

// The largest journal record (a measurement journal record).
inline constexpr size_t kMaxJournalRecordBytes = 64;

// The record a journal file's progress ends with, as the ring held it. A lost link numbers the
// station's copy of the ring afresh; when the link comes back, this record found again at its
// place, unchanged, shows that the ring goes on from the file (same controller, journal not
// cleared), and where.
struct JournalTail {
    uint32_t place = 0;
    std::array<uint8_t, kMaxJournalRecordBytes> record{};
    int pending = 0;  // the link was lost since: continuing is not yet decided

    bool operator==(const JournalTail&) const = default;
};

// The recording state of one controller, kept in the Engine's record of it and passed to
// every JournalingEngine call. An empty path: that kind is not recorded now.
struct JournalingFiles {
    std::string measurementsPath;
    std::string eventJournalPath;
    std::string thresholdJournalPath;
    std::string measurementJournalPath;
    JournalProgress eventProgress;
    JournalProgress thresholdProgress;
    JournalProgress measurementProgress;
    JournalTail eventTail;
    JournalTail thresholdTail;
    JournalTail measurementTail;
    // The controller and the time of the connection: the names of this connection's files.
    uint8_t address = 0;
    int64_t openedAt = 0;

    bool operator==(const JournalingFiles&) const = default;
};

}  // namespace tavrin
