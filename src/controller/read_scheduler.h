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

// How much of the line's time each class may count on. On a full line, 32 compact
// controllers at 115200 baud (13.3 requests a second; per controller and round 3 alarm
// reads, 2 further refresh reads and a pointer read), the journals keep their quarter, the
// readings and built-in relays get 13 % (a round of about 37 s) and the alarm reads the
// remaining 62 % (a round of about 11.6 s).
struct ReadShares {
    double cycleFloor = 0.13;     // at least this much of the reads while refresh reads wait
    double journalFloor = 0.25;   // at least this much of the reads while a backlog waits
    double silentProbeCap = 0.2;  // at most this much of the line's time, idle or not
};

// Decides which class of read the line carries next. Alarm reads come first; the rest of the
// refresh cycles and the journal backlog never get less than their floor share of the time
// the line gives to reads while they wait, so neither starves; probes of silent controllers
// (one can cost the line a whole receive time-out) never get more than their cap of the
// line's time unless nothing else waits. Shares are kept as credit in milliseconds of line
// time: every class that waited earns its share of each step's time (the floors not of a
// probe's), the class served pays the step's time, and a probe waiting earns its share of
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

    // Rotating image position per class (-1 = none yet).
    int& Cursor(ReadClass c) { return cursors_[static_cast<size_t>(c)]; }
    double Credit(ReadClass c) const { return credit_[static_cast<size_t>(c)]; }

private:
    bool Owed(ReadClass c, ReadClassSet waiting) const;

    ReadShares shares_;
    std::array<double, kReadClassCount> credit_{};
    std::array<int, kReadClassCount> cursors_{-1, -1, -1, -1};
};

}  // namespace tavrin
