#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/trend_types.h"

namespace tavrin {

// The trend tables hold one row per sensor and hour: reading_blocks the hour's stored
// readings, minute_blocks its minute aggregates, each packed into one blob. A row per
// reading or per minute would cost more in keys and row headers than in data.
//
// Values are kept to the decimals the station displays for them (ReadingForm), at least:
// a block takes the finest its values need, so a value never loses a digit the operator
// could read. A block with a value too large for that falls back to the values' float bits.
// Times of readings are kept to a tenth of a second.

inline constexpr int64_t kMsPerHour = 3600000;
inline constexpr int64_t kTimeStepMs = 100;

int64_t HourOf(int64_t timeMs);      // floor division, before 1970 too
int64_t TimeStepOf(int64_t timeMs);  // the time rounded down to its step
// The row key: the sensor in the high half, the hour (offset so that hours before 1970 sort
// first) in the low one; a sensor's blocks lie together, in hour order.
int64_t BlockKey(SensorKey sensor, int64_t hour);
int64_t HourOfBlock(int64_t key);
int64_t SensorOfBlock(int64_t key);  // packed

// One sensor's stored readings of one hour, in time order, one per time step at most.
struct ReadingBlock {
    std::vector<TrendReading> readings;

    // Puts a reading (its time already a step) in time order. One of a time step already held
    // replaces it when `replace`, else is left out; true when it went in.
    bool Put(const TrendReading& reading, bool replace);
    // Whether any reading is the station's own (not from a controller's journal).
    bool HasOwn() const;
};

// One sensor's minute aggregates of one hour, in minute order.
struct MinuteBlock {
    std::vector<MinuteAggregate> minutes;

    // Adds to the minute's aggregate, or puts it in.
    void Merge(const MinuteAggregate& minute);
};

std::string EncodeReadings(const ReadingBlock& block, int64_t hour);
// False on bytes that are not a block (the block is then left empty).
bool DecodeReadings(std::string_view data, SensorKey sensor, int64_t hour, ReadingBlock& block);
// Whether the encoded block holds any of the station's own readings, without decoding it.
bool EncodedHasOwn(std::string_view data);

std::string EncodeMinutes(const MinuteBlock& block, int64_t hour);
bool DecodeMinutes(std::string_view data, SensorKey sensor, int64_t hour, MinuteBlock& block);

}  // namespace tavrin
