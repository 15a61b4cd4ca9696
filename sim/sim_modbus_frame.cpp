/*
 * Cuts Modbus requests out of the start of a byte buffer and wraps answers for sending, over RTU
 * or TCP. Both parsers reduce a request to a unit and a PDU, so what handles it need not know the
 * transport. They keep no state: on an incomplete result the same bytes must be passed again with
 * more behind them, and on a complete one frameLength tells how many to drop. The output frame is
 * written only when a request is complete.
 */
#include "sim_modbus_frame.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr size_t kMaxRtuFrame = 256;
constexpr size_t kMbapHeader = 7;

uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Frame length implied by the first bytes of an RTU request, 0 when not yet known or unknown.
size_t RtuRequestLength(const uint8_t* data, size_t length, bool& unknownFunction) {
    unknownFunction = false;
    if (length < 2) {
        return 0;
    }
    switch (data[1]) {
        case 3:
        case 4:
        case 6:
            // Unit, function, two 16-bit fields and the CRC.
            return 8;
        case 16:
            // The register count ends at byte 6, so the length is unknown before that. The 9 fixed
            // bytes are unit, function, address, count, byte count and CRC: 2 registers make 13
            // bytes, and 123 make 255, the most that fits in 256.
            return length < 6 ? 0 : 9 + 2 * static_cast<size_t>(BigEndian16(data + 4));
        default:
            unknownFunction = true;
            return 0;
    }
}

}  // namespace

// The ASCII digits 123456789 give 0x4B37, a handy check after any change here.
uint16_t SimCrc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
        }
    }
    return crc;
}

SimFrameStatus SimParseRtuRequest(const uint8_t* data, size_t length, SimRequestFrame& out) {
    bool unknownFunction = false;
    size_t frameLength = RtuRequestLength(data, length, unknownFunction);
    if (unknownFunction) {
        // Nothing tells where such a frame ends, so a partial one fails the CRC and comes back
        // invalid, not incomplete. Four bytes is the least: unit, function and CRC.
        frameLength = length;  // only a whole buffer can be judged
        if (length < 4) {
            return SimFrameStatus::kIncomplete;
        }
    }
    if (frameLength == 0 || length < frameLength) {
        return SimFrameStatus::kIncomplete;
    }
    if (frameLength > kMaxRtuFrame) {
        return SimFrameStatus::kInvalid;
    }
    uint16_t crc = SimCrc16(data, frameLength - 2);
    if (data[frameLength - 2] != (crc & 0xFF) || data[frameLength - 1] != (crc >> 8)) {
        return SimFrameStatus::kInvalid;
    }
    out.unit = data[0];
    out.transactionId = 0;
    out.pdu.assign(data + 1, data + frameLength - 2);
    out.frameLength = frameLength;
    return SimFrameStatus::kComplete;
}

SimFrameStatus SimParseTcpRequest(const uint8_t* data, size_t length, SimRequestFrame& out) {
    if (length < kMbapHeader) {
        return SimFrameStatus::kIncomplete;
    }
    uint16_t protocol = BigEndian16(data + 2);
    uint16_t rest = BigEndian16(data + 4);
    // The length field counts the unit byte plus the PDU, so 2 is a bare function code and 254
    // allows a PDU of 253 bytes.
    if (protocol != 0 || rest < 2 || rest > 254) {
        return SimFrameStatus::kInvalid;
    }
    // Six bytes precede what the length field counts; a value of 6 means a 12-byte frame.
    size_t frameLength = 6 + static_cast<size_t>(rest);
    if (length < frameLength) {
        return SimFrameStatus::kIncomplete;
    }
    out.transactionId = BigEndian16(data);
    out.unit = data[6];
    out.pdu.assign(data + kMbapHeader, data + frameLength);
    out.frameLength = frameLength;
    return SimFrameStatus::kComplete;
}

std::vector<uint8_t> SimBuildRtuAnswer(uint8_t unit, const std::vector<uint8_t>& pdu,
                                       bool corruptCrc) {
    std::vector<uint8_t> frame;
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    uint16_t crc = SimCrc16(frame.data(), frame.size());
    if (corruptCrc) {
        // Alters both CRC bytes, so the result can never match by chance.
        crc ^= 0x5A5A;
    }
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

std::vector<uint8_t> SimBuildTcpAnswer(uint16_t transactionId, uint8_t unit,
                                       const std::vector<uint8_t>& pdu) {
    // The unit byte is counted too: a 5-byte PDU gives 6.
    size_t rest = pdu.size() + 1;
    std::vector<uint8_t> frame = {static_cast<uint8_t>(transactionId >> 8),
                                  static_cast<uint8_t>(transactionId & 0xFF),
                                  0,
                                  0,
                                  static_cast<uint8_t>(rest >> 8),
                                  static_cast<uint8_t>(rest & 0xFF),
                                  unit};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

std::vector<uint8_t> SimExceptionPdu(uint8_t function, uint8_t code) {
    // The top bit marks an exception: function 3 becomes 0x83.
    return {static_cast<uint8_t>(function | 0x80), code};
}

std::vector<std::vector<uint8_t>> SimSplitBytes(const std::vector<uint8_t>& bytes, int pieces) {
    std::vector<std::vector<uint8_t>> parts;
    // No more parts than bytes, but at least one, so empty input gives a single empty part.
    size_t count = std::clamp<size_t>(pieces < 1 ? 1 : static_cast<size_t>(pieces), 1,
                                      std::max<size_t>(bytes.size(), 1));
    size_t begin = 0;
    for (size_t i = 0; i < count; ++i) {
        // Computing each end from the total spreads the remainder: 10 bytes in 3 parts end at 3, 6
        // and 10.
        size_t end = bytes.size() * (i + 1) / count;
        parts.emplace_back(bytes.begin() + begin, bytes.begin() + end);
        begin = end;
    }
    return parts;
}

}  // namespace tavrin
