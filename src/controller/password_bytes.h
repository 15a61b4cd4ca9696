#pragma once

#include <array>
#include <cstddef>

namespace tavrin {

// A controller's access password as it travels: eight Windows-1251 bytes, zero-padded.
inline constexpr size_t kPasswordBytes = 8;
using PasswordBytes = std::array<char, kPasswordBytes>;

}  // namespace tavrin
