#pragma once

#include <bit>

// Controller records are byte images of the controller's memory, little-endian in the order
// the bytes travel. The station copies them whole into these structs, which is only right on
// a little-endian host.
static_assert(std::endian::native == std::endian::little, "wire records assume a little-endian host");
