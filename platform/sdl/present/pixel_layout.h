// Where the channels of a 32-bit pixel lie, and the 16-bit frame's rows
// widened into such pixels (eight or sixteen at a time).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/types.h"

namespace sparkvale::sdl {

// Where the 8-bit channels go in a 32-bit pixel; the bits of no channel
// (alpha, or unused) are set.
struct PixelLayout {
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
  std::uint32_t otherBits = 0xFF000000u;
};

// The layout of an SDL pixel format with three 8-bit channels in 32 bits;
// false for any other format.
bool LayoutOf(Uint32 format, PixelLayout& layout);

void ConvertRow565(const std::uint16_t* from, std::uint32_t* to, Long count, const PixelLayout& layout);

}  // namespace sparkvale::sdl
