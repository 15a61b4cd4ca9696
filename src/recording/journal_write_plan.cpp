#include "recording/journal_write_plan.h"

namespace tavrin {

namespace {

// Ring places from oldest up to next, wrapping at the capacity.
std::vector<uint32_t> RingPlaces(const JournalRing& ring) {
    std::vector<uint32_t> places;
    places.reserve(ring.Count());
    for (uint32_t place = ring.oldest; place != ring.next; place = ring.After(place)) {
        places.push_back(place);
    }
    return places;
}

// Older records read since the file was written go in by a rewrite of the whole file. The
// reader fetches newest first, so a long journal arrives as many older batches: rewriting
// for each would write the file over and over (quadratic in the journal's size). A rewrite
// is due once the records waiting for it are as many as the file holds, and when the ring
// is read from its oldest record on; so the file is written O(n) bytes in all.
bool RewriteDue(const std::vector<uint32_t>& places, const JournalMarks& sequenceNumbers,
                const JournalMarks& readFlags, uint32_t firstRead,
                const JournalProgress& progress) {
    if (readFlags[places.front()] != 0) {
        return true;
    }
    uint64_t waiting = 0;
    for (uint32_t place : places) {
        if (readFlags[place] != 0 &&
            sequenceNumbers[place] - firstRead < progress.first - firstRead) {
            ++waiting;
        }
    }
    const uint64_t inFile = static_cast<uint64_t>(progress.last - progress.first) + 1;
    return waiting >= inFile;
}

}  // namespace

std::optional<JournalWritePlan> PlanJournalWrite(const JournalRing& ring,
                                                 const JournalMarks& sequenceNumbers,
                                                 const JournalMarks& readFlags,
                                                 const JournalProgress& progress) {
    // Pointers from the controller that fall outside the mirror are not walked.
    if (ring.IsEmpty() || !ring.IsValid() || ring.capacity > sequenceNumbers.size() ||
        ring.capacity > readFlags.size()) {
        return std::nullopt;
    }
    const std::vector<uint32_t> places = RingPlaces(ring);
    std::optional<uint32_t> firstRead;
    for (uint32_t place : places) {
        if (readFlags[place] != 0) {
            firstRead = sequenceNumbers[place];
            break;
        }
    }
    if (!firstRead) {
        return std::nullopt;
    }
    JournalWritePlan plan;
    plan.rewrite = progress.written == 0 ||
                   (*firstRead < progress.first &&
                    RewriteDue(places, sequenceNumbers, readFlags, *firstRead, progress));
    // A rewrite not yet due leaves the file's start alone and only appends what is new.
    plan.progress = {1, plan.rewrite || *firstRead >= progress.first ? *firstRead : progress.first,
                     plan.rewrite ? 0 : progress.last};
    bool started = false;
    for (uint32_t place : places) {
        const bool read = readFlags[place] != 0;
        const uint32_t number = sequenceNumbers[place];
        if (!started) {
            // Rewrite from the first read record; append after the last one written.
            const bool before = plan.rewrite ? !read : number <= progress.last;
            if (before) {
                continue;
            }
            started = true;
        }
        if (!read) {
            break;
        }
        plan.places.push_back(place);
        plan.progress.last = number;
    }
    return plan;
}

}  // namespace tavrin
