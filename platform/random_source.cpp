#include "platform/random_source.h"

#include <bit>

namespace sparkvale {

namespace {

// SplitMix64's finaliser: a bijective mix, so distinct states stay distinct.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

void RandomSource::Reseed(double timer) { state_ = Mix(state_ ^ std::bit_cast<std::uint64_t>(timer)); }

std::uint64_t RandomSource::NextBits() {
  state_ += 0x9e3779b97f4a7c15ULL;
  return Mix(state_);
}

Single RandomSource::Next() {
  constexpr Single kScale = 1.0f / 16777216.0f;  // 2^-24
  return static_cast<Single>(NextBits() >> 40) * kScale;
}

}  // namespace sparkvale
