// Colour conversions of the real backend: toolkit colours and RGB565 pixels
// to and from 8-bit channels. Pure arithmetic, no SDL.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace sparkvale::sdl {

constexpr Long kRedMask565 = 0xF800;
constexpr Long kGreenMask565 = 0x07E0;
constexpr Long kBlueMask565 = 0x001F;

constexpr std::uint16_t Pack565(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// A toolkit colour holds red in the low byte, then green, then blue.
constexpr std::uint16_t ToolkitColourTo565(Long colour) {
  const auto c = static_cast<std::uint32_t>(colour);
  return Pack565(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Widens each channel to 8 bits by repeating its top bits, so that full
// intensity stays 255 and black stays 0. The pixel is taken as unsigned first:
// a std::uint16_t on its own would be promoted to int.
constexpr std::uint32_t Red8(std::uint16_t pixel) {
  const std::uint32_t p = pixel;
  return ((p >> 11) << 3) | (p >> 13);
}
constexpr std::uint32_t Green8(std::uint16_t pixel) {
  const std::uint32_t p = pixel;
  return (((p >> 5) & 0x3F) << 2) | ((p >> 9) & 0x03);
}
constexpr std::uint32_t Blue8(std::uint16_t pixel) {
  const std::uint32_t p = pixel;
  return ((p & 0x1F) << 3) | ((p >> 2) & 0x07);
}

// Mixes `over` onto `under` with coverage 0 (all `under`) to 255 (all `over`).
constexpr std::uint16_t Mix565(std::uint16_t under, std::uint16_t over, std::uint32_t coverage) {
  const auto mix = [coverage](std::uint32_t a, std::uint32_t b) {
    return (a * (255 - coverage) + b * coverage + 127) / 255;
  };
  return Pack565(mix(Red8(under), Red8(over)), mix(Green8(under), Green8(over)), mix(Blue8(under), Blue8(over)));
}

}  // namespace sparkvale::sdl
