/*
 * Describes one relay as 16 packed bytes, pins that layout at compile time, and treats a first
 * serial byte of 0xFF as an empty slot.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/wire_layout.h"

namespace tavrin {

inline constexpr int kMaxRelays = 247;

#pragma pack(push, 1)
struct RelayRecord {
    char serial[8];
    char name[8];

    bool IsEmpty() const { return static_cast<uint8_t>(serial[0]) == 0xFF; }
};
#pragma pack(pop)

static_assert(sizeof(RelayRecord) == 16);
static_assert(offsetof(RelayRecord, serial) == 0);
static_assert(offsetof(RelayRecord, name) == 8);

}  // namespace tavrin
