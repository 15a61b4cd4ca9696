#pragma once

#include <cstdint>
#include <optional>

#include "controller/journal_reading.h"
#include "controller/read_step.h"
#include "modbus/modbus_master.h"
#include "model/controller_image.h"
#include "platform/clock.h"

namespace tavrin {

class ControllerModbusMaster;
class PollEvents;

// Mirrors a controller's three journal rings into its image, newest records first: decides
// which journal read an image needs next, reads the ring pointers and record batches into it,
// and reports each journal's progress. What a failed read does to the link is the caller's.
class JournalMirror {
public:
    JournalMirror(const Clock& clock, ControllerModbusMaster& master, PollEvents& events)
        : clock_(clock), master_(master), events_(events) {}

    // The ring pointers when they are due, otherwise the newest unread batch of the first
    // journal that has one; nothing when nothing is left, and then every journal is reported
    // complete, once per refresh.
    std::optional<ReadStep> ChooseStep(ControllerImage& image);
    // Reads the ring pointers and renumbers the stores to them. The image is untouched when
    // the read fails.
    ModbusResult ReadPointers(ControllerImage& image);
    // Reads one batch of records (turning the page first where the journals are paged).
    ModbusResult ReadBatch(ControllerImage& image, JournalKind kind, const ReadStep& step);
    // Tells that the records of a journal changed.
    void RaiseChanged(uint8_t address, JournalKind kind);
    // Reports the progress of the journal a batch reads, before it is read.
    void RaiseBatchProgress(const ControllerImage& image, ReadKind kind);
    // Percentage of a journal read; -1 before the image and its pointers are.
    int Progress(const ControllerImage& image, JournalKind kind) const;
    // Whether the read waiting is a backlog, owed its floor of the line, or a few new
    // records only.
    bool IsBacklog(const ControllerImage& image, const ReadStep& step) const;

    // A journal read to less than this percentage has a backlog, owed its floor of the line.
    static constexpr int kBacklogPercent = 95;
    // While a backlog is read, the ring pointers are read again (once a refresh has passed)
    // after this many batches, or after the fewer ones once this long has passed, so that
    // new records and records the controller overwrites meanwhile are seen also where the
    // journals get little of the line, and the pointers never take most of it.
    static constexpr uint32_t kBatchesPerPointerRead = 10;
    static constexpr uint32_t kPointerReadAgeMs = 30000;
    static constexpr uint32_t kBatchesPerAgedPointerRead = 4;

private:
    void RaiseProgress(uint8_t address, JournalKind kind, int percent);

    const Clock& clock_;
    ControllerModbusMaster& master_;
    PollEvents& events_;
};

}  // namespace tavrin
