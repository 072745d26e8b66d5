// The run-time clocks: the system's millisecond tick count (since the system
// started) and the system timer in seconds. Does not sleep or measure rates.
#pragma once

#include "platform/types.h"

namespace sparkvale::sdl {

class Clock {
 public:
  // Milliseconds since the system started (the monotonic clock, which no
  // change of the wall-clock time moves), wrapped modulo 2^32 into a Long:
  // after 24.8 days it runs on through the negative values.
  Long TickCount() const;
  // Seconds since local midnight, with the system clock's resolution.
  double SystemTimer() const;

  // The wrap rule on its own, for any count of milliseconds.
  static Long WrapMilliseconds(long long milliseconds);
};

}  // namespace sparkvale::sdl
