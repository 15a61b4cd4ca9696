#pragma once

#include <cstdint>
#include <vector>

#include "model/cow_array.h"

namespace tavrin {

// A controller journal ring: records present are oldest .. next-1, wrapping at capacity;
// oldest == next means empty.
struct JournalRing {
    uint32_t oldest = 0;
    uint32_t next = 0;
    uint32_t capacity = 0;

    bool IsEmpty() const { return oldest == next; }
    // The place after `place`, wrapping at the capacity.
    uint32_t After(uint32_t place) const { return place + 1 == capacity ? 0 : place + 1; }
    // The place before `place`, wrapping at 0.
    uint32_t Before(uint32_t place) const { return place == 0 ? capacity - 1 : place - 1; }
    // Pointers the controller sent that lie outside the ring cannot be walked safely.
    bool IsValid() const { return oldest < capacity && next < capacity; }
    uint32_t Count() const {
        if (!IsValid()) {
            return 0;
        }
        return next >= oldest ? next - oldest : capacity - oldest + next;
    }
};

// More places than any controller has; a larger capacity is taken as a corrupt pointer
// block rather than allocated.
inline constexpr uint32_t kMaxJournalCapacity = 1u << 20;

// Sequence numbers or read flags, one per ring place.
using JournalMarks = CowArray<uint32_t>;

// The station's mirror of one journal: one record, sequence number and read flag per ring
// place. The entry count is the size of the arrays, so it cannot disagree with them. Copies
// share their storage until written (see CowArray).
template <typename Record>
struct JournalStore {
    CowArray<Record> records;
    JournalMarks sequenceNumbers;
    JournalMarks readFlags;
    // Counts the times the records were numbered afresh from 0 (a new connection, a cleared
    // journal): sequence numbers of different numberings cannot be compared.
    uint32_t numbering = 0;

    size_t EntryCount() const { return records.size(); }

    // Gives the arrays `capacity` zeroed places; arrays of that size already are kept as
    // they are. False (arrays freed) for a capacity beyond kMaxJournalCapacity.
    bool MatchCapacity(uint32_t capacity) {
        if (capacity > kMaxJournalCapacity) {
            Free();
            return false;
        }
        if (capacity != EntryCount()) {
            records.assign(capacity, Record{});
            sequenceNumbers.assign(capacity, 0);
            readFlags.assign(capacity, 0);
        }
        return true;
    }

    // Releases this copy's storage: a new connection reads every journal afresh.
    void Free() {
        records.Free();
        sequenceNumbers.Free();
        readFlags.Free();
    }
};

}  // namespace tavrin
