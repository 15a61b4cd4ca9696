#pragma once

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

    bool operator==(const JournalingFiles&) const = default;
};

}  // namespace tavrin
