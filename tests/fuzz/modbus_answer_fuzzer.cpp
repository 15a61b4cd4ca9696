// Feeds arbitrary bytes to the Modbus answer checks as RTU and TCP answers to a request that
// is itself taken from the input. Besides memory safety it checks that only a whole valid
// read answer touches the caller's buffer, and that such an answer has the exact length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modbus/modbus_answer.h"

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr uint8_t kSentinel = 0xA5;

uint16_t Word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint8_t PickFunction(uint8_t selector) {
    static constexpr uint8_t kFunctions[] = {4, 6, 16};
    // Mostly the three the master sends; now and then any code at all.
    return selector < 240 ? kFunctions[selector % 3] : selector;
}

void Check(bool tcp, const std::vector<uint8_t>& answer, const tavrin::ModbusRequest& request) {
    // Exactly the size the master hands over, on the heap so that overruns are caught.
    std::vector<uint8_t> output(2u * request.count, kSentinel);
    tavrin::ModbusAnswerVerdict verdict = tcp ? tavrin::ValidateTcpAnswer(answer, request, output)
                                              : tavrin::ValidateRtuAnswer(answer, request, output);
    bool validRead = verdict.complete && verdict.code == tavrin::kModbusSuccess &&
                     request.function == tavrin::kModbusReadInputRegisters;
    if (validRead) {
        size_t expected = 2u * request.count + (tcp ? 9 : 5);
        if (answer.size() != expected) {
            std::abort();
        }
        return;
    }
    for (uint8_t byte : output) {
        if (byte != kSentinel) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    tavrin::ModbusRequest request;
    request.function = PickFunction(data[0]);
    request.unit = data[1];
    request.address = Word(data + 2);
    // Up to 511 registers: past 127 no byte count fits, and larger buffers only cost time.
    request.count = static_cast<uint16_t>(Word(data + 4) % 512);
    request.transactionId = Word(data + 6);
    std::vector<uint8_t> answer(data + kHeaderBytes, data + size);
    Check(false, answer, request);
    Check(true, answer, request);
    return 0;
}
