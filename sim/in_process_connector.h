#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "modbus/modbus_connector.h"
#include "sim_answer_framing.h"
#include "sim_plant.h"

namespace tavrin {

// A transport for the station's master that talks to a SimPlant in the same process, with no
// sockets or threads: Write hands the request frame (RTU or Modbus TCP framing) to the plant,
// Read returns the answer bytes. Faults behave as on a wire:
//  - split answers come one piece per Read call;
//  - delayed answers are not readable until the plant's clock has moved on by the delay
//    (with a FakeClock the master's own waits move it, ending as soon as the answer is due);
//  - a bad-CRC answer (TCP: wrong transaction id) arrives as bytes like any other;
//  - a dropped TCP connection reads as a closed peer (true, 0 bytes) and the next Write fails
//    once, as a send on a dead socket does; Flush reconnects.
// Unread answer bytes stay queued until read or flushed, like bytes on a serial line; an RTU
// flush drops only the bytes that have arrived, so a late answer still comes afterwards.
// Used from one thread at a time, as the master uses its transport.
class InProcessConnector final : public IModbusConnector {
public:
    InProcessConnector(SimPlant& plant, SimFraming framing) : plant_(plant), framing_(framing) {}

    void Close() override;
    bool Write(uint8_t unit, const uint8_t* bytes, size_t length) override;
    bool Read(uint8_t unit, uint8_t* buffer, size_t maxLength, size_t& received) override;
    void Flush(uint8_t unit) override;
    // Readable at once when an answer piece is due; otherwise the plant's clock sleeps until
    // the first delayed piece comes due or the time is up.
    InputWait WaitReadable(uint8_t unit, uint32_t timeoutMs) override;

    // Over TCP, a read with nothing to take waits up to this long for an answer and then
    // fails, as a socket with a receive time-out does; 0 (the default) reads what is there.
    void SetTcpReceiveTimeout(uint32_t milliseconds) { tcpReceiveTimeoutMs_ = milliseconds; }

    SimFraming Framing() const { return framing_; }
    // Request frames handed to the plant, frames rejected as malformed, TCP connections made.
    size_t RequestCount() const { return requests_; }
    size_t MalformedCount() const { return malformed_; }
    size_t ConnectionCount() const { return connections_; }
    size_t FlushCount() const { return flushes_; }
    // Answer bytes waiting to be read (ready or not).
    size_t PendingBytes() const;

private:
    struct Piece {
        uint32_t writeTick = 0;
        uint32_t delayMs = 0;
        std::vector<uint8_t> bytes;
        size_t offset = 0;
    };

    void HandleFrame(const SimRequestFrame& request);
    // Milliseconds until the first answer piece can be read; none when nothing is pending.
    std::optional<uint32_t> DueInMs() const;

    SimPlant& plant_;
    SimFraming framing_;
    std::deque<Piece> pending_;
    bool connected_ = false;
    bool peerClosed_ = false;
    uint32_t tcpReceiveTimeoutMs_ = 0;
    size_t requests_ = 0;
    size_t malformed_ = 0;
    size_t connections_ = 0;
    size_t flushes_ = 0;
};

}  // namespace tavrin
