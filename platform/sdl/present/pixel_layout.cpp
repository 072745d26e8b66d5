// The 16-bit frame widened into 32-bit pixels; see pixel_layout.h.
#include "platform/sdl/present/pixel_layout.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "platform/sdl/pixel_format.h"

namespace sparkvale::sdl {

bool LayoutOf(Uint32 format, PixelLayout& layout) {
  if (SDL_ISPIXELFORMAT_FOURCC(format) || SDL_BITSPERPIXEL(format) < 24 || SDL_BYTESPERPIXEL(format) != 4) return false;
  int bits = 0;
  Uint32 red = 0, green = 0, blue = 0, alpha = 0;
  if (SDL_PixelFormatEnumToMasks(format, &bits, &red, &green, &blue, &alpha) != SDL_TRUE) return false;
  for (Uint32 mask : {red, green, blue}) {
    if (std::popcount(mask) != 8 || (mask >> std::countr_zero(mask)) != 0xFFu) return false;
  }
  layout.redShift = std::countr_zero(red);
  layout.greenShift = std::countr_zero(green);
  layout.blueShift = std::countr_zero(blue);
  layout.otherBits = ~(red | green | blue);
  return true;
}

namespace {

std::uint32_t ConvertPixel(std::uint16_t p, const PixelLayout& layout) {
  return layout.otherBits | (Red8(p) << layout.redShift) | (Green8(p) << layout.greenShift) |
         (Blue8(p) << layout.blueShift);
}

// Eight or sixteen pixels at a time in 16-bit lanes, each 32-bit pixel made
// of a low and a high half. GCC's vector types keep this portable across
// CPUs; on x86-64 the sixteen-lane form is used where the CPU has AVX2.
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));

// Adds a channel's part to the low (Half 0) or high (Half 1) 16 bits of the
// pixels. Vectors pass by reference: by value their ABI would depend on the
// CPU the code is made for.
template <typename Lanes, int Shift, int Half>
[[gnu::always_inline]] inline void AddPart(Lanes& half, const Lanes& channel) {
  if constexpr (Shift / 16 == Half) half |= channel << (Shift % 16);
}

// Pixel i of the result takes its low half from lane i of `low` and its
// high half from lane i of `high`; `first` gets the first half of the lanes.
template <typename Lanes>
[[gnu::always_inline]] inline void Interleave(const Lanes& low, const Lanes& high, Lanes& first, Lanes& second) {
  if constexpr (sizeof(Lanes) == 16) {
    first = __builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11);
    second = __builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15);
  } else {
    first = __builtin_shufflevector(low, high, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    second = __builtin_shufflevector(low, high, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  }
}

template <typename Lanes, int RedShift, int GreenShift, int BlueShift>
[[gnu::always_inline]] inline void ConvertRowAs(const std::uint16_t* from, std::uint32_t* to, Long count,
                                                const PixelLayout& layout) {
  constexpr Long kLanes = sizeof(Lanes) / 2;
  const auto otherLow = static_cast<std::uint16_t>(layout.otherBits);
  const auto otherHigh = static_cast<std::uint16_t>(layout.otherBits >> 16);
  Long i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Lanes p;
    std::memcpy(&p, from + i, sizeof p);
    // Each channel widened to 8 bits by repeating its top bits.
    Lanes red = (p >> 8) & 0xF8;
    red |= red >> 5;
    Lanes green = (p >> 3) & 0xFC;
    green |= green >> 6;
    Lanes blue = (p << 3) & 0xF8;
    blue |= blue >> 5;
    Lanes low = Lanes{} | otherLow;
    AddPart<Lanes, RedShift, 0>(low, red);
    AddPart<Lanes, GreenShift, 0>(low, green);
    AddPart<Lanes, BlueShift, 0>(low, blue);
    Lanes high = Lanes{} | otherHigh;
    AddPart<Lanes, RedShift, 1>(high, red);
    AddPart<Lanes, GreenShift, 1>(high, green);
    AddPart<Lanes, BlueShift, 1>(high, blue);
    Lanes first;
    Lanes second;
    if constexpr (std::endian::native == std::endian::little) {
      Interleave(low, high, first, second);
    } else {
      Interleave(high, low, first, second);
    }
    std::memcpy(to + i, &first, sizeof first);
    std::memcpy(to + i + kLanes / 2, &second, sizeof second);
  }
  for (; i < count; ++i) to[i] = ConvertPixel(from[i], layout);
}

template <typename Lanes>
[[gnu::always_inline]] inline void ConvertRowWith(const std::uint16_t* from, std::uint32_t* to, Long count,
                                                  const PixelLayout& layout) {
  const auto is = [&layout](int red, int green, int blue) {
    return layout.redShift == red && layout.greenShift == green && layout.blueShift == blue;
  };
  if (is(16, 8, 0)) return ConvertRowAs<Lanes, 16, 8, 0>(from, to, count, layout);    // ARGB8888, RGB888
  if (is(0, 8, 16)) return ConvertRowAs<Lanes, 0, 8, 16>(from, to, count, layout);    // ABGR8888, BGR888
  if (is(24, 16, 8)) return ConvertRowAs<Lanes, 24, 16, 8>(from, to, count, layout);  // RGBA8888
  if (is(8, 16, 24)) return ConvertRowAs<Lanes, 8, 16, 24>(from, to, count, layout);  // BGRA8888
  for (Long i = 0; i < count; ++i) to[i] = ConvertPixel(from[i], layout);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void ConvertRowWithAvx2(const std::uint16_t* from, std::uint32_t* to, Long count,
                                                const PixelLayout& layout) {
  ConvertRowWith<Lanes16>(from, to, count, layout);
}
#endif

}  // namespace

void ConvertRow565(const std::uint16_t* from, std::uint32_t* to, Long count, const PixelLayout& layout) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return ConvertRowWithAvx2(from, to, count, layout);
#endif
  ConvertRowWith<Lanes8>(from, to, count, layout);
}

}  // namespace sparkvale::sdl
