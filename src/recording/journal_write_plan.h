#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/journal_store.h"
#include "recording/journaling_files.h"

namespace tavrin {

// Which ring places a journal file gets next, and whether it is rewritten from its header.
struct JournalWritePlan {
    bool rewrite = false;
    std::vector<uint32_t> places;  // in ring order
    JournalProgress progress;      // to keep once the write succeeded
};

// Decides the next write of a journal file from the station's mirror of the ring.
// Append when the file was written and the ring's first read record is not older than the
// first one then; otherwise rewrite from the first read record. Either way the records go
// out in ring order and stop at the first record not yet read: the reader fetches newest
// first, and a record written past a gap would make the gap's records look old once read.
// Nothing (nullopt) when the ring holds no read record, or its pointers do not fit the
// mirror.
template <typename Record>
std::optional<JournalWritePlan> PlanJournalWrite(const JournalRing& ring,
                                                 const JournalStore<Record>& store,
                                                 const JournalProgress& progress);

std::optional<JournalWritePlan> PlanJournalWrite(const JournalRing& ring,
                                                 const JournalMarks& sequenceNumbers,
                                                 const JournalMarks& readFlags,
                                                 const JournalProgress& progress);

template <typename Record>
std::optional<JournalWritePlan> PlanJournalWrite(const JournalRing& ring,
                                                 const JournalStore<Record>& store,
                                                 const JournalProgress& progress) {
    return PlanJournalWrite(ring, store.sequenceNumbers, store.readFlags, progress);
}

}  // namespace tavrin
