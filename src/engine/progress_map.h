#pragma once

#include <cstdint>
#include <map>

#include "platform/critical_section.h"

namespace tavrin {

// Controllers and a percentage each (connecting, journal reading), with its own lock.
class ProgressMap {
public:
    // Inserts or overwrites; true when the address was absent or held another value.
    bool Set(uint8_t address, int percent);
    // True when the address was present.
    bool Remove(uint8_t address);
    void Clear();
    // The least percentage; -1 when the map is empty or the least is above 100.
    int Minimum() const;

private:
    mutable TCriticalSection lock_;
    std::map<uint8_t, int> percents_;
};

}  // namespace tavrin
