/*
 * Gives the simulator tests a Modbus RTU master and a ready plant with one controller. A call such
 * as Read or Write builds a PDU, wraps it with unit and CRC, passes it through the in-process
 * connector and unpacks the answer into a Reply. Addresses and counts go high byte first as Modbus
 * demands, while the Le helpers handle values that the controller stores low byte first.
 * PlantFixture ties clock, plant and client together, so a test can move time and then ask the
 * controller.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "in_process_connector.h"
#include "platform/clock.h"
#include "sim_modbus_frame.h"
#include "sim_plant.h"
#include "sim_scenario.h"

namespace tavrin::simtest {

using Bytes = std::vector<uint8_t>;

// The outcome of one exchange: exception code (0 = none, 0xFF = no valid answer) and data.
struct Reply {
    // Starts as 0xFF, so a reply that is returned early already means that no valid answer came.
    uint8_t exception = 0xFF;
    Bytes data;  // read: the data bytes; write: the echoed address and count
};

// The CRC covers the unit and the PDU and is appended low byte first.
inline Bytes RtuFrame(uint8_t unit, const Bytes& pdu) {
    Bytes frame = {unit};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    uint16_t crc = SimCrc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

inline Bytes ReadPdu(uint16_t address, uint16_t count) {
    return {4, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
}

// The data must be whole registers, since the count is the number of bytes halved. The byte count
// has one byte, so at most 255 bytes can be announced.
inline Bytes WritePdu(uint16_t address, const Bytes& data) {
    uint16_t count = static_cast<uint16_t>(data.size() / 2);
    Bytes pdu = {16,
                 static_cast<uint8_t>(address >> 8),
                 static_cast<uint8_t>(address),
                 static_cast<uint8_t>(count >> 8),
                 static_cast<uint8_t>(count),
                 static_cast<uint8_t>(data.size())};
    pdu.insert(pdu.end(), data.begin(), data.end());
    return pdu;
}

inline Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline uint32_t GetLe32(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned first, because shifting a byte of 0x80 or more by 24
    // would reach the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
inline uint16_t GetLe16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Five registers: a login flag with its high byte first, then the password in exactly 8 bytes.
// Shorter passwords are filled with zeros and longer ones cut, so 1234 gives 00 01 31 32 33 34 00
// 00 00 00.
inline Bytes AccessData(bool login, const std::string& password) {
    Bytes data = {0, static_cast<uint8_t>(login ? 1 : 0)};
    for (size_t i = 0; i < 8; ++i) {
        data.push_back(i < password.size() ? static_cast<uint8_t>(password[i]) : 0);
    }
    return data;
}

// The three mailbox words go low byte first, unlike the address and count in front of them.
inline Bytes MailboxData(uint16_t code, uint16_t p1, uint16_t p2) {
    return {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
            static_cast<uint8_t>(p1),   static_cast<uint8_t>(p1 >> 8),
            static_cast<uint8_t>(p2),   static_cast<uint8_t>(p2 >> 8)};
}

// A master speaking raw RTU frames to the plant through the in-process connector.
class RtuClient {
public:
    explicit RtuClient(SimPlant& plant) : connector_(plant, SimFraming::kRtu) {}

    // Sends one frame and collects every byte the plant has ready.
    Bytes Exchange(const Bytes& frame) {
        connector_.Write(frame[0], frame.data(), frame.size());
        Bytes answer;
        uint8_t buffer[300];
        size_t got = 0;
        // An answer may come in several pieces, so reading goes on until the connector fails or
        // has no more bytes.
        while (connector_.Read(frame[0], buffer, sizeof buffer, got) && got > 0) {
            answer.insert(answer.end(), buffer, buffer + got);
        }
        return answer;
    }

    Reply Pdu(uint8_t unit, const Bytes& pdu) {
        Bytes answer = Exchange(RtuFrame(unit, pdu));
        Reply reply;
        // The shortest valid answer is an exception of 5 bytes: unit, function, code and CRC. The
        // size is tested first because the other conditions index into the answer.
        if (answer.size() < 5 || answer[0] != unit ||
            SimCrc16(answer.data(), answer.size() - 2) !=
                (answer[answer.size() - 2] | (answer[answer.size() - 1] << 8))) {
            return reply;
        }
        // The high bit of the function code marks an exception, and the next byte is its code.
        if (answer[1] & 0x80) {
            reply.exception = answer[2];
            return reply;
        }
        reply.exception = 0;
        // A read answer has a byte count after unit and function, which is skipped too: 01 04 02
        // 12 34 plus CRC leaves 12 34. A write answer has none, so its echo starts at byte 2.
        size_t skip = answer[1] == 4 ? 3 : 2;
        reply.data.assign(answer.begin() + skip, answer.end() - 2);
        return reply;
    }

    Reply Read(uint8_t unit, uint16_t address, uint16_t count) {
        return Pdu(unit, ReadPdu(address, count));
    }
    uint8_t Write(uint8_t unit, uint16_t address, const Bytes& data) {
        return Pdu(unit, WritePdu(address, data)).exception;
    }
    uint8_t Login(uint8_t unit, const std::string& password = "1234") {
        return Write(unit, 2318, AccessData(true, password));
    }
    uint8_t Command(uint8_t unit, uint16_t code, uint16_t p1 = 0, uint16_t p2 = 0) {
        return Write(unit, 12802, MailboxData(code, p1, p2));
    }
    // {state, value} of the command status register.
    std::pair<uint8_t, uint8_t> CommandStatus(uint8_t unit) {
        Reply r = Read(unit, 12802, 2);
        // The second register holds the value in its first byte and the state in its second. 0xEE
        // in both marks a failed read.
        return r.exception == 0 ? std::make_pair(r.data[3], r.data[2])
                                : std::make_pair(uint8_t{0xEE}, uint8_t{0xEE});
    }

    InProcessConnector& Connector() { return connector_; }

private:
    InProcessConnector connector_;
};

// The first controller of a scenario text (tests describe controllers as scenario lines).
inline SimControllerConfig ConfigFrom(const std::string& text) {
    SimScenarioResult result = SimParseScenario(text);
    // A parse error is reported but does not stop the test here, because the fatal ASSERT form
    // cannot be used in a function that returns a value. The caller then gets a default
    // controller.
    EXPECT_TRUE(result.ok) << result.error;
    return result.ok ? result.scenario.controllers.front() : SimControllerConfig{};
}

// A plant with one controller on a fake clock, and a client for it.
struct PlantFixture {
    explicit PlantFixture(const SimControllerConfig& config = {}) : plant(clock), client(plant) {
        controller = &plant.AddController(config);
    }
    explicit PlantFixture(const std::string& scenario) : PlantFixture(ConfigFrom(scenario)) {}
    // Members are built in the order of declaration, so the clock must stay before the plant that
    // uses it, and the plant before the client.
    FakeClock clock{1000, 1700000000};
    SimPlant plant;
    RtuClient client;
    SimController* controller = nullptr;
};

}  // namespace tavrin::simtest
