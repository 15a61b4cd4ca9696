/*
 * Probes a line's addresses in ascending order on a worker thread, keeps those whose signature
 * belongs to a known model, and reports progress as it goes. Start launches Run, which calls Begin
 * once and then Step until the range ends or Stop interrupts it.
 */
#include "controller/bus_search.h"

#include "controller/controller_modbus_master.h"
#include "controller/poll_events.h"

namespace tavrin {

bool BusSearch::Start() {
    // Remains true after Run finishes by itself, so Stop must join that thread before another
    // search can start.
    if (searching_) {
        return false;
    }
    stop_.Reset();
    searching_ = true;
    thread_ = std::thread(&BusSearch::Run, this);
    return true;
}

void BusSearch::Stop() {
    if (!searching_) {
        return;
    }
    // Set before the interrupt, so the thread leaves its loop once the probe returns; waits resume
    // only after the join.
    stop_.Set();
    master_.InterruptWaits();
    if (thread_.joinable()) {
        thread_.join();
    }
    master_.CloseTransport();
    master_.ResumeWaits();
    searching_ = false;
}

std::vector<uint8_t> BusSearch::Found() const {
    std::lock_guard hold(mutex_);
    return found_;
}

void BusSearch::Begin() {
    {
        std::lock_guard hold(mutex_);
        found_.clear();
    }
    address_ = 0;
    events_.OnBusSearchProgress(false, 0);
}

void BusSearch::Run() {
    Begin();
    bool complete = false;
    while (!stop_.Wait(10)) {
        if (!Step()) {
            complete = true;
            break;
        }
    }
    events_.OnBusSearchProgress(true, complete ? 100 : 0);
}

bool BusSearch::Step() {
    const uint8_t previous = address_.load();
    if (previous >= kLastAddress) {
        return false;
    }
    // 63 is followed by 65, reported as 65 * 100 / 247 = 26 percent.
    const uint8_t address = previous == 63 ? 65 : static_cast<uint8_t>(previous + 1);
    address_.store(address);
    events_.OnBusSearchProgress(false, address * 100 / kLastAddress);
    master_.FlushTransport(address);
    uint32_t signature = 0;
    if (master_.ReadSignature(address, signature) == kModbusSuccess &&
        ModelForSignature(signature) != kModelForeign) {
        std::lock_guard hold(mutex_);
        found_.push_back(address);
    }
    return true;
}

}  // namespace tavrin
