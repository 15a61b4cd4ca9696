/*
 * Turns the figures collected in a run into a printed report and a list of failures. PrintReport
 * calls the section printers in a fixed order, each reading the same SoakFigures and changing
 * nothing in it. PacingFloorSeconds supplies the shortest time the pacing allows, against which
 * the controllers' ready times are judged. Steady-state figures count from the allReady mark and
 * are reported as not measured when that was never reached. Failures is separate from the targets:
 * a missed target is printed but adds nothing to the list.
 */
#include "soak_report.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "history/history_store.h"

namespace tavrin::soak {
namespace {

// The three limits are also spelled out as "10 %", "2 %" and "64 MB" in the texts of PrintTargets,
// so a change here needs one there.
constexpr double kReadyRatioTarget = 1.10;
constexpr double kSteadyCpuTargetPercent = 2.0;
constexpr double kPeakMemoryTargetMb = 64.0;

// The member pointer chooses which CPU clock to compare, so one function serves the process and
// the poll thread. CPU time of 0.6 s within 30 s of wall time gives 2 percent. Marks with no time
// between them give 0 instead of a division by zero.
double Between(const CpuMark& from, const CpuMark& to, double CpuMark::*field) {
    const double wall = std::chrono::duration<double>(to.at - from.at).count();
    return wall > 0 ? (to.*field - from.*field) / wall * 100 : 0;
}

// How many times the pacing floor a controller took to become ready: 18 s against a floor of 15 s
// is 1.20. A floor of 0, from no line steps or no pacing, gives 0.
double Ratio(const ReadyFigures& r, const SoakFigures& f) {
    const double floor = PacingFloorSeconds(r.lineSteps, f.stepsPerTick, f.pacingMs);
    return floor > 0 ? r.seconds / floor : 0;
}

void PrintControllers(const SoakFigures& f, std::FILE* out) {
    std::fprintf(out, "%7s %9s %6s %6s %9s %6s %10s %8s\n", "address", "ready s", "own", "line",
                 "floor s", "ratio", "readings s", "status s");
    for (const ControllerFigures& c : f.controllers) {
        // A controller that isn't ready has no meaningful times, so its row ends after the word;
        // "silent" marks one that was expected not to answer.
        if (!c.ready.ready) {
            std::fprintf(out, "%7u %9s\n", c.address, c.silent ? "silent" : "never");
            continue;
        }
        std::fprintf(out, "%7u %9.2f %6llu %6llu %9.2f %6.2f %10.1f %8.1f\n", c.address,
                     c.ready.seconds, static_cast<unsigned long long>(c.ready.ownSteps),
                     static_cast<unsigned long long>(c.ready.lineSteps),
                     PacingFloorSeconds(c.ready.lineSteps, f.stepsPerTick, f.pacingMs),
                     Ratio(c.ready, f), c.readingsAge, c.alarmRound);
    }
}

void PrintCpu(const SoakFigures& f, std::FILE* out) {
    std::fprintf(out, "cpu: process %.2f s, poll thread %.2f s over %.1f s\n",
                 f.end.process - f.start.process, f.end.pollThread,
                 std::chrono::duration<double>(f.end.at - f.start.at).count());
    // Without the allReady mark there is no start for the steady period, so only the totals above
    // are printed.
    if (!f.allReadyReached) {
        std::fprintf(out, "cpu steady state: none (not every controller became ready)\n");
        return;
    }
    std::fprintf(out,
                 "cpu steady state (%.1f s after all ready): process %.2f %%, poll thread %.2f %% "
                 "of one core\n",
                 std::chrono::duration<double>(f.end.at - f.allReady.at).count(),
                 Between(f.allReady, f.end, &CpuMark::process),
                 Between(f.allReady, f.end, &CpuMark::pollThread));
}

// Nearest-rank percentile, so the result is a value that really occurred. Of five values the
// median is index ceil(2.5) - 1 = 2 and the 90 percent value index ceil(4.5) - 1 = 4; of four, the
// median is the lower middle one. values must not be empty, because size() - 1 would wrap around;
// the callers return before that. It is passed by value so that sorting leaves the caller's order
// alone.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(std::ceil(fraction * values.size())) - 1;
    return values[std::min(index, values.size() - 1)];
}

void PrintProbe(const ProbeFigures& p, std::FILE* out) {
    if (!p.used) {
        std::fprintf(out, "alarm latency: no quiet sensor to push, not measured\n");
        return;
    }
    if (!p.pushed) {
        std::fprintf(out, "alarm latency: the run ended before the probe was pushed\n");
        return;
    }
    std::fprintf(out, "alarm latency: controller %u sensor %02u pushed over threshold 1 %d times",
                 p.address, p.sensorNumber, p.pushes);
    std::fprintf(out, " (first at %.2f s), %zu alarms%s\n", p.pushedAtSeconds, p.latencies.size(),
                 p.pending ? ", the last push still waiting at the end" : "");
    // A probe can have been pushed with no alarm seen yet, and the percentiles and extremes below
    // need at least one value.
    if (p.latencies.empty()) {
        return;
    }
    std::fprintf(out, "alarm latency s: median %.2f, 90 %% %.2f, worst %.2f, best %.2f; all:",
                 Percentile(p.latencies, 0.5), Percentile(p.latencies, 0.9),
                 *std::max_element(p.latencies.begin(), p.latencies.end()),
                 *std::min_element(p.latencies.begin(), p.latencies.end()));
    // Still in the stored order, as Percentile sorted only its own copies.
    for (double latency : p.latencies) {
        std::fprintf(out, " %.1f", latency);
    }
    std::fprintf(out, "\n");
}

// The worst of one per-controller figure over the controllers that became ready.
void PrintWorstGap(const SoakFigures& f, double ControllerFigures::*gap, const char* what,
                   const char* text, std::FILE* out) {
    // The start of -1 lets a gap of 0 count as measured. If no ready controller has a gap of 0 or
    // more, worst stays negative and the line below says "not measured".
    double worst = -1;
    uint8_t worstAddress = 0;
    for (const ControllerFigures& c : f.controllers) {
        if (c.ready.ready && c.*gap > worst) {
            worst = c.*gap;
            worstAddress = c.address;
        }
    }
    if (!f.allReadyReached || worst < 0) {
        std::fprintf(out, "%s: not measured (not every controller became ready)\n", what);
        return;
    }
    std::fprintf(out, "%s: %s %.1f s in steady state (worst controller %u)\n", what, text, worst,
                 worstAddress);
}

void PrintReadingsAge(const SoakFigures& f, std::FILE* out) {
    // A negative value means that this round has no figure, so the sentence is left out.
    if (f.firstReadingsRound >= 0) {
        std::fprintf(out,
                     "readings after the loads: every controller's readings read within %.1f s "
                     "of the last one ready (steady state starts there)\n",
                     f.firstReadingsRound);
    }
    PrintWorstGap(f, &ControllerFigures::readingsAge, "readings age",
                  "every reading of every controller read at least every", out);
    PrintWorstGap(f, &ControllerFigures::alarmRound, "alarm round",
                  "every controller's sensor statuses read at least every", out);
    const std::vector<double>& waits = f.stateToReading;
    if (waits.empty()) {
        std::fprintf(out, "state to reading: no sensor state changed in steady state\n");
        return;
    }
    std::fprintf(out,
                 "state to reading s: median %.2f, worst %.2f (%zu state changes, from the "
                 "status read to the next readings of that controller)\n",
                 Percentile(waits, 0.5), *std::max_element(waits.begin(), waits.end()),
                 waits.size());
}

void PrintTargets(const SoakFigures& f, std::FILE* out) {
    // A controller never ready is the worst of all.
    const auto rank = [&f](const ControllerFigures& c) {
        // Silent controllers rank lowest so that they don't decide the target while another one
        // has a ratio. With ratios of 1.05 and 1.18 and one silent controller, 1.18 is judged; one
        // more that should have answered but didn't ranks as infinite and takes its place.
        return c.silent ? 0 : c.ready.ready ? Ratio(c.ready, f) : HUGE_VAL;
    };
    const auto worst =
        std::max_element(f.controllers.begin(), f.controllers.end(),
                         [&rank](const ControllerFigures& a, const ControllerFigures& b) {
                             return rank(a) < rank(b);
                         });
    // The end iterator means there are no controllers, and then neither line is printed. The ready
    // test comes before the ratio is used, since a controller never ready has only the infinite
    // rank.
    if (worst != f.controllers.end() && worst->ready.ready) {
        const double ratio = rank(*worst);
        std::fprintf(
            out, "target ready within 10 %% of the floor: %s (worst ratio %.2f, controller %u)\n",
            ratio <= kReadyRatioTarget ? "held" : "missed", ratio, worst->address);
    } else if (worst != f.controllers.end()) {
        std::fprintf(out,
                     "target ready within 10 %% of the floor: missed (controller %u never ready)\n",
                     worst->address);
    }
    const bool allReady = f.allReadyReached;
    // The 0 used when there is no steady state would pass as a good result, so the verdict below
    // tests allReady before it compares. Exactly 2 percent counts as missed, unlike the ready
    // ratio, where the limit itself still holds.
    const double steady = allReady ? Between(f.allReady, f.end, &CpuMark::process) : 0;
    std::fprintf(
        out, "target steady cpu under 2 %% of one core: %s (process %.2f %%, simulator included)\n",
        !allReady                          ? "not measured"
        : steady < kSteadyCpuTargetPercent ? "held"
                                           : "missed",
        steady);
    std::fprintf(out, "target peak memory under 64 MB: %s\n",
                 f.peakResidentMb < kPeakMemoryTargetMb ? "held" : "missed");
}

}  // namespace

