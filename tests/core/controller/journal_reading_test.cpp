#include "controller/journal_reading.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

JournalMarks Marks(uint32_t size) {
    JournalMarks marks;
    marks.assign(size, 0);
    return marks;
}

struct Journal {
    explicit Journal(JournalRing r)
        : ring(r), sequence(Marks(r.capacity)), read(Marks(r.capacity)) {
        NumberJournal(ring, sequence, read);
    }
    void MarkRead(uint32_t first, uint32_t count) {
        for (uint32_t p = first; p < first + count; ++p) {
            read[p] = 1;
        }
    }
    void MarkAllPresentRead() {
        for (uint32_t p = ring.oldest; p != ring.next; p = (p + 1) % ring.capacity) {
            read[p] = 1;
        }
    }

    JournalRing ring;
    JournalMarks sequence;
    JournalMarks read;
};

TEST(JournalReadingTest, BatchesRunNewestFirstWithoutWrapping) {
    struct Case {
        JournalRing ring;
        uint32_t maxCount;
        std::optional<JournalBatch> first, second;
    };
    const Case cases[] = {
        // next 0, oldest 5: records 5..1023, newest at the end of the array.
        {{5, 0, 1024}, 15, JournalBatch{1009, 15}, JournalBatch{994, 15}},
        // Ten records from place 0: one batch, then nothing.
        {{0, 10, 1024}, 15, JournalBatch{0, 10}, std::nullopt},
        // Wrapped ring: the newest run stops at place 0, the rest comes from the top.
        {{1020, 3, 1024}, 15, JournalBatch{0, 3}, JournalBatch{1020, 4}},
        // Measurement journal: three records per request.
        {{0, 7, 2048}, 3, JournalBatch{4, 3}, JournalBatch{1, 3}},
        {{7, 7, 1024}, 15, std::nullopt, std::nullopt},  // empty
    };
    for (const Case& c : cases) {
        Journal journal(c.ring);
        auto batch = ChooseJournalBatch(journal.ring, journal.read, c.maxCount);
        EXPECT_EQ(batch, c.first) << c.ring.oldest << ".." << c.ring.next;
        if (batch) {
            journal.MarkRead(batch->first, batch->count);
        }
        EXPECT_EQ(ChooseJournalBatch(journal.ring, journal.read, c.maxCount), c.second)
            << c.ring.oldest << ".." << c.ring.next;
    }
}

TEST(JournalReadingTest, AReadPlaceInsideTheRunEndsTheBatch) {
    Journal journal({0, 20, 1024});
    journal.MarkRead(15, 1);
    EXPECT_EQ(ChooseJournalBatch(journal.ring, journal.read, 15), (JournalBatch{16, 4}));
}

TEST(JournalReadingTest, PagedBatchesStayWithinOnePage) {
    Journal journal({0, 4105, 8192});
    EXPECT_EQ(ChooseJournalBatch(journal.ring, journal.read, 15, 4096), (JournalBatch{4096, 9}));
    journal.MarkRead(4096, 9);
    EXPECT_EQ(ChooseJournalBatch(journal.ring, journal.read, 15, 4096), (JournalBatch{4081, 15}));
}

TEST(JournalReadingTest, NumbersFromOldestAndCountsTheNextPlace) {
    Journal journal({1022, 2, 1024});
    EXPECT_EQ(journal.sequence[1022], 0u);
    EXPECT_EQ(journal.sequence[1023], 1u);
    EXPECT_EQ(journal.sequence[0], 2u);
    EXPECT_EQ(journal.sequence[1], 3u);
    EXPECT_EQ(journal.sequence[2], 4u);  // the next place carries the record count
}

TEST(JournalReadingTest, UpdateContinuesNumberingAndForgetsOverwrittenPlaces) {
    Journal journal({0, 1023, 1024});
    journal.MarkAllPresentRead();
    // Three new records: the ring is full, so the oldest two places were overwritten.
    JournalRing after{2, 1, 1024};
    UpdateJournal(journal.ring, after, journal.sequence, journal.read);

    EXPECT_EQ(journal.read[0], 0u);  // dropped out of the ring
    EXPECT_EQ(journal.read[1], 0u);
    EXPECT_EQ(journal.read[2], 1u);            // still present, still read
    EXPECT_EQ(journal.sequence[1023], 1023u);  // the old next place keeps its number
    EXPECT_EQ(journal.read[1023], 0u);         // the old next place now holds a record not yet read
    EXPECT_EQ(journal.sequence[0], 1024u);
    EXPECT_EQ(journal.sequence[1], 1025u);

    journal.ring = after;
    auto batch = ChooseJournalBatch(journal.ring, journal.read, 15);
    EXPECT_EQ(batch, (JournalBatch{0, 1}));
}

TEST(JournalReadingTest, UnchangedPointersChangeNothing) {
    Journal journal({3, 9, 16});
    journal.MarkAllPresentRead();
    auto sequence = journal.sequence;
    auto read = journal.read;
    UpdateJournal(journal.ring, journal.ring, journal.sequence, journal.read);
    EXPECT_EQ(journal.sequence, sequence);
    EXPECT_EQ(journal.read, read);
}

TEST(JournalReadingTest, ProgressIsTheShareOfRecordsRead) {
    Journal journal({0, 3, 1024});
    EXPECT_EQ(JournalReadPercent(journal.ring, journal.read), 0);
    journal.MarkRead(2, 1);
    EXPECT_EQ(JournalReadPercent(journal.ring, journal.read), 33);
    journal.MarkRead(0, 2);
    EXPECT_EQ(JournalReadPercent(journal.ring, journal.read), 100);
    EXPECT_EQ(JournalReadPercent(JournalRing{5, 5, 1024}, journal.read), 100);
}

TEST(JournalReadingTest, CorruptPointersAreNeverWalked) {
    JournalMarks sequence = Marks(16), read = Marks(16);
    const JournalRing bad{20, 3, 16};
    NumberJournal(bad, sequence, read);
    EXPECT_EQ(ChooseJournalBatch(bad, read, 15), std::nullopt);
    EXPECT_EQ(JournalReadPercent(bad, read), 100);
    UpdateJournal(JournalRing{0, 3, 16}, bad, sequence, read);  // no crash, nothing walked
    EXPECT_EQ(sequence, Marks(16));
}

}  // namespace
}  // namespace tavrin
