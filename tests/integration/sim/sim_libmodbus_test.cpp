// libmodbus, written by others, as the master: it must understand the simulator's framing over
// loopback TCP and over a pseudo-terminal, and the blocks must be the controller's layouts.
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/controller_model.h"
#include "model/journal_records.h"
#include "model/sensor_record.h"
#include "sim_plant.h"
#include "sim_rtu_server.h"
#include "sim_scenario.h"
#include "sim_tcp_server.h"

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the simulator from the master's side: libmodbus reads and writes registers, and the
// answers are compared with the model's structures and constants. The parameterised fixture builds
// a plant from this scenario, starts one server over it and connects a client, so the same cases
// run over TCP and RTU. ReadBytes undoes libmodbus's register order, which lets a block be copied
// straight into a record. The last two tests set up their own plant and server, to cover several
// clients with a dropped connection and the link to the pseudo-terminal.
const char* const kPlant =
    "controller address=1 model=64 firmware=0x10002 history=40\n"
    "sensor slot=0 cas=630-08-0 name=CO-1 serial=SER00001 relay1=i2\n"
    "sensor slot=1 cas=7783-06-4 name=H2S-1\n"
    "sensor slot=2 cas=7782-44-7 name=O2-1\n"
    "controller address=2 model=8 firmware=0x10002 history=40\n"
    "sensor slot=0 cas=74-82-8 name=CH4-1 lower-limit=0.5\n";

// Closes before freeing, because modbus_free releases the context without closing its connection.
// unique_ptr skips the deleter for a null context.
struct ModbusDeleter {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using ModbusPtr = std::unique_ptr<modbus_t, ModbusDeleter>;

// Registers as libmodbus gives them (high byte first) back to the bytes on the wire.
bool ReadBytes(modbus_t* ctx, int unit, int address, int count, Bytes& out) {
    // Each register carries two bytes, so success yields 2 * count bytes. libmodbus refuses more
    // than 125 registers in one read; the largest block here is 96.
    std::vector<uint16_t> regs(count);
    modbus_set_slave(ctx, unit);
    // On failure `out` keeps its old content and errno holds the libmodbus code, which callers
    // compare with the expected exception.
    if (modbus_read_input_registers(ctx, address, count, regs.data()) != count) {
        return false;
    }
    out.clear();
    // A register 0x0200 becomes bytes 02 00, the order in which the simulator sent them.
    for (uint16_t r : regs) {
        out.push_back(static_cast<uint8_t>(r >> 8));
        out.push_back(static_cast<uint8_t>(r));
    }
    return true;
}

// Needs four bytes from `at` on, and a little-endian host: 02 00 01 00 gives 0x10002. memcpy
// avoids an unaligned read.
uint32_t Le32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The parameter picks the transport: true for TCP, false for RTU. Both servers exist in each case,
// but only the picked one is started.
class SimLibmodbus : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        SimScenarioResult scenario = SimParseScenario(kPlant);
        ASSERT_TRUE(scenario.ok) << scenario.error;
        SimBuildPlant(plant_, scenario.scenario);
        std::string error;
        if (GetParam()) {
            // Port 0 lets the system choose a free port, so parallel runs do not collide; the
            // client must then ask Port() for the real one.
            ASSERT_TRUE(tcp_.Start("127.0.0.1", 0, error)) << error;
            ASSERT_NE(tcp_.Port(), 0);
            ctx_.reset(modbus_new_tcp("127.0.0.1", tcp_.Port()));
        } else {
            ASSERT_TRUE(rtu_.Start(error)) << error;
            ctx_.reset(modbus_new_rtu(rtu_.SlavePath().c_str(), 115200, 'N', 8, 1));
        }
        ASSERT_NE(ctx_, nullptr);
        modbus_set_response_timeout(ctx_.get(), 2, 0);
        ASSERT_EQ(modbus_connect(ctx_.get()), 0) << modbus_strerror(errno);
        // Drops bytes received but not yet read, so the first answer starts at a frame boundary.
        modbus_flush(ctx_.get());
    }
    void TearDown() override {
        // The client closes first, while its server still runs. Stop is then called on both
        // servers, including the one that was not started.
        ctx_.reset();
        tcp_.Stop();
        rtu_.Stop();
    }

    // Declaration order matters: the plant is built on the clock and the servers on the plant, and
    // destruction runs the other way, with the client first.
    FakeClock clock_;
    SimPlant plant_{clock_};
    SimTcpServer tcp_{plant_};
    SimRtuServer rtu_{plant_};
    ModbusPtr ctx_;
};