// The least time in which lineSteps can be done when each tick allows stepsPerTick of them and
// ticks are pacingMs apart. Ticks are rounded up: 7 steps at 3 per tick take 3 ticks, which at 300
// ms is 0.9 s. A stepsPerTick of 0 is treated as 1 to avoid dividing by zero.
double PacingFloorSeconds(uint64_t lineSteps, uint8_t stepsPerTick, uint32_t pacingMs) {
    const uint64_t perTick = std::max<uint64_t>(stepsPerTick, 1);
    const uint64_t ticks = (lineSteps + perTick - 1) / perTick;
    return static_cast<double>(ticks) * pacingMs / 1000.0;
}

// The kernel's high-water mark for the whole process; it doesn't fall when memory is released, so
// it can't serve as a current figure.
double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double CurrentResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    // The resident size is the second field, so the total before it has to be read too. Both count
    // pages: 2560 pages of 4096 bytes make 10 MB. If the file can't be read, the result is 0.
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

void PrintSinks(const SoakFigures& f, std::FILE* out) {
    const HistoryFigures& h = f.history;
    // Each sink prints only when it was attached, so a run with neither adds no lines here.
    if (h.used) {
        std::fprintf(out,
                     "history: %s, %.2f MB; %llu entries, %llu readings, %llu minutes written; "
                     "queue high-water %zu of %zu; dropped %llu%s%s\n",
                     h.file.c_str(), static_cast<double>(h.fileBytes) / (1024.0 * 1024.0),
                     static_cast<unsigned long long>(h.entries),
                     static_cast<unsigned long long>(h.readings),
                     static_cast<unsigned long long>(h.minutes), h.queueHighWater,
                     HistoryStore::kQueueLimit, static_cast<unsigned long long>(h.dropped),
                     h.problem.empty() ? "" : "; ", h.problem.c_str());
        // The whole run, its opening and any backfill from the journals included.
        const double seconds = std::chrono::duration<double>(f.end.at - f.start.at).count();
        std::fprintf(out, "history writer thread: cpu %.3f s over %.1f s, %.3f %% of one core\n",
                     h.writerCpuSeconds, seconds,
                     seconds > 0 ? 100.0 * h.writerCpuSeconds / seconds : 0.0);
    }
    const PublishFigures& p = f.publish;
    if (p.used) {
        std::fprintf(out,
                     "mqtt: %s, %llu connections; published %llu retained, %llu events "
                     "(%llu QoS 1 messages acknowledged); lost %llu\n",
                     p.broker.c_str(), static_cast<unsigned long long>(p.connections),
                     static_cast<unsigned long long>(p.retained),
                     static_cast<unsigned long long>(p.events),
                     static_cast<unsigned long long>(p.acknowledged),
                     static_cast<unsigned long long>(p.lost));
    }
}

