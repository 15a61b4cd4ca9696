#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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

// Whether a journal file written before the link was lost goes on with the ring as it is now.
enum class JournalContinuation {
    kUndecided,  // the tail's place is not read again yet, or the ring holds nothing
    kContinues,  // the tail is back at its place, unchanged
    kBroken,     // the place lies outside the records present (a cleared journal, or one
                 // that ran past it) or holds another record (another controller)
};

// Decides by the file's tail; when the file continues, `progress` is carried over to the
// numbering of the ring as it is now, so that only the records after the tail are written.
template <typename Record>
JournalContinuation ContinueJournal(const JournalRing& ring, const JournalStore<Record>& store,
                                    const JournalTail& tail, JournalProgress& progress);

// The tail's place among the records present: kContinues when it is read and its record
// must still be compared.
JournalContinuation FindJournalTail(const JournalRing& ring, const JournalMarks& sequenceNumbers,
                                    const JournalMarks& readFlags, uint32_t place);
// The progress of a file whose tail was found at `place`, in the ring's present numbering.
JournalProgress CarryJournalProgress(const JournalRing& ring, const JournalMarks& sequenceNumbers,
                                     uint32_t place, uint32_t numbering,
                                     const JournalProgress& progress);

// A record's bytes as a tail keeps them.
template <typename Record>
std::array<uint8_t, kMaxJournalRecordBytes> JournalRecordBytes(const Record& record) {
    static_assert(sizeof(Record) <= kMaxJournalRecordBytes);
    std::array<uint8_t, kMaxJournalRecordBytes> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

template <typename Record>
JournalContinuation ContinueJournal(const JournalRing& ring, const JournalStore<Record>& store,
                                    const JournalTail& tail, JournalProgress& progress) {
    const JournalContinuation found =
        FindJournalTail(ring, store.sequenceNumbers, store.readFlags, tail.place);
    if (found != JournalContinuation::kContinues) {
        return found;
    }
    if (JournalRecordBytes(store.records[tail.place]) != tail.record) {
        return JournalContinuation::kBroken;
    }
    progress =
        CarryJournalProgress(ring, store.sequenceNumbers, tail.place, store.numbering, progress);
    return JournalContinuation::kContinues;
}

}  // namespace tavrin
