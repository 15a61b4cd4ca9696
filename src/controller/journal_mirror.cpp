// Mirroring the controllers' three journal rings into their images, newest records first.
#include "controller/journal_mirror.h"

#include <cstring>
#include <type_traits>

#include "controller/controller_modbus_master.h"
#include "controller/poll_events.h"

namespace tavrin {
namespace {

JournalRing& RingOf(ControllerData& d, JournalKind kind) {
    switch (kind) {
        case JournalKind::kEvent:
            return d.eventRing;
        case JournalKind::kThreshold:
            return d.thresholdRing;
        default:
            return d.measurementRing;
    }
}

const JournalRing& RingOf(const ControllerData& d, JournalKind kind) {
    return RingOf(const_cast<ControllerData&>(d), kind);
}

// Calls f with the store of the journal (the record types differ).
template <typename F>
decltype(auto) WithStore(ControllerData& d, JournalKind kind, F&& f) {
    // f is instantiated for each record type, and one return type is deduced here, so f must
    // return the same type for all three stores.
    switch (kind) {
        case JournalKind::kEvent:
            return f(d.eventJournal);
        case JournalKind::kThreshold:
            return f(d.thresholdJournal);
        default:
            return f(d.measurementJournal);
    }
}

bool HasJournal(const ControllerData& d, JournalKind kind) {
    return kind != JournalKind::kMeasurement || d.HasMeasurementJournal();
}

}  // namespace

// The pointers are due once a refresh has passed since they were read: at once when nothing
// is left to read, after kBatchesPerPointerRead batches (fewer once they are old) while a
// backlog is read (the batches go on with the pointers read last meanwhile).
std::optional<ReadStep> JournalMirror::ChooseStep(ControllerImage& image) {
    ControllerData& d = image.data;
    const bool pointersFree = !IsBusy(image, ReadKind::kJournalPointers);
    // Batches are chosen from the pointers, so until those have been read no record read is
    // offered; while that read is in flight there is nothing to do.
    if (!d.journalInfoRead) {
        return pointersFree ? std::optional<ReadStep>(ReadStep{ReadKind::kJournalPointers})
                            : std::nullopt;
    }
    // The first journal in kJournalKinds order with an unread batch wins. One whose read is in
    // flight is passed over in favour of the next journal, but busy remembers that it is not
    // finished.
    bool busy = false;
    std::optional<ReadStep> next;
    for (JournalKind kind : kJournalKinds) {
        if (!HasJournal(d, kind)) {
            continue;
        }
        const JournalLayout& layout = LayoutOf(kind);
        std::optional<JournalBatch> batch = WithStore(d, kind, [&](auto& store) {
            return ChooseJournalBatch(RingOf(d, kind), store.readFlags, layout.recordsPerRequest,
                                      d.pagedJournals ? 1u << layout.pageBits : 0u);
        });
        if (batch && IsBusy(image, ReadKindOf(kind))) {
            busy = true;
        } else if (batch) {
            next = ReadStep{ReadKindOf(kind), static_cast<int>(batch->first),
                            static_cast<int>(batch->count)};
            break;
        }
    }
    // With a refresh due and a backlog left, pointers 31000 ms old are read again after 4 batches,
    // while pointers 5000 ms old wait until the count reaches 10.
    const bool pointersAged =
        TicksSince(image.journalPointersTick, clock_.TickCount()) >= kPointerReadAgeMs;
    const uint32_t batchesPerRead =
        pointersAged ? kBatchesPerAgedPointerRead : kBatchesPerPointerRead;
    if (image.journalPointersDue && pointersFree &&
        (!next || d.journalRequestCount >= batchesPerRead)) {
        return ReadStep{ReadKind::kJournalPointers};
    }
    if (next) {
        return next;
    }
    // A read in flight means records are still missing, so completion waits for it. Setting
    // journalsIdle keeps later calls from repeating the report.
    if (!busy && !image.journalsIdle) {
        image.journalsIdle = 1;
        for (JournalKind kind : kJournalKinds) {
            if (HasJournal(d, kind)) {
                RaiseProgress(image.address, kind, 100);
            }
        }
    }
    return std::nullopt;
}

void JournalMirror::RaiseBatchProgress(const ControllerImage& image, ReadKind kind) {
    const JournalKind journal = JournalOf(kind);
    RaiseProgress(image.address, journal, Progress(image, journal));
}

int JournalMirror::Progress(const ControllerImage& image, JournalKind kind) const {
    const ControllerData& d = image.data;
    if (!image.imageReady || !d.journalInfoRead) {
        return -1;
    }
    return WithStore(const_cast<ControllerData&>(d), kind, [&](auto& store) {
        return JournalReadPercent(RingOf(d, kind), store.readFlags);
    });
}

void JournalMirror::RaiseProgress(uint8_t address, JournalKind kind, int percent) {
    switch (kind) {
        case JournalKind::kEvent:
            events_.OnEventJournalProgress(address, percent);
            break;
        case JournalKind::kThreshold:
            events_.OnThresholdJournalProgress(address, percent);
            break;
        case JournalKind::kMeasurement:
            events_.OnMeasurementJournalProgress(address, percent);
            break;
    }
}

ModbusResult JournalMirror::ReadPointers(ControllerImage& image) {
    ControllerData& d = image.data;
    // Copied before the loop below overwrites the rings, because UpdateJournal needs the old
    // pointers to see which places left and which were added.
    const JournalRing before[] = {d.eventRing, d.thresholdRing, d.measurementRing};
    const bool withMeasurements = d.HasMeasurementJournal();
    const int journals = withMeasurements ? 3 : 2;

    // Sized for the longest answer: 3 journals of 6 registers of 2 bytes make 36 bytes. The
    // unpaged form fills at most 3 * 2 * 2 = 12.
    uint8_t block[36];
    const int registers = d.pagedJournals ? journals * 6 : journals * 2;
    ModbusResult result = master_.ReadJournalPointers(image.address, registers, block);
    if (result != kModbusSuccess) {
        return result;
    }
    for (int j = 0; j < journals; ++j) {
        JournalKind kind = kJournalKinds[j];
        JournalRing ring;
        if (d.pagedJournals) {
            // A paged journal takes 12 bytes, two 32-bit pointers and its capacity, so j = 1
            // starts at byte 12. Unpaged it takes 4 bytes, and the capacity comes from the layout
            // table.
            ring = {ReadLittleEndian32(block + 12 * j), ReadLittleEndian32(block + 12 * j + 4),
                    ReadLittleEndian32(block + 12 * j + 8)};
        } else {
            ring = {ReadLittleEndian16(block + 4 * j), ReadLittleEndian16(block + 4 * j + 2),
                    LayoutOf(kind).fixedCapacity};
        }
        // Pointers outside the ring, or a capacity no controller has, would make every walk
        // over the ring run wild: such a journal is taken as empty.
        if (!ring.IsValid() || ring.capacity > kMaxJournalCapacity) {
            ring = {};
        }
        RingOf(d, kind) = ring;
    }
    // Reached only after a successful read, so a failed one leaves the pointers due. Zeroing the
    // request count restarts the spacing that ChooseStep measures.
    d.journalInfoRead = 1;
    d.journalRequestCount = 0;
    image.journalPointersDue = 0;
    image.journalPointersTick = clock_.TickCount();

    for (int j = 0; j < journals; ++j) {
        JournalKind kind = kJournalKinds[j];
        const JournalRing& ring = RingOf(d, kind);
        WithStore(d, kind, [&](auto& store) {
            // Must be taken before MatchCapacity, which can change the entry count.
            bool reallocated = store.EntryCount() != ring.capacity;
            store.MatchCapacity(ring.capacity);
            // On a ready image of unchanged size the marks move along with the pointers, so
            // records already read stay read. Otherwise the sequence numbers start again at 0, and
            // the raised numbering shows that older ones no longer compare with them.
            if (image.imageReady && !reallocated) {
                UpdateJournal(before[j], ring, store.sequenceNumbers, store.readFlags);
            } else {
                NumberJournal(ring, store.sequenceNumbers, store.readFlags);
                ++store.numbering;
            }
        });
    }
    return kModbusSuccess;
}

ModbusResult JournalMirror::ReadBatch(ControllerImage& image, JournalKind kind,
                                      const ReadStep& step) {
    ControllerData& d = image.data;
    const JournalLayout& layout = LayoutOf(kind);
    const uint32_t first = static_cast<uint32_t>(step.first);
    // Counted before the exchange, so failed batches also bring the next pointer read nearer.
    ++d.journalRequestCount;

    uint32_t placeInPage = first;
    if (d.pagedJournals) {
        const uint32_t pageSize = 1u << layout.pageBits;
        // Clearing the low bits gives the first place of the page. For the event journal, with
        // pageBits 12, place 5000 gives page 4096 and placeInPage 904.
        const uint32_t page = first & ~(pageSize - 1);
        // The page is written only when it changes. Both sides are compared as 64-bit values, so a
        // currentPage of -1 equals no page and forces the write.
        if (static_cast<int64_t>(page) != d.currentPage) {
            ModbusResult result = master_.WriteJournalPage(image.address, page);
            if (result != kModbusSuccess) {
                return result;
            }
            // Remembered only after the write succeeded; otherwise a later batch would skip a page
            // turn that never happened.
            d.currentPage = static_cast<int32_t>(page);
        }
        placeInPage = first - page;
    }
    const auto address = static_cast<uint16_t>(layout.baseRegister + placeInPage);
    ModbusResult result = WithStore(d, kind, [&](auto& store) {
        using Record = typename std::decay_t<decltype(store.records)>::value_type;
        // Records land in this buffer first, so a failed read leaves the store as it was. The
        // largest recordsPerRequest in the layout table is 15.
        Record batch[15];
        if (first + step.count > store.EntryCount() || step.count > 15) {
            return kModbusIllegalDataValue;  // the ring moved under the batch; cannot happen here
        }
        ModbusResult r = kModbusSuccess;
        // Decided at compile time, because each read method takes its own record type.
        if constexpr (std::is_same_v<Record, ControllerMeJournalRecord>) {
            r = master_.ReadMeJournalRecords(image.address, address, step.count, batch);
        } else {
            r = master_.ReadJournalRecords(image.address, address, step.count, batch);
        }
        // Places are marked read only together with their records; after a failure they stay
        // unread and ChooseJournalBatch finds them again.
        if (r == kModbusSuccess) {
            for (uint32_t i = 0; i < static_cast<uint32_t>(step.count); ++i) {
                store.records[first + i] = batch[i];
                store.readFlags[first + i] = 1;
            }
        }
        return r;
    });
    return result;
}

// ReadBatch stores records without raising an event, so this has to be called separately.
void JournalMirror::RaiseChanged(uint8_t address, JournalKind kind) {
    switch (kind) {
        case JournalKind::kEvent:
            events_.OnEventJournalChanged(address);
            break;
        case JournalKind::kThreshold:
            events_.OnThresholdJournalChanged(address);
            break;
        case JournalKind::kMeasurement:
            events_.OnMeasurementJournalChanged(address);
            break;
    }
}

// A few new records are no backlog: they take the time that nothing else wants and a
// sliver of the line, so that they never starve. The pointers go at the pace of the journals
// they serve.
bool JournalMirror::IsBacklog(const ControllerImage& image, const ReadStep& step) const {
    // A progress of -1, before the image and its pointers are there, is below the limit too and
    // counts as a backlog.
    if (step.kind != ReadKind::kJournalPointers) {
        return Progress(image, JournalOf(step.kind)) < kBacklogPercent;
    }
    // The pointer read serves several journals, so one below the limit is enough. An empty ring
    // reports 100 and does not count.
    for (JournalKind kind : kJournalKinds) {
        if (Progress(image, kind) < kBacklogPercent) {
            return true;
        }
    }
    return false;
}

}  // namespace tavrin
