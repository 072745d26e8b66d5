// The pace of frames; see refresh_pacer.h.
#include "platform/sdl/present/refresh_pacer.h"

#include <thread>

namespace sparkvale::sdl {

RefreshPacer::RefreshPacer()
    : RefreshPacer([] { return std::chrono::steady_clock::now(); },
                   [](TimePoint until) { std::this_thread::sleep_until(until); }) {}

std::chrono::nanoseconds RefreshPacer::Wait(int hz) {
  const auto period = std::chrono::nanoseconds(1'000'000'000 / hz);
  auto now = now_();
  std::chrono::nanoseconds waited{0};
  if (now < next_) {
    sleepUntil_(next_);
    waited = now_() - now;
    now = next_;
  }
  // A frame later than a whole refresh starts the count again from now,
  // rather than hurrying to catch up.
  next_ = now - next_ > period ? now + period : next_ + period;
  return waited;
}

}  // namespace sparkvale::sdl
