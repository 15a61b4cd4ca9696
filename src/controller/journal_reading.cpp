/*
 * Works out, from ring pointers and arrays with one entry per place, how the records present are
 * numbered and which to read next. New pointers first go through numbering or updating; batches
 * are then chosen from the newest unread place backwards, and the percentage is counted from the
 * same read flags. Nothing is kept between calls, and setting a flag once its record is stored is
 * left to the caller.
 */
#include "controller/journal_reading.h"

#include <algorithm>

#include "controller/controller_registers.h"

namespace tavrin {
namespace {

// Indexed by the value of JournalKind, so the rows must stay in that order.
constexpr JournalLayout kLayouts[] = {
    {JournalKind::kEvent, reg::kEventJournal, 12, 15, 1024},
    {JournalKind::kThreshold, reg::kThresholdJournal, 13, 15, 7168},
    {JournalKind::kMeasurement, reg::kMeasurementJournal, 15, 3, 2048},
};

// The arrays belong to this ring only when they have one entry per place.
bool Fits(const JournalRing& ring, const JournalMarks& a, const JournalMarks& b) {
    return ring.capacity > 0 && ring.IsValid() && a.size() == ring.capacity &&
           b.size() == ring.capacity;
}

}  // namespace

const JournalLayout& LayoutOf(JournalKind kind) {
    return kLayouts[static_cast<int>(kind)];
}

void NumberJournal(const JournalRing& ring, JournalMarks& sequenceNumbers,
                   JournalMarks& readFlags) {
    if (!Fits(ring, sequenceNumbers, readFlags)) {
        return;
    }
    uint32_t number = 0;
    for (uint32_t place = ring.oldest; place != ring.next; place = ring.After(place)) {
        sequenceNumbers[place] = number++;
    }
    // The place at next gets a number too, which UpdateJournal counts on from. With capacity 8,
    // oldest 6 and next 1, places 6, 7, 0 and 1 get 0, 1, 2 and 3.
    sequenceNumbers[ring.next] = number;
}

void UpdateJournal(const JournalRing& before, const JournalRing& after,
                   JournalMarks& sequenceNumbers, JournalMarks& readFlags) {
    if (!Fits(after, sequenceNumbers, readFlags) || !before.IsValid() ||
        before.capacity != after.capacity) {
        NumberJournal(after, sequenceNumbers, readFlags);
        return;
    }
    for (uint32_t place = before.oldest; place != after.oldest; place = after.After(place)) {
        readFlags[place] = 0;
    }
    // The loop below steps before it tests, so with equal pointers it would go round the whole
    // ring and mark every place unread.
    if (before.next == after.next) {
        return;
    }
    uint32_t place = before.next;
    do {
        uint32_t previous = place;
        place = after.After(place);
        readFlags[place] = 0;
        sequenceNumbers[place] = sequenceNumbers[previous] + 1;
    } while (place != after.next);
}

std::optional<JournalBatch> ChooseJournalBatch(const JournalRing& ring,
                                               const JournalMarks& readFlags, uint32_t maxCount,
                                               uint32_t pageSize) {
    if (ring.IsEmpty() || !ring.IsValid() || readFlags.size() != ring.capacity || maxCount == 0) {
        return std::nullopt;
    }
    uint32_t place = ring.next;
    do {
        place = ring.Before(place);
        if (readFlags[place] == 0) {
            JournalBatch batch{place, 1};
            // With page size 4096, maxCount 15 and newest unread place 4100, the batch grows down
            // to 4096 and holds 5 records; 4095 is left for a later batch.
            while (batch.count < maxCount && batch.first != ring.oldest && batch.first > 0 &&
                   (pageSize == 0 || batch.first % pageSize != 0) &&
                   readFlags[batch.first - 1] == 0) {
                --batch.first;
                ++batch.count;
            }
            return batch;
        }
    } while (place != ring.oldest);
    return std::nullopt;
}

int JournalReadPercent(const JournalRing& ring, const JournalMarks& readFlags) {
    uint32_t present = ring.Count();
    if (present == 0 || readFlags.size() != ring.capacity) {
        return 100;
    }
    uint32_t read = 0;
    for (uint32_t place = ring.oldest; place != ring.next; place = ring.After(place)) {
        read += readFlags[place] != 0 ? 1 : 0;
    }
    // Truncated, so 999 of 1000 gives 99 and a ring with unread records does not show 100.
    return std::min(100, static_cast<int>(static_cast<double>(read) / present * 100.0));
}

}  // namespace tavrin
