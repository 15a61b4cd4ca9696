#include "history/trend_blocks.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "model/text_forms.h"

namespace tavrin {
namespace {

constexpr int64_t kStepsPerHour = kMsPerHour / kTimeStepMs;
constexpr int64_t kHourOffset = int64_t{1} << 31;

// A block's scale: how many decimals its values keep (0..4), or their float bits.
constexpr uint8_t kFloatBits = 7;
constexpr uint8_t kScaleMask = 0x07;
constexpr uint8_t kHoldsOwn = 0x10;  // reading blocks: some reading is the station's own
constexpr double kPowers[] = {1, 10, 100, 1000, 10000};
// Beyond this a scaled value would no longer be an exact integer in a double.
constexpr double kLargestScaled = 1e15;

// Reading entries: the time steps since the previous reading less those between the two
// before (zigzag: a sensor stored at a steady pace costs one byte for its time), then one of
// (zigzag value delta << 2 | state changed << 1 | no value), then the state if it changed.
constexpr uint64_t kNoValue = 1;
constexpr uint64_t kStateChanged = 2;

// Minute entries start with a byte of these; what they leave out follows in this order:
// the minute (when not the one after the previous entry), the count (when not the previous
// entry's), the gaps, then low, high and mean, each as a zigzag delta from the previous
// entry's: a noisy but steady sensor's lows, highs and means each stay near their own level.
constexpr uint8_t kHasValues = 0x01;
constexpr uint8_t kHighDiffers = 0x02;
constexpr uint8_t kMeanDiffers = 0x04;
constexpr uint8_t kHasGaps = 0x08;
constexpr uint8_t kSameCount = 0x10;
constexpr uint8_t kNextMinute = 0x20;

// A double narrowed to a float, through memory: GCC 12 at -O2 vectorises two such
// conversions side by side into one division and drops the narrowing, handing back the
// double (20.9 instead of the float 20.9f the reading was).
double ThroughFloat(double value) {
    volatile float narrow = static_cast<float>(value);
    return narrow;
}

int64_t FloorDiv(int64_t value, int64_t divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

uint64_t Zigzag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
int64_t Unzigzag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Reads a block's bytes; any read past the end or an overlong number marks it failed.
class Cursor {
public:
    explicit Cursor(std::string_view data) : data_(data) {}

    bool AtEnd() const { return at_ >= data_.size(); }
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    uint8_t Byte() {
        if (AtEnd()) {
            failed_ = true;
            return 0;
        }
        return static_cast<uint8_t>(data_[at_++]);
    }
    uint64_t Varint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t byte = Byte();
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        failed_ = true;
        return 0;
    }

private:
    std::string_view data_;
    size_t at_ = 0;
    bool failed_ = false;
};

// Values as integers at the block's scale.
class Scale {
public:
    explicit Scale(uint8_t code) : code_(code) {}

    // The scale that keeps every value's displayed decimals.
    template <typename Each>
    static Scale For(Each&& forEachValue) {
        int decimals = 0;
        double largest = 0;
        bool finite = true;
        forEachValue([&](double value) {
            finite = finite && std::isfinite(value);
            decimals = std::max(decimals, ReadingDecimals(static_cast<float>(value)));
            largest = std::max(largest, std::fabs(value));
        });
        if (!finite || largest * kPowers[decimals] >= kLargestScaled) {
            return Scale(kFloatBits);
        }
        return Scale(static_cast<uint8_t>(decimals));
    }

    uint8_t Code() const { return code_; }
    bool Valid() const { return code_ == kFloatBits || code_ < std::size(kPowers); }

