/*
 * Routes a request PDU to the simulated controller at its unit address and returns the answer with
 * delivery instructions for the transport. Exchange looks the controller up, shows the request to
 * the observer, lets request faults replace the answer, otherwise asks the controller, and then
 * applies delivery faults to a non-empty answer. The fault counters live in each controller's
 * SimFaults and are used up as answers are affected. The methods here take the same recursive
 * mutex, so an observer may call back into the plant on the same thread.
 */
#include "sim_plant.h"

#include <limits>

#include "sim_modbus_frame.h"

namespace tavrin {

namespace {

uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Registers a request touches: [first, first + count).
bool RequestRange(const std::vector<uint8_t>& pdu, uint16_t& first, uint32_t& count) {
    if (pdu.size() < 5) {
        return false;
    }
    first = BigEndian16(&pdu[1]);
    // Function 6 carries a value where the others carry a count, so it always touches one
    // register.
    count = pdu[0] == 6 ? 1 : BigEndian16(&pdu[3]);
    return true;
}

std::vector<uint8_t> ForeignSignatureAnswer(uint32_t value, uint16_t count) {
    std::vector<uint8_t> data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                 static_cast<uint8_t>(value >> 16),
                                 static_cast<uint8_t>(value >> 24)};
    // Keeps the low bytes for a short read: 0x11223344 with count 1 becomes 04 02 44 33.
    data.resize(std::min<size_t>(data.size(), 2u * count));
    std::vector<uint8_t> pdu = {4, static_cast<uint8_t>(data.size())};
    pdu.insert(pdu.end(), data.begin(), data.end());
    return pdu;
}

}  // namespace

SimController& SimPlant::AddController(const SimControllerConfig& config) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto& slot = controllers_[config.address];
    // Replacing a controller destroys the old one, so references and pointers obtained for that
    // address earlier become dangling.
    slot = std::make_unique<SimController>(config, clock_);
    return *slot;
}

SimController* SimPlant::Find(uint8_t address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = controllers_.find(address);
    return it == controllers_.end() ? nullptr : it->second.get();
}

std::vector<uint8_t> SimPlant::Addresses() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<uint8_t> addresses;
    for (const auto& entry : controllers_) {
        addresses.push_back(entry.first);
    }
    return addresses;
}

void SimPlant::Advance() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& entry : controllers_) {
        entry.second->Advance();
    }
}

void SimPlant::ObserveRequests(RequestObserver observer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    observer_ = std::move(observer);
}

SimAnswer SimPlant::Exchange(uint8_t unit, const std::vector<uint8_t>& pdu) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SimAnswer answer;
    auto it = controllers_.find(unit);
    if (it == controllers_.end() || pdu.empty()) {
        answer.unknownUnit = it == controllers_.end();
        return answer;
    }
    SimController& controller = *it->second;
    // The observer runs before the silent fault is tested, so it also sees requests that get no
    // answer.
    if (observer_) {
        observer_(unit, pdu);
    }
    SimFaults& faults = controller.Faults();
    if (faults.silent) {
        return answer;
    }
    if (!ApplyRequestFaults(faults, pdu, answer)) {
        answer.pdu = controller.HandlePdu(pdu);
    }
    answer.silent = answer.pdu.empty();
    // Without an answer there is nothing to deliver, so the drop and CRC counters are left for a
    // later one.
    if (!answer.silent) {
        ApplyDeliveryFaults(faults, answer);
    }
    return answer;
}

// Faults that replace the controller's answer; true when the answer is decided.
bool SimPlant::ApplyRequestFaults(SimFaults& faults, const std::vector<uint8_t>& pdu,
                                  SimAnswer& answer) {
    // Busy answers come first and use up one count per request; the controller never sees such a
    // request.
    if (faults.busyAnswers > 0) {
        --faults.busyAnswers;
        answer.pdu = SimExceptionPdu(pdu[0], faults.busyCode);
        return true;
    }
    uint16_t first = 0;
    uint32_t count = 0;
    if (!RequestRange(pdu, first, count)) {
        return false;
    }
    // Inclusive end in 32 bits, so a range near 65535 does not wrap. First 100 with count 4 ends
    // at 103 and overlaps an exception range starting at 103.
    uint32_t last = first + (count == 0 ? 0 : count - 1);
    for (const SimExceptionRange& range : faults.exceptions) {
        if (first <= range.last && last >= range.first) {
            answer.pdu = SimExceptionPdu(pdu[0], range.code);
            return true;
        }
    }
    if (faults.foreignSignature && pdu[0] == 4 && first == 12560 && count >= 1 && count <= 2) {
        answer.pdu = ForeignSignatureAnswer(faults.foreignValue, static_cast<uint16_t>(count));
        return true;
    }
    return false;
}

void SimPlant::ApplyDeliveryFaults(SimFaults& faults, SimAnswer& answer) {
    // A dropped connection returns early and leaves badCrcAnswers untouched: with both counters at
    // 1, the first answer is dropped and the second corrupted.
    if (faults.dropConnections > 0) {
        --faults.dropConnections;
        answer.dropConnection = true;
        return;
    }
    if (faults.badCrcAnswers > 0) {
        --faults.badCrcAnswers;
        answer.corruptFrame = true;
    }
    answer.pieces = faults.splitPieces > 1 ? faults.splitPieces : 1;
    // Trickling overrides splitPieces.
    if (faults.trickleMs > 0) {
        answer.pieces = std::numeric_limits<int>::max();  // split gives each byte its piece
        answer.pieceGapMs = faults.trickleMs;
    }
    answer.delayMs = faults.delayMs;
}

}  // namespace tavrin
