// The run-time clocks: a millisecond tick count from the program's start and
// the system timer in seconds. Does not sleep or measure rates.
#pragma once

#include <chrono>

#include "platform/types.h"

namespace sparkvale::sdl {

class Clock {
 public:
  Clock();

  // Milliseconds since the clock was made, wrapped modulo 2^32 into a Long.
  Long TickCount() const;
  // Seconds since local midnight, with the system clock's resolution.
  double SystemTimer() const;

  // The wrap rule on its own, for any count of milliseconds.
  static Long WrapMilliseconds(long long milliseconds);

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace sparkvale::sdl
