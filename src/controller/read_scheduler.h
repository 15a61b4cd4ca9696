#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

namespace tavrin {

// The kinds of read work that share the line, most urgent first.
enum class ReadClass : uint8_t {
    kAlarm = 0,    // status words, table reloads, sensor and relay status bytes; whole loads
                   // of controllers being connected and their first probes
    kCycle,        // the rest of a refresh: readings, built-in relays
    kJournal,      // journal pointers and record batches
    kSilentProbe,  // probes of controllers that did not answer the last time
};
inline constexpr size_t kReadClassCount = 4;

using ReadClassSet = std::bitset<kReadClassCount>;

// How much of the line's time each class may count on. The alarm reads' share follows their
// need (see SetAlarmShare); the rest of the refresh cycles and the journal backlog keep a
// floor so that neither starves however many alarm reads a line carries.
struct ReadShares {
    double cycleFloor = 0.13;     // at least this much of the reads while refresh reads wait
    double journalFloor = 0.10;   // at least this much while a journal backlog waits
    double newsFloor = 0.03;      // and while only a few new records wait, so none starves
    double silentProbeCap = 0.2;  // at most this much of the line's time, idle or not
};

// Decides which class of read the line carries next. Alarm reads are owed the share that
// keeps their round at its aim, and come first while they are owed it; the rest of the
// refresh cycles take what is left before any further alarm round; the journal backlog
// keeps its floor and otherwise gets the time nothing else wants. Probes of silent
// controllers (one can cost the line a whole receive time-out) never get more than their cap
// of the line's time unless nothing else waits. Shares are kept as credit in milliseconds of
// line time: every class that waited earns its share of each step's time (the floors not of
// a probe's), the class served pays the step's time, and a probe waiting earns its share of
// idle time too.
class ReadScheduler {
public:
    explicit ReadScheduler(ReadShares shares = {}) : shares_(shares) {}

    // The class to serve next among those waiting; nothing when none waits.
    std::optional<ReadClass> Choose(ReadClassSet waiting) const;
    // Accounts for a step of `milliseconds` line time given to `served` while `waiting` waited.
    void Charge(ReadClass served, ReadClassSet waiting, uint32_t milliseconds);
    // Accounts for `milliseconds` in which the line carried nothing while `waiting` waited (a
    // probe held back for a better moment): the probes' cap is a share of the line's time,
    // idle or not.
    void Idle(ReadClassSet waiting, uint32_t milliseconds);
    void Reset();
    // The share of the reads that keeps the alarm round at its aim; kept below what the
    // floors of the other classes leave.
    void SetAlarmShare(double share);
    double AlarmShare() const { return alarmShare_; }
    // Whether the journal reads waiting are a backlog, owed their floor, or a few new records,
    // owed only a sliver beyond the time nothing else wants.
    void SetJournalBacklog(bool backlog) { journalBacklog_ = backlog; }

    // Rotating image position per class (-1 = none yet).
    int& Cursor(ReadClass c) { return cursors_[static_cast<size_t>(c)]; }
    double Credit(ReadClass c) const { return credit_[static_cast<size_t>(c)]; }

private:
    bool Owed(ReadClass c, ReadClassSet waiting) const;

    ReadShares shares_;
    double alarmShare_ = 0;
    bool journalBacklog_ = true;
    std::array<double, kReadClassCount> credit_{};
    std::array<int, kReadClassCount> cursors_{-1, -1, -1, -1};
};

}  // namespace tavrin