TEST_P(SimLibmodbus, SignatureAndFirmware) {
    Bytes b;
    ASSERT_TRUE(ReadBytes(ctx_.get(), 1, 0x3110, 2, b)) << modbus_strerror(errno);
    EXPECT_EQ(Le32(b, 0), kSignatureModel64);
    ASSERT_TRUE(ReadBytes(ctx_.get(), 2, 0x3110, 2, b)) << modbus_strerror(errno);
    EXPECT_EQ(Le32(b, 0), kSignatureModel8);
    // 12564 lies four registers after the signature, since 0x3110 is 12560. The expected value is
    // the scenario's firmware field.
    ASSERT_TRUE(ReadBytes(ctx_.get(), 1, 12564, 2, b));
    EXPECT_EQ(Le32(b, 0), 0x10002u);
    ASSERT_TRUE(ReadBytes(ctx_.get(), 1, 12566, 8, b));
    EXPECT_EQ(b.size(), 16u);
}

TEST_P(SimLibmodbus, SensorRecordBlocksHaveTheRecordLayout) {
    Bytes b;
    // Three sensors of 32 registers make 96 registers, or 192 bytes: 64 for each record.
    ASSERT_TRUE(ReadBytes(ctx_.get(), 1, 4096, 3 * 32, b)) << modbus_strerror(errno);
    ASSERT_EQ(b.size(), 3 * kSensorRecordSize64);
    SensorRecord first{};
    std::memcpy(&first, b.data(), kSensorRecordSize64);
    EXPECT_EQ(std::string(first.serial, 8), "SER00001");
    EXPECT_EQ(std::string(first.cas, 8), "630-08-0");
    EXPECT_EQ(std::string(first.name, 4), "CO-1");
    // The scenario sets no threshold for CO, so 20 comes from the simulator's defaults, as does
    // the lower-threshold flag of O2 below.
    EXPECT_EQ(first.threshold1, 20.0f);
    EXPECT_EQ(first.Threshold1Relay(), 257u);
    SensorRecord third{};
    std::memcpy(&third, b.data() + 2 * kSensorRecordSize64, kSensorRecordSize64);
    EXPECT_EQ(third.flags & kSensorThreshold1Lower, kSensorThreshold1Lower);

    // The 8-sensor model uses a longer record, 34 registers or 68 bytes, and the scenario's
    // lower-limit=0.5 comes back in its extension field.
    ASSERT_TRUE(ReadBytes(ctx_.get(), 2, 4096, 34, b));
    SensorRecord compact{};
    std::memcpy(&compact, b.data(), kSensorRecordSize68);
    EXPECT_EQ(compact.extension, 0.5f);
}

TEST_P(SimLibmodbus, JournalPointersAndRecords) {
    Bytes b;
    ASSERT_TRUE(ReadBytes(ctx_.get(), 1, 16384, 6, b)) << modbus_strerror(errno);
    // The second register holds the next write position, low byte first on the wire.
    uint16_t next = static_cast<uint16_t>(b[2] | (b[3] << 8));
    const auto& events = plant_.Find(1)->State().events;
    EXPECT_EQ(next, events.Next());
    // Journal addresses count records, not registers: each step of one is a whole record, though
    // eight registers are read. The newest record sits just before `next`, which must be at least
    // 1 here.
    ASSERT_TRUE(ReadBytes(ctx_.get(), 1, 16388 + next - 1, 8, b));
    ControllerJournalRecord newest{};
    std::memcpy(&newest, b.data(), sizeof newest);
    EXPECT_EQ(newest.classBits, kJournalMeasurement);
    // Nothing in the test advances the fake clock, so the record's time still equals the present.
    EXPECT_EQ(newest.time, static_cast<uint32_t>(clock_.Now()));

    ASSERT_TRUE(ReadBytes(ctx_.get(), 2, 16384, 18, b));
    EXPECT_EQ(Le32(b, 8), 8192u);  // event capacity of the 8-sensor model
    ASSERT_TRUE(ReadBytes(ctx_.get(), 1, 28676, 32, b));
    ControllerMeJournalRecord me{};
    std::memcpy(&me, b.data(), sizeof me);
    EXPECT_EQ(me.firstSlot, 0u);
}

