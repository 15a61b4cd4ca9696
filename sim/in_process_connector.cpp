/*
 * Carries request frames into the simulated plant by plain calls and queues the framed answers
 * until they are read. Write parses the bytes and passes each good frame to HandleFrame, which
 * appends the answer's pieces to pending_. Read and WaitReadable take their timing from DueInMs,
 * which looks at the front piece alone, and they wait by sleeping on the plant's clock.
 */
#include "in_process_connector.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

void InProcessConnector::Close() {
    pending_.clear();
    connected_ = false;
    peerClosed_ = false;
}

bool InProcessConnector::Write(uint8_t /*unit*/, const uint8_t* bytes, size_t length) {
    if (framing_ == SimFraming::kTcp) {
        if (peerClosed_) {
            peerClosed_ = false;  // the send fails and the socket is forgotten
            connected_ = false;
            return false;
        }
        // The first Write after construction, Close, Flush or a failed send counts as a new
        // connection; over RTU the count stays 0.
        if (!connected_) {
            connected_ = true;
            ++connections_;
        }
    }
    size_t offset = 0;
    // One buffer may hold several frames back to back. After a bad one the rest is dropped and
    // Write still returns true, so the caller notices it only by the missing answer.
    while (offset < length) {
        SimRequestFrame request;
        SimFrameStatus status = framing_ == SimFraming::kRtu
                                    ? SimParseRtuRequest(bytes + offset, length - offset, request)
                                    : SimParseTcpRequest(bytes + offset, length - offset, request);
        if (status != SimFrameStatus::kComplete) {
            // A slave ignores what it cannot read as a whole, good frame.
            ++malformed_;
            break;
        }
        HandleFrame(request);
        offset += request.frameLength;
    }
    return true;
}

void InProcessConnector::HandleFrame(const SimRequestFrame& request) {
    ++requests_;
    SimAnswer answer = plant_.Exchange(request.unit, request.pdu);
    if (framing_ == SimFraming::kTcp && answer.dropConnection) {
        pending_.clear();
        peerClosed_ = true;
        return;
    }
    uint32_t now = plant_.GetClock().TickCount();
    for (auto& bytes : SimFrameAnswer(framing_, request, answer)) {
        pending_.push_back(Piece{now, answer.delayMs, std::move(bytes), 0});
    }
}

std::optional<uint32_t> InProcessConnector::DueInMs() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    const Piece& piece = pending_.front();
    const uint32_t waited = TicksSince(piece.writeTick, plant_.GetClock().TickCount());
    // With a delay of 200, 150 ms waited leave 50; 230 give 0, where the bare unsigned subtraction
    // would wrap round.
    return waited >= piece.delayMs ? 0 : piece.delayMs - waited;
}

bool InProcessConnector::Read(uint8_t /*unit*/, uint8_t* buffer, size_t maxLength,
                              size_t& received) {
    received = 0;
    if (maxLength == 0) {
        return true;
    }
    const std::optional<uint32_t> due = DueInMs();
    const bool readable = due.has_value() && *due == 0;
    if (!readable) {
        if (framing_ != SimFraming::kTcp || tcpReceiveTimeoutMs_ == 0) {
            return true;  // nothing there yet
        }
        // With a time-out of 500, a piece due in 120 is slept for and read; one due in 800 costs
        // 500 and a failure, and stays queued.
        if (!due.has_value() || *due > tcpReceiveTimeoutMs_) {
            plant_.GetClock().Sleep(tcpReceiveTimeoutMs_);
            return false;
        }
        plant_.GetClock().Sleep(*due);
    }
    Piece& piece = pending_.front();
    size_t count = std::min(maxLength, piece.bytes.size() - piece.offset);
    std::memcpy(buffer, piece.bytes.data() + piece.offset, count);
    piece.offset += count;
    received = count;
    // A piece leaves the queue once its last byte is taken: 10 bytes read 4 at a time go as 4, 4
    // and 2.
    if (piece.offset == piece.bytes.size()) {
        pending_.pop_front();
    }
    return true;
}

InputWait InProcessConnector::WaitReadable(uint8_t /*unit*/, uint32_t timeoutMs) {
    const std::optional<uint32_t> due = DueInMs();
    // A piece due exactly at the time-out still counts as readable. Nothing is taken from the
    // queue here.
    if (!due || *due > timeoutMs) {
        plant_.GetClock().Sleep(timeoutMs);
        return InputWait::kTimedOut;
    }
    if (*due > 0) {
        plant_.GetClock().Sleep(*due);
    }
    return InputWait::kReadable;
}

void InProcessConnector::Flush(uint8_t /*unit*/) {
    ++flushes_;
    if (framing_ == SimFraming::kTcp) {
        pending_.clear();
        connected_ = false;
        peerClosed_ = false;
        return;
    }
    // A serial flush drops what has arrived; bytes still on their way arrive later.
    const uint32_t now = plant_.GetClock().TickCount();
    // The same due test as in DueInMs, but on the whole queue, so a due piece behind a delayed one
    // goes too.
    std::erase_if(pending_, [now](const Piece& piece) {
        return TicksSince(piece.writeTick, now) >= piece.delayMs;
    });
}

size_t InProcessConnector::PendingBytes() const {
    size_t total = 0;
    for (const Piece& piece : pending_) {
        total += piece.bytes.size() - piece.offset;
    }
    return total;
}

}  // namespace tavrin