void PrintReport(const SoakFigures& f, std::FILE* out) {
    PrintControllers(f, out);
    std::fprintf(out,
                 "line: %s; %u steps per tick, pacing %u ms; %llu steps in all, %d links lost\n",
                 f.line.c_str(), f.stepsPerTick, f.pacingMs,
                 static_cast<unsigned long long>(f.lineSteps), f.linksLost);
    PrintCpu(f, out);
    std::fprintf(out, "memory: peak resident %.1f MB (%.1f MB before the Engine started)\n",
                 f.peakResidentMb, f.residentAtStartMb);
    std::fprintf(out, "alarms: raised %d, cleared %d\n", f.alarmsRaised, f.alarmsCleared);
    PrintProbe(f.probe, out);
    PrintReadingsAge(f, out);
    std::fprintf(out, "notifications:");
    // The loop leaves its line open, and the newline that starts the csv text closes it, also when
    // there were no notifications.
    for (const auto& [id, count] : f.notifications) {
        std::fprintf(out, " %u=%llu", id, static_cast<unsigned long long>(count));
    }
    std::fprintf(out, "\ncsv: %d files, %llu rows in %s\n", f.csv.files,
                 static_cast<unsigned long long>(f.csv.rows), f.recordDirectory.c_str());
    std::fprintf(out, "journal records read: %llu of %llu in the controllers\n",
                 static_cast<unsigned long long>(f.journalRecordsRead),
                 static_cast<unsigned long long>(f.journalRecordsPresent));
    PrintSinks(f, out);
    PrintTargets(f, out);
}