    int64_t ToInt(double value) const {
        if (code_ == kFloatBits) {
            // Ordered as the values are (a negative float's bits grow with its magnitude), so
            // that a high is never below its low.
            const auto bits = std::bit_cast<int32_t>(static_cast<float>(value));
            return bits >= 0 ? bits : -int64_t{bits & 0x7FFFFFFF};
        }
        return std::llround(value * kPowers[code_]);
    }
    // Through float: the readings were floats, and a value kept to its displayed decimals
    // comes back as the float it was when it had no more.
    double FromInt(int64_t value) const {
        if (code_ == kFloatBits) {
            const auto bits = static_cast<uint32_t>(value >= 0 ? value : -value);
            return std::bit_cast<float>(value >= 0 ? bits : bits | 0x80000000u);
        }
        return ThroughFloat(static_cast<double>(value) / kPowers[code_]);
    }

private:
    uint8_t code_;
};

}  // namespace

int64_t HourOf(int64_t timeMs) {
    return FloorDiv(timeMs, kMsPerHour);
}

int64_t TimeStepOf(int64_t timeMs) {
    return FloorDiv(timeMs, kTimeStepMs) * kTimeStepMs;
}

int64_t BlockKey(SensorKey sensor, int64_t hour) {
    const int64_t offset = std::clamp<int64_t>(hour + kHourOffset, 0, 0xFFFFFFFF);
    return (sensor.Packed() << 32) | offset;
}

int64_t HourOfBlock(int64_t key) {
    return (key & 0xFFFFFFFF) - kHourOffset;
}

int64_t SensorOfBlock(int64_t key) {
    return key >> 32;
}

bool ReadingBlock::Put(const TrendReading& reading, bool replace) {
    auto at = std::lower_bound(
        readings.begin(), readings.end(), reading.timeMs,
        [](const TrendReading& held, int64_t timeMs) { return held.timeMs < timeMs; });
    if (at != readings.end() && at->timeMs == reading.timeMs) {
        if (replace) {
            *at = reading;
        }
        return replace;
    }
    readings.insert(at, reading);
    return true;
}

bool ReadingBlock::HasOwn() const {
    return std::any_of(readings.begin(), readings.end(), [](const TrendReading& reading) {
        return reading.state != TrendState::kFromJournal;
    });
}

void MinuteBlock::Merge(const MinuteAggregate& minute) {
    auto at = std::lower_bound(
        minutes.begin(), minutes.end(), minute.minute,
        [](const MinuteAggregate& held, int64_t number) { return held.minute < number; });
    if (at != minutes.end() && at->minute == minute.minute) {
        at->Merge(minute);
    } else {
        minutes.insert(at, minute);
    }
}

std::string EncodeReadings(const ReadingBlock& block, int64_t hour) {
    const Scale scale = Scale::For([&](auto&& take) {
        for (const TrendReading& reading : block.readings) {
            if (reading.value) {
                take(*reading.value);
            }
        }
    });
    std::string out;
    out.reserve(block.readings.size() * 4 + 1);
    out.push_back(static_cast<char>(scale.Code() | (block.HasOwn() ? kHoldsOwn : 0)));
    const int64_t start = hour * kMsPerHour;
    int64_t lastStep = 0;
    int64_t lastDelta = 0;
    int64_t lastValue = 0;
    auto lastState = TrendState::kNormal;
    for (const TrendReading& reading : block.readings) {
        const int64_t step = (reading.timeMs - start) / kTimeStepMs;
        PutVarint(out, Zigzag(step - lastStep - lastDelta));
        lastDelta = step - lastStep;
        lastStep = step;
        const bool stateChanged = reading.state != lastState;
        uint64_t word = stateChanged ? kStateChanged : 0;
        if (reading.value) {
            const int64_t value = scale.ToInt(*reading.value);
            word |= Zigzag(value - lastValue) << 2;
            lastValue = value;
        } else {
            word |= kNoValue;
        }
        PutVarint(out, word);
        if (stateChanged) {
            out.push_back(static_cast<char>(reading.state));
            lastState = reading.state;
        }
    }
    return out;
}

bool EncodedHasOwn(std::string_view data) {
    return !data.empty() && (static_cast<uint8_t>(data[0]) & kHoldsOwn) != 0;
}

bool DecodeReadings(std::string_view data, SensorKey sensor, int64_t hour, ReadingBlock& block) {
    block.readings.clear();
    Cursor in(data);
    const Scale scale(in.Byte() & kScaleMask);
    const int64_t start = hour * kMsPerHour;
    int64_t step = 0;
    int64_t lastDelta = 0;
    int64_t value = 0;
    auto state = TrendState::kNormal;
    while (!in.AtEnd() && !in.Failed() && scale.Valid()) {
        const int64_t delta = lastDelta + Unzigzag(in.Varint());
        const uint64_t word = in.Varint();
        if (delta < 0 || delta >= kStepsPerHour - step) {
            in.Fail();
            break;
        }
        lastDelta = delta;
        step += delta;
        if ((word & kStateChanged) != 0) {
            state = static_cast<TrendState>(in.Byte());
        }
        TrendReading reading{sensor, start + step * kTimeStepMs, std::nullopt, state};
        if ((word & kNoValue) == 0) {
            value += Unzigzag(word >> 2);
            reading.value = scale.FromInt(value);
        }
        block.readings.push_back(reading);
    }
    if (!in.AtEnd() || in.Failed() || !scale.Valid()) {
        block.readings.clear();
        return false;
    }
    return true;
}

std::string EncodeMinutes(const MinuteBlock& block, int64_t hour) {
    const Scale scale = Scale::For([&](auto&& take) {
        for (const MinuteAggregate& minute : block.minutes) {
            if (minute.count > 0) {
                take(minute.low);
                take(minute.high);
                take(minute.Mean());
            }
        }
    });
    std::string out;
    out.reserve(block.minutes.size() * 6 + 1);
    out.push_back(static_cast<char>(scale.Code()));
    int64_t lastIndex = -1;
    uint32_t lastCount = 0;
    int64_t lastLow = 0;
    int64_t lastHigh = 0;
    int64_t lastMean = 0;
    for (const MinuteAggregate& minute : block.minutes) {
        const int64_t index = minute.minute - hour * 60;
        const int64_t low = scale.ToInt(minute.low);
        const int64_t high = scale.ToInt(minute.high);
        // Within low and high, which a sum's rounding could leave by a unit.
        const int64_t mean = std::clamp(scale.ToInt(minute.Mean()), low, high);
        const bool values = minute.count > 0;
        uint8_t flags = 0;
        flags |= values ? kHasValues : 0;
        flags |= values && high != low ? kHighDiffers : 0;
        flags |= values && mean != low ? kMeanDiffers : 0;
        flags |= minute.gaps > 0 ? kHasGaps : 0;
        flags |= values && minute.count == lastCount ? kSameCount : 0;
        flags |= index == lastIndex + 1 ? kNextMinute : 0;
        out.push_back(static_cast<char>(flags));
        if ((flags & kNextMinute) == 0) {
            out.push_back(static_cast<char>(index));
        }
        lastIndex = index;
        if (values && (flags & kSameCount) == 0) {
            PutVarint(out, minute.count);
        }
        if (minute.gaps > 0) {
            PutVarint(out, minute.gaps);
        }
        if (!values) {
            continue;
        }
        lastCount = minute.count;
        PutVarint(out, Zigzag(low - lastLow));
        if ((flags & kHighDiffers) != 0) {
            PutVarint(out, Zigzag(high - lastHigh));
        }
        if ((flags & kMeanDiffers) != 0) {
            PutVarint(out, Zigzag(mean - lastMean));
        }
        lastLow = low;
        lastHigh = high;
        lastMean = mean;
    }
    return out;
}

bool DecodeMinutes(std::string_view data, SensorKey sensor, int64_t hour, MinuteBlock& block) {
    block.minutes.clear();
    Cursor in(data);
    const Scale scale(in.Byte());
    int64_t index = -1;
    uint32_t count = 0;
    int64_t low = 0;
    int64_t high = 0;
    int64_t mean = 0;
    while (!in.AtEnd() && !in.Failed() && scale.Valid()) {
        const uint8_t flags = in.Byte();
        const int64_t next = (flags & kNextMinute) != 0 ? index + 1 : in.Byte();
        if (next <= index || next >= 60) {
            in.Fail();
            break;
        }
        index = next;
        MinuteAggregate minute{sensor, hour * 60 + index};
        if ((flags & kHasValues) != 0 && (flags & kSameCount) == 0) {
            count = static_cast<uint32_t>(in.Varint());
        }
        if ((flags & kHasGaps) != 0) {
            minute.gaps = static_cast<uint32_t>(in.Varint());
        }
        if ((flags & kHasValues) != 0) {
            low += Unzigzag(in.Varint());
            high = (flags & kHighDiffers) != 0 ? high + Unzigzag(in.Varint()) : low;
            mean = (flags & kMeanDiffers) != 0 ? mean + Unzigzag(in.Varint()) : low;
            if (high < low || mean < low || mean > high) {
                in.Fail();
                break;
            }
            minute.count = count;
            minute.low = scale.FromInt(low);
            minute.high = scale.FromInt(high);
            minute.sum = scale.FromInt(mean) * count;
        }
        block.minutes.push_back(minute);
    }
    if (!in.AtEnd() || in.Failed() || !scale.Valid()) {
        block.minutes.clear();
        return false;
    }
    return true;
}

}  // namespace tavrin
