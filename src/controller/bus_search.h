#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/auto_reset_event.h"

namespace tavrin {

class ControllerModbusMaster;
class PollEvents;

// Asks every address of a line in turn, on its own thread, whether a controller of a known
// model answers there. The line is the master's: opened by whoever starts the search, closed
// by Stop.
class BusSearch {
public:
    BusSearch(ControllerModbusMaster& master, PollEvents& events)
        : master_(master), events_(events) {}
    ~BusSearch() { Stop(); }
    BusSearch(const BusSearch&) = delete;
    BusSearch& operator=(const BusSearch&) = delete;

    // Starts the search thread over the line the master has open; false while one runs.
    bool Start();
    // Ends the thread between two probes (a probe under way is cut short) and closes the line.
    void Stop();
    bool IsSearching() const { return searching_; }

    // The controllers found so far (any thread), in the order they were asked.
    std::vector<uint8_t> Found() const;
    // The address being asked (any thread); 0 before the first.
    uint8_t Address() const { return address_.load(); }

    // Forgets what an earlier search found, and reports the search started.
    void Begin();
    // One probe of the next address, 64 aside (every controller answers there); false once
    // the whole range was asked. The thread's step: called directly, it needs no thread.
    bool Step();

    static constexpr uint8_t kLastAddress = 247;

private:
    void Run();

    ControllerModbusMaster& master_;
    PollEvents& events_;
    std::thread thread_;
    AutoResetEvent stop_;
    mutable std::mutex mutex_;  // guards found_, filled by the search thread
    std::vector<uint8_t> found_;
    std::atomic<uint8_t> address_{0};
    std::atomic<bool> searching_{false};
};

}  // namespace tavrin