TEST_P(SimLibmodbus, ExceptionsAndWritesTravel) {
    Bytes b;
    EXPECT_FALSE(ReadBytes(ctx_.get(), 1, 100, 2, b));
    EXPECT_EQ(errno, EMBXILADD);
    uint16_t login[5] = {0x0001, 0x3132, 0x3334, 0, 0};  // 00 01 "1234"
    // The write does not go through ReadBytes, so the unit is set here.
    modbus_set_slave(ctx_.get(), 1);
    EXPECT_EQ(modbus_write_registers(ctx_.get(), 2318, 5, login), 5) << modbus_strerror(errno);
    // 0x3939 is the text "99"; the refused password must come back as the illegal data value
    // exception.
    uint16_t wrong[5] = {0x0001, 0x3939, 0, 0, 0};
    EXPECT_EQ(modbus_write_registers(ctx_.get(), 2318, 5, wrong), -1);
    EXPECT_EQ(errno, EMBXILVAL);
}

INSTANTIATE_TEST_SUITE_P(Transports, SimLibmodbus, testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Tcp" : "Rtu"); });

TEST(SimTcpServer, ServesSeveralClientsAndSurvivesADrop) {
    FakeClock clock;
    SimPlant plant(clock);
    SimBuildPlant(plant, SimParseScenario(kPlant).scenario);
    SimTcpServer server(plant);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;
    ModbusPtr a(modbus_new_tcp("127.0.0.1", server.Port()));
    ModbusPtr b(modbus_new_tcp("127.0.0.1", server.Port()));
    ASSERT_EQ(modbus_connect(a.get()), 0);
    ASSERT_EQ(modbus_connect(b.get()), 0);
    Bytes bytes;
    EXPECT_TRUE(ReadBytes(a.get(), 1, 12560, 2, bytes));
    EXPECT_TRUE(ReadBytes(b.get(), 2, 12560, 2, bytes));
    EXPECT_EQ(Le32(bytes, 0), kSignatureModel8);

    {
        // The server answers from the same plant, so the fault is set under its lock. The block
        // ends before the next request, which releases the lock.
        auto lock = plant.Lock();
        plant.Find(1)->Faults().dropConnections = 1;
    }
    // Client a must ask first: the single drop belongs to controller 1, and b addresses the same
    // controller next.
    EXPECT_FALSE(ReadBytes(a.get(), 1, 12560, 2, bytes));
    EXPECT_TRUE(ReadBytes(b.get(), 1, 12560, 2, bytes));  // the other client is not affected
    // The context is reused, but its dead socket must be closed before connecting again.
    modbus_close(a.get());
    ASSERT_EQ(modbus_connect(a.get()), 0);
    EXPECT_TRUE(ReadBytes(a.get(), 1, 12560, 2, bytes));
    // Two first connections and the one reconnect of a.
    EXPECT_EQ(server.AcceptedCount(), 3u);

    // A unit nobody answers for: gateway exception.
    EXPECT_FALSE(ReadBytes(a.get(), 9, 12560, 2, bytes));
    EXPECT_EQ(errno, EMBXGTAR);
    a.reset();
    b.reset();
    server.Stop();
}

TEST(SimRtuServer, LinkPointsAtTheLineAndGoesAwayOnStop) {
    FakeClock clock;
    SimPlant plant(clock);
    SimBuildPlant(plant, SimParseScenario(kPlant).scenario);
    SimRtuServer server(plant);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    std::string link = testing::TempDir() + "simCOM5";
    ASSERT_TRUE(server.MakeLink(link, error)) << error;
    char target[256] = {};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), server.SlavePath());

    ModbusPtr ctx(modbus_new_rtu(link.c_str(), 9600, 'N', 8, 1));
    ASSERT_EQ(modbus_connect(ctx.get()), 0);
    Bytes bytes;
    EXPECT_TRUE(ReadBytes(ctx.get(), 2, 12560, 2, bytes)) << modbus_strerror(errno);
    ctx.reset();
    server.Stop();
    // access follows links, so this asks that the path no longer leads anywhere.
    EXPECT_NE(access(link.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tavrin
