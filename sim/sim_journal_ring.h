#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrin {

// One journal of a simulated controller: `capacity` record places; records present run from
// oldest up to but excluding next, wrapping. oldest == next means empty, so a full ring holds
// capacity - 1 records and each new record pushes the oldest out.
template <typename Record>
class SimJournalRing {
public:
    explicit SimJournalRing(uint32_t capacity = 1) : places_(capacity < 2 ? 2 : capacity) {
        std::memset(places_.data(), 0xFF, places_.size() * sizeof(Record));
    }

    uint32_t Capacity() const { return static_cast<uint32_t>(places_.size()); }
    uint32_t Oldest() const { return oldest_; }
    uint32_t Next() const { return next_; }
    uint32_t Count() const { return (next_ + Capacity() - oldest_) % Capacity(); }

    void Append(const Record& record) {
        places_[next_] = record;
        next_ = (next_ + 1) % Capacity();
        if (next_ == oldest_) {
            oldest_ = (oldest_ + 1) % Capacity();
        }
    }

    // Clearing forgets the records; the places keep their bytes, as controller memory does.
    void Clear() { oldest_ = next_; }

    // The bytes at a place, present or not; place must be below Capacity().
    const Record& At(uint32_t place) const { return places_[place]; }

    // The newest record (only meaningful when Count() > 0).
    const Record& Newest() const { return places_[(next_ + Capacity() - 1) % Capacity()]; }

private:
    std::vector<Record> places_;
    uint32_t oldest_ = 0;
    uint32_t next_ = 0;
};

}  // namespace tavrin