// An empty list means the run passed. Controllers that were meant to be silent are not counted,
// and a probe that was never used is no failure either.
std::vector<std::string> Failures(const SoakFigures& f) {
    std::vector<std::string> failures;
    for (const ControllerFigures& c : f.controllers) {
        if (!c.ready.ready && !c.silent) {
            failures.push_back("controller " + std::to_string(c.address) + " never became ready");
        }
    }
    // The first case that fits gives the one message about the probe. A push still waiting at the
    // end counts as answered in the second case: 4 pushes with 3 latencies and one pending pass,
    // but without the pending one 3 < 4 fails. The last case catches a single push still pending,
    // where the sums match but no alarm was ever measured.
    if (f.probe.used && !f.probe.pushed) {
        failures.push_back("the run ended before the probe sensor was pushed");
    } else if (f.probe.used && f.probe.latencies.size() + (f.probe.pending ? 1 : 0) <
                                   static_cast<size_t>(f.probe.pushes)) {
        failures.push_back("a push of controller " + std::to_string(f.probe.address) + " sensor " +
                           std::to_string(f.probe.sensorNumber) + " raised no threshold-1 alarm");
    } else if (f.probe.used && f.probe.latencies.empty()) {
        failures.push_back("no threshold-1 alarm for controller " +
                           std::to_string(f.probe.address) + " sensor " +
                           std::to_string(f.probe.sensorNumber));
    }
    if (!f.csv.problem.empty()) {
        failures.push_back("malformed CSV: " + f.csv.problem);
    }
    // A problem counts even when nothing was dropped; the message then speaks of 0 items and gives
    // the problem in brackets.
    if (f.history.used && (f.history.dropped > 0 || !f.history.problem.empty())) {
        failures.push_back("the station journal dropped " + std::to_string(f.history.dropped) +
                           " items" +
                           (f.history.problem.empty() ? "" : " (" + f.history.problem + ")"));
    }
    // Never having connected is reported in place of lost events, so there is at most one message
    // about the broker.
    if (f.publish.used && (f.publish.connections == 0 || f.publish.lost > 0)) {
        failures.push_back(f.publish.connections == 0
                               ? "the broker at " + f.publish.broker + " was never reached"
                               : std::to_string(f.publish.lost) + " events were not published");
    }
    return failures;
}

}  // namespace tavrin::soak
