/*
 * Carries one register request from the caller to a checked answer over the single transport that
 * all exchanges share. Transact screens the request and builds its frame in request_, RunAttempts
 * sends that frame once per attempt, and CollectAnswer gathers bytes in response_ over several
 * passes until Validate calls the answer complete. The next exchange reuses both buffers, so two
 * calls must not overlap. OpenSerial, AddTcpEndpoint or SetTransport has to succeed before the
 * first exchange.
 */
#include "modbus/modbus_master.h"

#include <algorithm>
#include <utility>

#include "modbus/modbus_com_connector.h"
#include "modbus/modbus_request.h"
#include "modbus/modbus_tcp_connector.h"

namespace tavrin {
namespace {

// An attempt makes up to 10 passes of at most 50 ms waiting, and kAttemptPauseMs adds 500 ms. A
// silent serial unit with retry on thus takes about 5 x (500 + 500) = 5000 ms, plus the time spent
// inside Read.
constexpr int kDefaultReadAttempts = 10;
constexpr int kAttemptsWithRetry = 5;
constexpr uint32_t kPassPauseMs = 50;
constexpr uint32_t kAttemptPauseMs = 500;
constexpr size_t kFrameCapacity = 256;

bool NeedsData(uint8_t function, uint16_t count) {
    return function == kModbusWriteSingleRegister ||
           (function == kModbusWriteMultipleRegisters && count > 0);
}

}  // namespace

ModbusMaster::ModbusMaster(Clock& clock, std::filesystem::path stationDirectory)
    : clock_(clock), stationDirectory_(std::move(stationDirectory)) {
    request_.reserve(kFrameCapacity);
    response_.reserve(kFrameCapacity);
}

ModbusMaster::~ModbusMaster() {
    CloseTransport();
}

bool ModbusMaster::OpenSerial(int port, int rate, int parity, int stopBits) {
    if (transport_ != nullptr) {
        return false;
    }
    // The connector becomes transport_ only after Open succeeds, so a failed call leaves the
    // master free for another try.
    auto serial = std::make_unique<ModbusComConnector>(stationDirectory_, clock_, &interrupt_);
    if (!serial->Open(port, rate, parity, stopBits)) {
        return false;
    }
    transport_ = std::move(serial);
    tcpMode_ = false;
    ReadAttempts = kDefaultReadAttempts;
    return true;
}

bool ModbusMaster::AddTcpEndpoint(uint8_t unit, uint32_t ip, uint16_t port) {
    if (transport_ != nullptr && !tcpMode_) {
        return false;
    }
    tcpMode_ = true;
    if (transport_ == nullptr) {
        auto tcp = std::make_unique<ModbusTcpConnector>(ModbusTcpTimeouts{}, clock_, &interrupt_);
        // AddTcpEndpoint is not part of IModbusConnector, so the concrete type is remembered here;
        // transport_ keeps the ownership.
        tcpTransport_ = tcp.get();
        transport_ = std::move(tcp);
    }
    // A TCP transport handed in from outside has its own way of naming units.
    if (tcpTransport_ == nullptr || !tcpTransport_->AddTcpEndpoint(unit, ip, port)) {
        return false;
    }
    ReadAttempts = kDefaultReadAttempts;
    return true;
}

bool ModbusMaster::SetTransport(std::unique_ptr<IModbusConnector> transport, bool tcpMode) {
    if (transport_ != nullptr || transport == nullptr) {
        return false;
    }
    transport_ = std::move(transport);
    tcpTransport_ = nullptr;
    tcpMode_ = tcpMode;
    ReadAttempts = kDefaultReadAttempts;
    return true;
}

void ModbusMaster::FlushTransport(uint8_t unit) {
    if (transport_) {
        transport_->Flush(unit);
    }
}

void ModbusMaster::CloseTransport() {
    if (transport_ != nullptr) {
        transport_->Close();
        transport_.reset();
    }
    tcpTransport_ = nullptr;
}

ModbusResult ModbusMaster::Transact(uint8_t unit, uint8_t function, uint16_t address,
                                    uint16_t value, bool retry) {
    if (function != kModbusWriteSingleRegister) {
        return transport_ == nullptr ? kModbusNoTransport : kModbusIllegalFunction;
    }
    uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
    return Transact(unit, function, address, 1, bytes, retry);
}

ModbusResult ModbusMaster::Transact(uint8_t unit, uint8_t function, uint16_t address,
                                    uint16_t count, uint8_t* data, bool retry) {
    if (transport_ == nullptr) {
        return kModbusNoTransport;
    }
    if (interrupt_.IsSet()) {
        return kModbusInterrupted;
    }
    if (!IsSupportedModbusFunction(function) || (data == nullptr && NeedsData(function, count))) {
        return kModbusIllegalFunction;
    }
    ModbusRequest request{unit, function, address, count, 0};
    if (tcpMode_) {
        // The frame is built once, so every attempt of this exchange carries the same id; after
        // 65535 the counter wraps to 0.
        request.transactionId = ++TransactionId;
        BuildTcpRequest(request, data, request_);
    } else {
        BuildRtuRequest(request, data, request_);
    }
    std::span<uint8_t> output;
    // A read without a buffer is allowed and leaves output empty; otherwise data must have room
    // for 2 x count bytes, 6 for 3 registers.
    if (function == kModbusReadInputRegisters && data != nullptr) {
        output = std::span<uint8_t>(data, 2u * count);
    }
    // A success or a controller exception is kept even when the interrupt comes during the
    // exchange; just the unreachable codes are replaced.
    const ModbusResult result = RunAttempts(request, output, retry ? kAttemptsWithRetry : 1);
    // A failure after an interrupted wait says nothing about the controller.
    return IsModbusUnreachable(result) && interrupt_.IsSet() ? kModbusInterrupted : result;
}

ModbusResult ModbusMaster::RunAttempts(const ModbusRequest& request, std::span<uint8_t> output,
                                       int attempts) {
    const uint8_t unit = request.unit;
    for (int attempt = 0; attempt < attempts && !interrupt_.IsSet(); ++attempt) {
        if (!tcpMode_) {
            // An answer that came after its exchange gave up must never be taken for this
            // one: a read of another block of the same size would accept it.
            transport_->Flush(unit);
        }
        if (!transport_->Write(unit, request_.data(), request_.size())) {
            return tcpMode_ ? kModbusNoValidAnswer : kModbusSerialFailure;
        }
        ModbusResult result = kModbusNoValidAnswer;
        if (CollectAnswer(request, output, result) == PassOutcome::kResult) {
            return result;
        }
        // Late or broken bytes must not be taken for the next answer.
        transport_->Flush(unit);
        // The pause follows the last attempt too, so an attempt that ends without a result costs
        // these 500 ms even with retry off.
        clock_.Sleep(kAttemptPauseMs);
    }
    return kModbusNoValidAnswer;
}

ModbusMaster::PassOutcome ModbusMaster::CollectAnswer(const ModbusRequest& request,
                                                      std::span<uint8_t> output,
                                                      ModbusResult& result) {
    size_t expected =
        tcpMode_ ? ExpectedTcpAnswerLength(request) : ExpectedRtuAnswerLength(request);
    response_.clear();
    // Bytes pile up in response_ across passes and are judged even when fewer than expected have
    // come, since an exception answer is shorter than a normal one.
    for (int pass = 0; pass < ReadAttempts; ++pass) {
        if (response_.size() < expected) {
            WaitForInput(request.unit);
            if (!ReadMissing(request.unit, expected)) {
                result = TransportFailure(request.unit);
                return PassOutcome::kResult;
            }
        }
        ModbusAnswerVerdict verdict = Validate(request, output);
        if (verdict.complete) {
            // The gateway answered but its target did not, so this counts as no answer: with the
            // attempts used up the caller gets 0xFF, not 0x0B.
            if (verdict.code == kModbusGatewayTargetFailed) {
                return PassOutcome::kNextAttempt;
            }
            result = verdict.code;
            return PassOutcome::kResult;
        }
        // More bytes cannot mend this answer, so the remaining passes are skipped.
        if (!verdict.MayGrow()) {
            break;
        }
    }
    return PassOutcome::kNextAttempt;
}

// A pass reads as soon as the answer is there, and at the latest after kPassPauseMs, so a
// silent unit costs what it always did while an early answer ends the pass early.
void ModbusMaster::WaitForInput(uint8_t unit) {
    if (transport_->WaitReadable(unit, kPassPauseMs) == InputWait::kUnknown) {
        clock_.Sleep(kPassPauseMs);
    }
}

// Needs fewer than expected bytes in response_. The buffer is stretched to give the transport
// room, then cut back to what arrived: with 10 of 25 bytes held, 15 are requested, and if 7 come
// the size becomes 17. A failed read restores the 10, and min guards against a transport that
// reports more than was requested.
bool ModbusMaster::ReadMissing(uint8_t unit, size_t expected) {
    size_t have = response_.size();
    response_.resize(expected);
    size_t received = 0;
    bool ok = transport_->Read(unit, response_.data() + have, expected - have, received);
    response_.resize(have + (ok ? std::min(received, expected - have) : 0));
    return ok;
}

ModbusAnswerVerdict ModbusMaster::Validate(const ModbusRequest& request,
                                           std::span<uint8_t> output) const {
    return tcpMode_ ? ValidateTcpAnswer(response_, request, output)
                    : ValidateRtuAnswer(response_, request, output);
}

// CollectAnswer passes this code on as final, so a failed read is not retried even with retry on.
ModbusResult ModbusMaster::TransportFailure(uint8_t unit) {
    if (!tcpMode_) {
        return kModbusSerialFailure;
    }
    // The connection is in an unknown state: drop it so the next exchange starts clean.
    transport_->Flush(unit);
    return kModbusNoValidAnswer;
}

}  // namespace tavrin
