// The run-time random source: uniform Singles in [0, 1).
//
// Re-seeding mixes the timer value into the current state instead of
// replacing it. The star plotter re-seeds before every star, several times
// within one timer tick; replacing the state would then draw the same star
// again and again.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace sparkvale {

class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed = 0x5eed5eed5eedULL) : state_(seed) {}

  void Reseed(double timer);

  // 24 random bits scaled into [0, 1): exactly representable, never 1.
  Single Next();

 private:
  std::uint64_t NextBits();

  std::uint64_t state_;
};

}  // namespace sparkvale
