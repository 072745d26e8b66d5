// Tick count and timer; see clock.h.
#include "platform/sdl/clock.h"

#include <time.h>

#include <chrono>
#include <cstdint>
#include <ctime>

namespace sparkvale::sdl {

// A count of 2,147,483,648 comes out as -2,147,483,648, and 4,294,967,296 as 0.
Long Clock::WrapMilliseconds(long long milliseconds) {
  // Conversion to a narrower signed type is modulo 2^32 in C++20.
  return static_cast<Long>(static_cast<std::uint32_t>(static_cast<unsigned long long>(milliseconds)));
}

Long Clock::TickCount() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before the multiplication, so the product cannot overflow a 32-bit time_t.
  return WrapMilliseconds(static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
}

double Clock::SystemTimer() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // time_t holds whole seconds only; the same clock reading supplies the fraction, so the two
  // parts cannot straddle a tick.
  const auto sinceWholeSecond = now - std::chrono::system_clock::from_time_t(seconds);
  // 01:02:03.5 gives 3600 + 120 + 3 + 0.5 = 3723.5; at midnight the value drops back to 0.
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         std::chrono::duration<double>(sinceWholeSecond).count();
}

}  // namespace sparkvale::sdl
