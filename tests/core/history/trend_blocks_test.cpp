/*
 * Checks the packing of one sensor's hour of readings or minutes into a byte string, and its
 * unpacking. Most cases encode a block, decode it with the same sensor and hour, and compare the
 * result with what the station would show, since values may be rounded on the way. Other cases
 * feed in broken bytes, which must be refused with an empty result. The remaining tests cover
 * replacing a reading within a block and the keys that order blocks by sensor and hour.
 */
#include "history/trend_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tavrin::test {
namespace {

constexpr SensorKey kSensor{7, 2};
constexpr int64_t kHour = 480000;  // an hour of 2024
constexpr int64_t kStart = kHour * kMsPerHour;

using State = TrendState;

// The value starts as a float and is then widened, so a decoded value can be compared for exact
// equality with the float that went in.
TrendReading R(int64_t offsetMs, std::optional<float> value, State state = State::kNormal) {
    return {kSensor, kStart + offsetMs,
            value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt, state};
}

// Prints times as offsets from the start of the hour, so a failed comparison shows the whole block
// in readable form.
std::string Text(const std::vector<TrendReading>& readings) {
    std::string text;
    for (const TrendReading& r : readings) {
        text += std::to_string(r.timeMs - kStart) + ":" +
                (r.value ? std::to_string(*r.value) : std::string("gap")) + "/" +
                std::to_string(static_cast<int>(r.state)) + " ";
    }
    return text;
}

struct ReadingsCase {
    const char* name;
    std::vector<TrendReading> in;
    std::vector<TrendReading> out;
};

TEST(TrendBlocks, ReadingsComeBackAsTheStationShowsThem) {
    const std::vector<ReadingsCase> cases = {
        {"values with no more decimals than shown come back as the same floats",
         {R(0, 0.0512f), R(5000, 20.9f), R(60000, 5.125f), R(65000, 1234.5f)},
         {R(0, 0.0512f), R(5000, 20.9f), R(60000, 5.125f), R(65000, 1234.5f)}},
        {"a value keeps the decimals shown for it, no more",
         {R(0, 12.3456f), R(100, 15.5f)},
         {R(0, 12.35f), R(100, 15.5f)}},
        {"a block keeps the most decimals any of its values shows",
         {R(0, 5.12345f), R(100, 12.3456f), R(200, 1500.7f)},
         {R(0, 5.123f), R(100, 12.346f), R(200, 1500.7f)}},
        {"negative values",
         {R(0, -12.5f), R(100, -0.0031f), R(200, 3.0f)},
         {R(0, -12.5f), R(100, -0.0031f), R(200, 3.0f)}},
        {"a value too large for decimals keeps the block's values exact",
         {R(0, 3e20f), R(100, 0.12345678f), R(200, -7.0f)},
         {R(0, 3e20f), R(100, 0.12345678f), R(200, -7.0f)}},
        {"gaps and states, held until they change",
         {R(0, 1.0f, State::kThreshold1), R(5000, std::nullopt, State::kNoLink),
          R(9000, std::nullopt, State::kNoLink), R(20000, 2.0f),
          R(kMsPerHour - kTimeStepMs, 2.0f, State::kFromJournal)},
         {R(0, 1.0f, State::kThreshold1), R(5000, std::nullopt, State::kNoLink),
          R(9000, std::nullopt, State::kNoLink), R(20000, 2.0f),
          R(kMsPerHour - kTimeStepMs, 2.0f, State::kFromJournal)}},
    };
    for (const ReadingsCase& c : cases) {
        ReadingBlock block{c.in};
        ReadingBlock back;
        ASSERT_TRUE(DecodeReadings(EncodeReadings(block, kHour), kSensor, kHour, back)) << c.name;
        EXPECT_EQ(Text(back.readings), Text(c.out)) << c.name;
        // Text prints six decimals, so it could hide a small difference; this loop compares the
        // values exactly. The smaller size keeps the index in range when the counts differ, which
        // the text comparison has already reported.
        for (size_t i = 0; i < std::min(back.readings.size(), c.out.size()); ++i) {
            EXPECT_EQ(back.readings[i].value, c.out[i].value) << c.name << " #" << i;
        }
    }
}

TEST(TrendBlocks, AReadingOfATimeStepHeldReplacesItOnlyWhenAsked) {
    ReadingBlock block;
    EXPECT_TRUE(block.Put(R(5000, 1.0f), true));
    // This reading arrives second but is earlier in time, and Put has to place it before the one
    // at 5000.
    EXPECT_TRUE(block.Put(R(0, 2.0f, State::kFromJournal), false));
    EXPECT_FALSE(block.Put(R(0, 3.0f, State::kFromJournal), false));
    // With replacement asked for, even a gap takes the place of a value held for the same time
    // step.
    EXPECT_TRUE(block.Put(R(5000, std::nullopt, State::kNoLink), true));
    EXPECT_EQ(Text(block.readings),
              Text({R(0, 2.0f, State::kFromJournal), R(5000, std::nullopt, State::kNoLink)}));
    EXPECT_TRUE(block.HasOwn());
    EXPECT_TRUE(EncodedHasOwn(EncodeReadings(block, kHour)));
    // Removing the reading at 5000 leaves only one from the journal. The reading without a link
    // did count as the station's own, so the answer changes to false.
    block.readings.pop_back();
    EXPECT_FALSE(EncodedHasOwn(EncodeReadings(block, kHour)));
}

MinuteAggregate M(int64_t index, std::vector<float> values, uint32_t gaps = 0) {
    // The index is the minute within the hour, 0 to 59, added to the hour's first minute.
    MinuteAggregate minute{kSensor, kHour * 60 + index};
    for (float v : values) {
        minute.Add(v);
    }
    minute.gaps = gaps;
    return minute;
}

TEST(TrendBlocks, MinutesComeBackWithTheirLowsHighsMeansAndGaps) {
    MinuteBlock decimals;
    decimals.minutes = {M(0, {20.9f, 20.9f}),
                        M(1, {20.8f, 21.0f, 20.9f}),
                        M(2, {20.8f, 21.0f, 20.95f}),
                        M(5, {}, 2),
                        M(6, {0.5f}, 1),
                        M(59, {-3.25f, 1500.5f})};
    // A value too large for decimals: the block keeps float bits, of negative values too.
    MinuteBlock floats;
    floats.minutes = {M(0, {-2e20f, -1.5f}), M(1, {-7.0f, 3e20f}), M(2, {-0.25f})};
    for (const MinuteBlock* block : {&decimals, &floats}) {
        MinuteBlock back;
        ASSERT_TRUE(DecodeMinutes(EncodeMinutes(*block, kHour), kSensor, kHour, back));
        ASSERT_EQ(back.minutes.size(), block->minutes.size());
        for (size_t i = 0; i < back.minutes.size(); ++i) {
            const MinuteAggregate& in = block->minutes[i];
            const MinuteAggregate& out = back.minutes[i];
            EXPECT_EQ(out.minute, in.minute) << i;
            EXPECT_EQ(out.count, in.count) << i;
            EXPECT_EQ(out.gaps, in.gaps) << i;
            EXPECT_EQ(out.low, in.low) << i;
            EXPECT_EQ(out.high, in.high) << i;
            // The mean to the decimals shown (four, for the block's smallest value), or as a
            // float.
            EXPECT_NEAR(out.Mean(), in.Mean(), std::max(0.0001, std::fabs(in.Mean()) * 1e-7)) << i;
        }
    }
}

TEST(TrendBlocks, BytesThatAreNoBlockAreRefusedWithNothingMadeUp) {
    ReadingBlock readings{{R(0, 1.5f), R(100, 2.5f), R(200, std::nullopt, State::kNoLink)}};
    const std::string goodReadings = EncodeReadings(readings, kHour);
    MinuteBlock minutes;
    minutes.minutes = {M(3, {1.0f, 2.0f}), M(4, {1.0f})};
    const std::string goodMinutes = EncodeMinutes(minutes, kHour);
    struct Case {
        const char* name;
        bool readings;
        std::string bytes;
    };
    const Case cases[] = {
        {"readings cut short", true, goodReadings.substr(0, goodReadings.size() - 1)},
        {"an unknown scale", true, std::string(1, '\x05') + goodReadings.substr(1)},
        {"a time beyond the hour", true, std::string("\x03\x80\xf1\x04\x04", 5)},
        {"a time before the previous", true, std::string("\x03\x14\x04\x15\x04", 5)},
        {"a number that never ends", true, std::string("\x03") + std::string(12, '\xff')},
        {"minutes cut short", false, goodMinutes.substr(0, goodMinutes.size() - 1)},
        {"a minute beyond the hour", false, std::string("\x00\x01\x3c\x01\x02", 5)},
        {"a high below its low", false, std::string("\x00\x23\x01\x14\x01", 5)},
        {"a minute before the previous", false, std::string("\x00\x00\x05\x00\x03", 5)},
    };
    for (const Case& c : cases) {
        if (c.readings) {
            // The target starts with a reading in it, so the check for emptiness also shows that a
            // failed decode clears old content.
            ReadingBlock back{{R(0, 9.0f)}};
            EXPECT_FALSE(DecodeReadings(c.bytes, kSensor, kHour, back)) << c.name;
            EXPECT_TRUE(back.readings.empty()) << c.name;
        } else {
            MinuteBlock back;
            back.minutes = {M(0, {9.0f})};
            EXPECT_FALSE(DecodeMinutes(c.bytes, kSensor, kHour, back)) << c.name;
            EXPECT_TRUE(back.minutes.empty()) << c.name;
        }
    }
}

TEST(TrendBlocks, KeysKeepASensorsHoursTogetherInOrder) {
    const int64_t before1970 = -5;
    // Hours before 1970 are negative and must still sort below hour 0.
    EXPECT_LT(BlockKey(kSensor, before1970), BlockKey(kSensor, 0));
    EXPECT_LT(BlockKey(kSensor, kHour), BlockKey(kSensor, kHour + 1));
    // The sensor outweighs the hour: even an hour about 114 years later sorts before an early hour
    // of the next sensor.
    EXPECT_LT(BlockKey(kSensor, kHour + 1000000), BlockKey({7, 3}, before1970));
    EXPECT_EQ(HourOfBlock(BlockKey(kSensor, before1970)), before1970);
    EXPECT_EQ(SensorOfBlock(BlockKey(kSensor, kHour)), kSensor.Packed());
    // Rounding goes down, not toward zero. Plain integer division would put -1 ms in hour 0,
    // together with the first hour after 1970.
    EXPECT_EQ(HourOf(-1), -1);
    EXPECT_EQ(TimeStepOf(-1), -kTimeStepMs);
}

}  // namespace
}  // namespace tavrin::test
