// Keeps frames to the display's refresh where nothing else does (the
// software paths show each frame at once): each call waits until one
// refresh period has passed since the last one was due.
// Does: a frame later than a whole period starts the count again from its
//       own time rather than hurrying to catch up; the clock and the sleep
//       are given, so that the pace can be checked on a clock of one's own.
// Does not: ask the display for its rate (the caller passes it).
#pragma once

#include <chrono>
#include <functional>

namespace sparkvale::sdl {

class RefreshPacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Now = std::function<TimePoint()>;
  using SleepUntil = std::function<void(TimePoint)>;

  RefreshPacer();  // the steady clock and the thread's own sleep
  RefreshPacer(Now now, SleepUntil sleepUntil) : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

  // Waits for the next refresh of a display refreshing `hz` times a second
  // (hz > 0); returns how long it waited.
  std::chrono::nanoseconds Wait(int hz);
  // The next frame starts a new count (after a pause, or a new display).
  void Restart() { next_ = TimePoint{}; }

 private:
  Now now_;
  SleepUntil sleepUntil_;
  TimePoint next_{};
};

}  // namespace sparkvale::sdl
