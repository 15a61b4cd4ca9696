#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "sim_controller.h"

namespace tavrin {

// How a transport should deliver one answer, after the controller's faults were applied.
struct SimAnswer {
    bool silent = true;           // no answer at all
    bool unknownUnit = false;     // no controller has this address
    bool dropConnection = false;  // TCP: close the connection instead of answering
    std::vector<uint8_t> pdu;     // the answer PDU when not silent
    bool corruptFrame = false;    // RTU: bad CRC; TCP: wrong transaction id
    int pieces = 1;               // deliver in this many parts
    uint32_t pieceGapMs = 0;      // this far apart on real transports (0: the server's own gap)
    uint32_t delayMs = 0;         // deliver this late
};

// The simulated plant: controllers by Modbus address sharing one clock. Every transport
// (TCP server, RTU line, in-process connector) hands request PDUs to Exchange.
//
// Time: controllers catch up with the clock lazily, on each request they receive and on
// Advance(). A test that moves a FakeClock and then inspects State() directly calls Advance()
// first; one that looks through Modbus requests needs nothing more.
//
// Typical in-process use with the station's master:
//   FakeClock clock;
//   SimPlant plant(clock);
//   SimBuildPlant(plant, SimParseScenario(text).scenario);   // or AddController(config)
//   auto connector = std::make_unique<InProcessConnector>(plant, SimFraming::kRtu);
//   plant.Find(1)->Faults().badCrcAnswers = 2;               // inject faults at any time
//
// Thread safety: Exchange and Advance lock the plant. When a server thread is running, hold
// Lock() while touching a controller directly; in single-threaded tests it is not needed.
class SimPlant {
public:
    explicit SimPlant(Clock& clock) : clock_(clock) {}

    // Adds (or replaces) the controller at config.address.
    SimController& AddController(const SimControllerConfig& config);
    SimController* Find(uint8_t address);
    std::vector<uint8_t> Addresses() const;

    // Catches every controller up with the clock.
    void Advance();

    // One request for `unit`. A unit without a controller gives a silent answer; the TCP
    // transports turn that into exception 0x0B (gateway target failed to respond).
    SimAnswer Exchange(uint8_t unit, const std::vector<uint8_t>& pdu);

    // Called with every request a controller of the plant receives, before it answers, under
    // the plant's lock (measuring tools watch the line with it).
    using RequestObserver = std::function<void(uint8_t unit, const std::vector<uint8_t>& pdu)>;
    void ObserveRequests(RequestObserver observer);

    Clock& GetClock() { return clock_; }
    std::unique_lock<std::recursive_mutex> Lock() {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

private:
    bool ApplyRequestFaults(SimFaults& faults, const std::vector<uint8_t>& pdu, SimAnswer& answer);
    void ApplyDeliveryFaults(SimFaults& faults, SimAnswer& answer);

    Clock& clock_;
    mutable std::recursive_mutex mutex_;
    std::map<uint8_t, std::unique_ptr<SimController>> controllers_;
    RequestObserver observer_;
};

// Exception code for requests to units nobody answers for, over TCP.
inline constexpr uint8_t kSimGatewayNoResponse = 0x0B;

}  // namespace tavrin
