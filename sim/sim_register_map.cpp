/*
 * Turns Modbus request PDUs into reads and writes of the controller state. Handle checks the
 * function code and lengths, then HandleRead or HandleWrite finds the address in kReads or kWrites
 * and calls the handler there with the offset from the entry's base. Handlers return 0 or an
 * exception code, which becomes the answer. Writes marked needsAccess require an earlier login
 * through WriteAccess, and each such write restarts the login timer. Record writes go through the
 * journal functions, which compare old and new contents.
 */
#include "sim_register_map.h"

#include <cstring>

#include "model/controller_model.h"
#include "sim_command_effects.h"
#include "sim_modbus_frame.h"

namespace tavrin {

namespace {

// 125 registers are 250 bytes, so the data length still fits the single byte count of a read
// answer.
constexpr uint16_t kMaxReadRegisters = 125;
constexpr uint16_t kMaxWriteRegisters = 123;

using Bytes = std::vector<uint8_t>;

// A read handler fills `out` with 2 * count bytes or returns an exception code.
using Reader = uint8_t (*)(SimControllerState&, SimCommandRunner&, uint16_t offset, uint16_t count,
                           Bytes& out);
// A write handler takes 2 * count bytes and returns 0 or an exception code.
using Writer = uint8_t (*)(SimControllerState&, SimCommandRunner&, uint16_t offset, uint16_t count,
                           const uint8_t* data);

// For the address and count fields of a PDU, which are high byte first; the values inside most
// register blocks use Little16 and PutLittle instead.
uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint16_t Little16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Appends the low `width` bytes, lowest first: 0x01020304 with width 2 gives 04 03. Higher bytes
// are dropped without notice.
void PutLittle(Bytes& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Copies the in-memory image as it stands, so the layout of the record structs is also the layout
// a master receives. Adding or reordering a member changes the protocol.
void PutBytes(Bytes& out, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + length);
}

// A fixed block of `bytes` bytes: any leading part of it may be read.
uint8_t ReadFixed(const Bytes& block, uint16_t count, Bytes& out) {
    // A 4-byte block answers counts 1 and 2; count 3 asks for 6 bytes and is refused. Single
    // blocks have one index in kReads, so a read cannot start in their middle.
    if (count * 2u > block.size()) {
        return kSimExceptionIllegalAddress;
    }
    out.assign(block.begin(), block.begin() + count * 2);
    return 0;
}

uint8_t ReadSignature(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n, Bytes& out) {
    Bytes block;
    PutLittle(block, s.model8 ? kSignatureModel8 : kSignatureModel64, 4);
    return ReadFixed(block, n, out);
}

uint8_t ReadFirmwareNumber(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                           Bytes& out) {
    Bytes block;
    PutLittle(block, s.config.firmwareNumber, 4);
    return ReadFixed(block, n, out);
}

uint8_t ReadFirmwareText(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                         Bytes& out) {
    // Shorter text is padded with zeros; text of 16 bytes or more fills the block and has no
    // terminator.
    Bytes block(16, 0);
    std::memcpy(block.data(), s.config.firmwareText.data(),
                std::min<size_t>(16, s.config.firmwareText.size()));
    return ReadFixed(block, n, out);
}

// The clock travels as two registers, low word first, each high byte first.
uint8_t ReadClock(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n, Bytes& out) {
    uint32_t d = s.ControllerTime();
    // Time 0x12345678 is sent as 56 78 12 34. WriteClock reverses exactly this order, so the two
    // must change together.
    Bytes block = {static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d),
                   static_cast<uint8_t>(d >> 24), static_cast<uint8_t>(d >> 16)};
    return ReadFixed(block, n, out);
}

// Reading the status word hands over the changed-table bits: they clear once read.
uint8_t ReadStatus(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n, Bytes& out) {
    Bytes block;
    PutLittle(block, s.StatusWord(), 2);
    uint8_t result = ReadFixed(block, n, out);
    // A refused read keeps the bits, so the change is not lost: count 2 asks for 4 bytes of this
    // 2-byte block and fails. The block was filled before the clearing, so the answer still
    // carries them.
    if (result == 0) {
        s.sensorTableChanged = s.relayTableChanged = false;
    }
    return result;
}

uint8_t ReadCommandStatus(SimControllerState&, SimCommandRunner& c, uint16_t, uint16_t n,
                          Bytes& out) {
    auto status = c.StatusBytes();
    return ReadFixed(Bytes(status.begin(), status.end()), n, out);
}

uint8_t ReadScratchSensor(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                          Bytes& out) {
    Bytes block;
    // The length follows the model, so the largest readable count differs between the two.
    PutBytes(block, &s.scratchSensor, s.SensorRecordBytes());
    return ReadFixed(block, n, out);
}

uint8_t ReadScratchRelay(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                         Bytes& out) {
    Bytes block;
    PutBytes(block, &s.scratchRelay, sizeof s.scratchRelay);
    return ReadFixed(block, n, out);
}

uint8_t ReadBitmap(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n, Bytes& out) {
    return ReadFixed(Bytes(s.foundBitmap.begin(), s.foundBitmap.end()), n, out);
}

uint8_t ReadBuiltIn(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n, Bytes& out) {
    Bytes block;
    PutLittle(block, s.builtInMask, 4);
    return ReadFixed(block, n, out);
}

uint8_t ReadPointers(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n, Bytes& out) {
    Bytes block;
    // One journal takes 12 bytes (6 registers) on the 8-sensor model and 4 bytes (2 registers) on
    // the other, where positions are cut to 16 bits. PointerRegisters computes the same sizes and
    // must be kept in step.
    auto put = [&](uint32_t oldest, uint32_t next, uint32_t capacity) {
        PutLittle(block, oldest, s.model8 ? 4 : 2);
        PutLittle(block, next, s.model8 ? 4 : 2);
        if (s.model8) {
            PutLittle(block, capacity, 4);
        }
    };
    put(s.events.Oldest(), s.events.Next(), s.events.Capacity());
    put(s.thresholds.Oldest(), s.thresholds.Next(), s.thresholds.Capacity());
    // The measurement pointers come last, so the two journals before them keep their places
    // whether or not this one exists.
    if (s.hasMeJournal) {
        put(s.measurements.Oldest(), s.measurements.Next(), s.measurements.Capacity());
    }
    return ReadFixed(block, n, out);
}

// k whole records of `registers` each from index `first` of a table of `size` entries.
uint8_t CheckRecords(uint16_t first, uint16_t count, uint16_t registers, uint32_t size,
                     uint16_t& records) {
    // Partial records are refused: with 32 registers per record, 64 gives two records and 40 gives
    // an exception.
    if (count % registers != 0) {
        return kSimExceptionIllegalValue;
    }
    records = count / registers;
    // The sum is computed as int, so it cannot wrap at 16 bits. For a table of 8, first 7 with two
    // records gives 9 and is refused. Callers use `records` just when the result is 0.
    return first + records > size ? kSimExceptionIllegalAddress : 0;
}

// The address counts records, not registers: 4096 is the first sensor and 4097 the second,
// although each spans 32 or 34 registers. kReads admits kMaxSensorSlots addresses, and the check
// against sensorCount narrows that to the slots this controller has.
uint8_t ReadSensorRecords(SimControllerState& s, SimCommandRunner&, uint16_t first, uint16_t n,
                          Bytes& out) {
    uint16_t k = 0;
    if (uint8_t e = CheckRecords(first, n, s.model8 ? 34 : 32, s.sensorCount, k)) {
        return e;
    }
    for (uint16_t i = 0; i < k; ++i) {
        PutBytes(out, &s.sensors[first + i].record, s.SensorRecordBytes());
    }
    return 0;
}

uint8_t ReadRelayRecords(SimControllerState& s, SimCommandRunner&, uint16_t first, uint16_t n,
                         Bytes& out) {
    uint16_t k = 0;
    if (uint8_t e = CheckRecords(first, n, 8, kMaxRelays, k)) {
        return e;
    }
    for (uint16_t i = 0; i < k; ++i) {
        PutBytes(out, &s.relays[first + i].record, sizeof(RelayRecord));
    }
    return 0;
}

// Status bytes: two per register. The memory holds 64 sensor bytes on both models.
uint8_t ReadSensorStatus(SimControllerState& s, SimCommandRunner&, uint16_t first, uint16_t n,
                         Bytes& out) {
    // The address counts single status bytes while the count is in registers of two bytes. Offset
    // 3 with count 2 therefore returns slots 3 to 6, and with 64 slots offset 63 is refused even
    // for one register.
    if (first + 2u * n > kMaxSensorSlots) {
        return kSimExceptionIllegalAddress;
    }
    for (uint16_t i = 0; i < 2 * n; ++i) {
        out.push_back(s.sensors[first + i].status);
    }
    return 0;
}

uint8_t ReadReadings(SimControllerState& s, SimCommandRunner&, uint16_t first, uint16_t n,
                     Bytes& out) {
    uint16_t k = 0;
    if (uint8_t e = CheckRecords(first, n, 2, kMaxSensorSlots, k)) {
        return e;
    }
    for (uint16_t i = 0; i < k; ++i) {
        const SimSensorSlot& sensor = s.sensors[first + i];
        // An empty slot reads as all ones, which is a NaN when taken as a float, so a master can
        // tell it from a real reading of 0.
        uint32_t bits = sensor.record.IsEmpty() ? 0xFFFFFFFFu : SimFloatBits(sensor.reading);
        PutLittle(out, bits, 4);
    }
    return 0;
}

uint8_t ReadRelayStatus(SimControllerState& s, SimCommandRunner&, uint16_t first, uint16_t n,
                        Bytes& out) {
    if (first + 2u * n > kMaxRelays) {
        return kSimExceptionIllegalAddress;
    }
    for (uint16_t i = 0; i < 2 * n; ++i) {
        int index = first + i;
        uint8_t status = 0;
        // An empty relay slot reports 0, without even the state-known bit.
        if (index < kMaxRelays && !s.relays[index].record.IsEmpty()) {
            const SimRelaySlot& relay = s.relays[index];
            const SimCondition c = relay.condition;
            // The first matching condition wins: a relay that is not answering or is faulty
            // reports that alone, and its on state is shown just in the normal condition.
            status = c == SimCondition::kNotAnswering ? kRelayNotAnswering
                     : c != SimCondition::kNormal     ? kRelayFaulty
                     : relay.on                       ? kRelayStateKnown | kRelaySwitchedOn
                                                      : kRelayStateKnown;
        }
        out.push_back(status);
    }
    return 0;
}

// Journal places: on the 8-sensor model the offset is within the selected page.
template <typename Record>
uint8_t ReadJournal(const SimControllerState& s, const SimJournalRing<Record>& ring,
                    uint32_t pageSize, uint16_t offset, uint16_t n, Bytes& out) {
    // Record size in registers, so one request must cover whole journal records here too.
    constexpr uint16_t registers = sizeof(Record) / 2;
    uint16_t k = 0;
    if (uint8_t e = CheckRecords(offset, n, registers, s.model8 ? pageSize : ring.Capacity(), k)) {
        return e;
    }
    // journalPage is the index of the page's first record, not a page number: a page of 512 with
    // offset 3 reads ring position 515.
    uint32_t first = (s.model8 ? s.journalPage : 0) + offset;
    // WritePage stores a page start without comparing it to a journal, since the same page serves
    // all the rings; the capacity is therefore tested here, where the ring is known.
    if (first + k > ring.Capacity()) {
        return kSimExceptionIllegalAddress;
    }
    for (uint16_t i = 0; i < k; ++i) {
        PutBytes(out, &ring.At(first + i), sizeof(Record));
    }
    return 0;
}

uint8_t ReadEvents(SimControllerState& s, SimCommandRunner&, uint16_t i, uint16_t n, Bytes& out) {
    return ReadJournal(s, s.events, kSimEventPageSize, i, n, out);
}

uint8_t ReadThresholds(SimControllerState& s, SimCommandRunner&, uint16_t i, uint16_t n,
                       Bytes& out) {
    return ReadJournal(s, s.thresholds, kSimThresholdPageSize, i, n, out);
}

uint8_t ReadMeasurements(SimControllerState& s, SimCommandRunner&, uint16_t i, uint16_t n,
                         Bytes& out) {
    // Without this journal its addresses behave like unmapped ones.
    if (!s.hasMeJournal) {
        return kSimExceptionIllegalAddress;
    }
    return ReadJournal(s, s.measurements, kSimMeasurementPageSize, i, n, out);
}

struct ReadEntry {
    uint16_t address;
    uint16_t indices;  // 1 for a single block, the table size for indexed tables
    Reader read;
};

// Find takes the first match, so the address ranges must not overlap. An address can mean
// different things for reading and writing: 12802 reads the command status here but starts a
// command in kWrites.
constexpr ReadEntry kReads[] = {
    {12560, 1, ReadSignature},
    {12564, 1, ReadFirmwareNumber},
    {12566, 1, ReadFirmwareText},
    {2048, 1, ReadClock},
    {12800, 1, ReadStatus},
    {12802, 1, ReadCommandStatus},
    {12804, 1, ReadScratchSensor},
    {12806, 1, ReadScratchRelay},
    {12808, 1, ReadBitmap},
    {5376, 1, ReadBuiltIn},
    {16384, 1, ReadPointers},
    {4096, kMaxSensorSlots, ReadSensorRecords},
    {4224, kMaxRelays, ReadRelayRecords},
    {4608, kMaxSensorSlots, ReadSensorStatus},
    {4736, kMaxSensorSlots, ReadReadings},
    {5120, kMaxRelays, ReadRelayStatus},
    {16388, kSimEventPageSize, ReadEvents},
    {20484, kSimThresholdPageSize, ReadThresholds},
    {28676, kSimMeasurementPageSize, ReadMeasurements},
};

uint8_t WriteAccess(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                    const uint8_t* d) {
    // Data is a zero byte, a byte that is 1 to log in or 0 to log out, then eight password bytes.
    // The length test comes first so that the comparison below stays inside the request.
    if (n != 5 || d[0] != 0 || d[1] > 1) {
        return kSimExceptionIllegalValue;
    }
    bool match = std::memcmp(d + 2, s.password.data(), s.password.size()) == 0;
    // Each well-formed attempt sets the login state anew. A wrong password ends an existing login,
    // and the right password with 0 logs out and still returns success.
    s.loggedIn = match && d[1] == 1;
    s.accessTick = s.clock->TickCount();
    return match ? 0 : kSimExceptionIllegalValue;
}

uint8_t WriteClock(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                   const uint8_t* d) {
    if (n != 2) {
        return kSimExceptionIllegalValue;
    }
    // Inverse of ReadClock: 56 78 12 34 becomes 0x12345678.
    uint32_t value = (uint32_t{d[2]} << 24) | (uint32_t{d[3]} << 16) | (uint32_t{d[0]} << 8) | d[1];
    // Just the difference is kept, so the controller time goes on running with the shared clock.
    // Writing 1000 while the clock says 1500 stores -500.
    s.clockOffset = static_cast<int64_t>(value) - s.clock->Now();
    return 0;
}

uint8_t WriteMeasurement(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                         const uint8_t* d) {
    uint16_t value = Little16(d);
    if (n != 1 || value > 1) {
        return kSimExceptionIllegalValue;
    }
    // Starting while already running changes nothing and logs nothing, yet succeeds. Starting
    // during a stop cancels the stop and logs a new start.
    if (value == 1 && (!s.running || s.stopping)) {
        s.running = true;
        s.stopping = false;
        s.LogEvent(kJournalMeasurement, 0, 1, 0);
    } else if (value == 0 && s.running && !s.stopping) {
        // A stop is merely requested here: `running` stays true and the tick records when stopping
        // began. Repeating the request does not move that tick.
        s.stopping = true;
        s.stopTick = s.clock->TickCount();
    }
    return 0;
}

uint8_t WritePassword(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                      const uint8_t* d) {
    if (n != 4) {
        return kSimExceptionIllegalValue;
    }
    // The login state is not touched, so the current session goes on; the new password counts from
    // the next WriteAccess.
    std::memcpy(s.password.data(), d, s.password.size());
    s.LogSetting(kSimSettingPassword, 0);
    return 0;
}

uint8_t WriteMailbox(SimControllerState&, SimCommandRunner& c, uint16_t, uint16_t n,
                     const uint8_t* d) {
    if (n != 3) {
        return kSimExceptionIllegalValue;
    }
    // Three words, each low byte first, form the command. The result of Start is passed on as the
    // handler's result, so nonzero reaches the master as an exception code.
    return c.Start(Little16(d), Little16(d + 2), Little16(d + 4));
}

uint8_t WriteScratchSensor(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                           const uint8_t* d) {
    // Needs the exact record length of the model, unlike the read side, which allows a leading
    // part. The scratch record is not part of the sensor table, so nothing is journalled.
    if (n * 2u != s.SensorRecordBytes()) {
        return kSimExceptionIllegalValue;
    }
    std::memcpy(&s.scratchSensor, d, s.SensorRecordBytes());
    return 0;
}

uint8_t WriteScratchRelay(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                          const uint8_t* d) {
    if (n != 8) {
        return kSimExceptionIllegalValue;
    }
    std::memcpy(&s.scratchRelay, d, sizeof s.scratchRelay);
    return 0;
}

uint8_t WritePage(SimControllerState& s, SimCommandRunner&, uint16_t, uint16_t n,
                  const uint8_t* d) {
    if (!s.model8) {
        return kSimExceptionIllegalAddress;
    }
    // Two registers are required, so function 6, which writes one, cannot select a page.
    if (n != 2) {
        return kSimExceptionIllegalValue;
    }
    // Low word first, each low byte first: 00 02 00 00 selects record 512.
    s.journalPage = Little16(d) | (uint32_t{Little16(d + 2)} << 16);
    return 0;
}

uint8_t WriteSensorRecords(SimControllerState& s, SimCommandRunner&, uint16_t first, uint16_t n,
                           const uint8_t* d) {
    uint16_t k = 0;
    // The whole range is checked before the first slot is touched, so a refused request changes no
    // record.
    if (uint8_t e = CheckRecords(first, n, s.model8 ? 34 : 32, s.sensorCount, k)) {
        return e;
    }
    for (uint16_t i = 0; i < k; ++i) {
        SimSensorSlot& sensor = s.sensors[first + i];
        // A copy, not a reference: the next statement overwrites the slot, and the journal needs
        // the old contents.
        SensorRecord before = sensor.record;
        std::memcpy(&sensor.record, d + i * s.SensorRecordBytes(), s.SensorRecordBytes());
        // When a sensor appears or disappears, the rest of the slot returns to its defaults so
        // that the reading and status of the former occupant do not carry over. Editing an
        // occupied record keeps them.
        if (before.IsEmpty() != sensor.record.IsEmpty()) {
            SensorRecord kept = sensor.record;
            sensor = SimSensorSlot{};
            sensor.record = kept;
        }
        SimJournalSensorWrite(s, first + i, before);
    }
    return 0;
}

uint8_t WriteRelayRecords(SimControllerState& s, SimCommandRunner&, uint16_t first, uint16_t n,
                          const uint8_t* d) {
    uint16_t k = 0;
    if (uint8_t e = CheckRecords(first, n, 8, kMaxRelays, k)) {
        return e;
    }
    for (uint16_t i = 0; i < k; ++i) {
        // Copied before the overwrite for the comparison in SimJournalRelayWrite, as with sensors.
        RelayRecord before = s.relays[first + i].record;
        std::memcpy(&s.relays[first + i].record, d + i * sizeof(RelayRecord), sizeof(RelayRecord));
        SimJournalRelayWrite(s, first + i, before);
    }
    return 0;
}

struct WriteEntry {
    uint16_t address;
    uint16_t indices;
    // When true, HandleWrite refuses the write with kSimExceptionAccessDenied unless a login is
    // active.
    bool needsAccess;
    Writer write;
};

// WriteAccess must stay open, since it is the way to log in. WritePage is open as well: it just
// selects what journal reads show, and reads need no login.
constexpr WriteEntry kWrites[] = {
    {2318, 1, false, WriteAccess},
    {16386, 1, false, WritePage},
    {2048, 1, true, WriteClock},
    {12800, 1, true, WriteMeasurement},
    {12544, 1, true, WritePassword},
    {12802, 1, true, WriteMailbox},
    {12804, 1, true, WriteScratchSensor},
    {12806, 1, true, WriteScratchRelay},
    {4096, kMaxSensorSlots, true, WriteSensorRecords},
    {4224, kMaxRelays, true, WriteRelayRecords},
};

template <typename Entry, size_t N>
const Entry* Find(const Entry (&table)[N], uint16_t address) {
    for (const Entry& entry : table) {
        // Both tests are needed: the subtraction is done in int, so an address below the entry
        // gives a negative difference that would pass the second test alone.
        if (address >= entry.address && address - entry.address < entry.indices) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// With three journals this gives 18 registers on the 8-sensor model; with two on the other model
// it gives 4.
uint16_t SimRegisterMap::PointerRegisters() const {
    int journals = state_.hasMeJournal ? 3 : 2;
    return static_cast<uint16_t>(journals * (state_.model8 ? 6 : 2));
}

std::vector<uint8_t> SimRegisterMap::Handle(const std::vector<uint8_t>& pdu) {
    if (pdu.empty()) {
        return {};
    }
    uint8_t function = pdu[0];
    if (function == 4 && pdu.size() == 5) {
        return HandleRead(BigEndian16(&pdu[1]), BigEndian16(&pdu[3]));
    }
    if (function == 6 && pdu.size() == 5) {
        return HandleWrite(function, BigEndian16(&pdu[1]), 1, &pdu[3]);
    }
    if (function == 16 && pdu.size() >= 6) {
        uint16_t count = BigEndian16(&pdu[3]);
        // Count, PDU length and byte count must agree: 2 registers need 10 bytes in all and a byte
        // count of 4. The handlers rely on this, as they receive a bare pointer and `count`.
        if (count == 0 || count > kMaxWriteRegisters || pdu.size() != 6 + 2u * count ||
            pdu[5] != static_cast<uint8_t>(2 * count)) {
            return SimExceptionPdu(function, kSimExceptionIllegalValue);
        }
        return HandleWrite(function, BigEndian16(&pdu[1]), count, &pdu[6]);
    }
    // Reached when a supported function has the wrong length, which is a value error; other
    // function codes fall through to illegal function.
    if (function == 4 || function == 6 || function == 16) {
        return SimExceptionPdu(function, kSimExceptionIllegalValue);
    }
    return SimExceptionPdu(function, kSimExceptionIllegalFunction);
}

std::vector<uint8_t> SimRegisterMap::HandleRead(uint16_t address, uint16_t count) {
    if (count == 0 || count > kMaxReadRegisters) {
        return SimExceptionPdu(4, kSimExceptionIllegalValue);
    }
    const ReadEntry* entry = Find(kReads, address);
    if (entry == nullptr) {
        return SimExceptionPdu(4, kSimExceptionIllegalAddress);
    }
    // Polling comes before the handler, so the answer reflects the commands as they stand after
    // this poll.
    commands_.Poll();
    Bytes data;
    uint8_t result = entry->read(state_, commands_, address - entry->address, count, data);
    // Whatever a handler has put into `data` is discarded on an exception.
    if (result != 0) {
        return SimExceptionPdu(4, result);
    }
    Bytes answer = {4, static_cast<uint8_t>(data.size())};
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

bool SimRegisterMap::AccessValid() {
    uint32_t timeoutMs = state_.config.timing.loginTimeoutSec * 1000;
    // Expiry is noticed lazily, on the next write that needs access. With a 60 second timeout a
    // difference of 60000 is still valid and 60001 ends the login.
    if (state_.loggedIn && TicksSince(state_.accessTick, state_.clock->TickCount()) > timeoutMs) {
        state_.loggedIn = false;
    }
    return state_.loggedIn;
}

std::vector<uint8_t> SimRegisterMap::HandleWrite(uint8_t function, uint16_t address, uint16_t count,
                                                 const uint8_t* data) {
    const WriteEntry* entry = Find(kWrites, address);
    if (entry == nullptr) {
        return SimExceptionPdu(function, kSimExceptionIllegalAddress);
    }
    if (entry->needsAccess) {
        if (!AccessValid()) {
            return SimExceptionPdu(function, kSimExceptionAccessDenied);
        }
        // The timer restarts before the handler runs, so a write refused for its value still
        // extends the login. Reads do not extend it.
        state_.accessTick = state_.clock->TickCount();
    }
    uint8_t result = entry->write(state_, commands_, address - entry->address, count, data);
    if (result != 0) {
        return SimExceptionPdu(function, result);
    }
    // Function 6 echoes the address and the written value, whereas function 16 below confirms the
    // address and the number of registers.
    if (function == 6) {
        return {6, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), data[0],
                data[1]};
    }
    return {16, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
}

}  // namespace tavrin
