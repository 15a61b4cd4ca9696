#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "controller/read_step.h"
#include "model/journal_store.h"

namespace tavrin {

// The three journals a controller keeps, and how each is addressed.
enum class JournalKind : uint8_t { kEvent = 0, kThreshold = 1, kMeasurement = 2 };
inline constexpr JournalKind kJournalKinds[] = {JournalKind::kEvent, JournalKind::kThreshold,
                                                JournalKind::kMeasurement};

// The read of a journal's records, and the journal a record read is of.
constexpr ReadKind ReadKindOf(JournalKind kind) {
    return static_cast<ReadKind>(static_cast<int>(ReadKind::kEventJournal) +
                                 static_cast<int>(kind));
}
constexpr JournalKind JournalOf(ReadKind recordRead) {
    return static_cast<JournalKind>(static_cast<int>(recordRead) -
                                    static_cast<int>(ReadKind::kEventJournal));
}

struct JournalLayout {
    JournalKind kind;
    uint16_t baseRegister;
    uint32_t pageBits;  // paged journals: a page holds 1 << pageBits records
    uint32_t recordsPerRequest;
    uint32_t fixedCapacity;  // unpaged journals
};

const JournalLayout& LayoutOf(JournalKind kind);

// First place and length of the next batch of records to read.
struct JournalBatch {
    uint32_t first = 0;
    uint32_t count = 0;
    bool operator==(const JournalBatch&) const = default;
};

// Numbers the places afresh: oldest gets 0, the place at next gets the record count.
void NumberJournal(const JournalRing& ring, JournalMarks& sequenceNumbers, JournalMarks& readFlags);

// After the pointers moved from `before` to `after` on the same ring: places that dropped
// out of the ring must be read again if they come back, and new places continue the
// numbering from the old next place.
void UpdateJournal(const JournalRing& before, const JournalRing& after,
                   JournalMarks& sequenceNumbers, JournalMarks& readFlags);

// The newest unread run of places, at most maxCount long, never wrapping and, on paged
// journals (pageSize > 0), never crossing into the page below: the controller addresses a
// request within one page. Nothing when every record present is read.
std::optional<JournalBatch> ChooseJournalBatch(const JournalRing& ring,
                                               const JournalMarks& readFlags, uint32_t maxCount,
                                               uint32_t pageSize = 0);

// Percent of the records present that are read: 100 for an empty or fully read ring.
int JournalReadPercent(const JournalRing& ring, const JournalMarks& readFlags);

}  // namespace tavrin
