#include "recording/journal_write_plan.h"

#include <algorithm>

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

// Where an appended file starts in the ring: where it started, or the ring's oldest record
// once that one is newer.
uint32_t FileStart(const JournalRing& ring, const JournalMarks& sequenceNumbers,
                   const JournalProgress& progress) {
    return std::max(progress.first, sequenceNumbers[ring.oldest]);
}

// Whether the place holds one of the records present, oldest .. next-1 with wrapping.
bool RingHolds(const JournalRing& ring, uint32_t place) {
    if (ring.next >= ring.oldest) {
        return place >= ring.oldest && place < ring.next;
    }
    return place >= ring.oldest || place < ring.next;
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
    // A rewrite not yet due leaves the file's start alone and only appends what is new. An
    // append moves the start on only as far as the ring's oldest record: unread records
    // after it may be rows of the file already (read again after a lost link), and taking
    // them for older records would rewrite the file once they are read.
    plan.progress = {1, plan.rewrite ? *firstRead : FileStart(ring, sequenceNumbers, progress),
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

JournalContinuation FindJournalTail(const JournalRing& ring, const JournalMarks& sequenceNumbers,
                                    const JournalMarks& readFlags, uint32_t place) {
    // A copy without its arrays (the link is down) or an empty ring shows nothing yet.
    if (ring.IsEmpty() || !ring.IsValid() || ring.capacity != sequenceNumbers.size() ||
        ring.capacity != readFlags.size()) {
        return JournalContinuation::kUndecided;
    }
    if (!RingHolds(ring, place)) {
        return JournalContinuation::kBroken;
    }
    return readFlags[place] != 0 ? JournalContinuation::kContinues
                                 : JournalContinuation::kUndecided;
}

JournalProgress CarryJournalProgress(const JournalRing& ring, const JournalMarks& sequenceNumbers,
                                     uint32_t place, uint32_t numbering,
                                     const JournalProgress& progress) {
    JournalProgress carried = progress;
    const uint32_t last = sequenceNumbers[place];
    const uint32_t oldest = sequenceNumbers[ring.oldest];
    const uint32_t span = progress.last - progress.first;
    // Where the file's first record has left the ring meanwhile, the file reaches back
    // past the ring's oldest: never older than what the file holds, so no rewrite.
    carried.first = span <= last - oldest ? last - span : oldest;
    carried.last = last;
    carried.numbering = numbering;
    return carried;
}

}  // namespace tavrin
