#pragma once

#include <bit>

// Controller records are byte images of the controller's memory, little-endian in the order
// the bytes travel. The station copies them whole into these structs, which is only right on
// a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "wire records assume a little-endian host");

#include <cstdint>

namespace tavrin {

// Little-endian numbers of a data block, in the order the bytes travel.
constexpr uint16_t ReadLittleEndian16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
constexpr uint32_t ReadLittleEndian32(const uint8_t* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace tavrin
