// The threads the program starts itself. Each has a stack of the size its
// work is known to need, set here: a thread made with the defaults gets a
// stack sized from the stack limit (ulimit -s), and at 64 KiB fontconfig's
// configuration parser overflows it. Each also has a signal stack of its own
// (platform/signals.h), so that a crash in it still says so.
// Does: start, join, or leave running (detach).
// Does not: name, cancel or signal threads.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace sparkvale {

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread still joinable here is left running, as detached.
  ~Thread();

  // Starts `work` with a stack of `stackBytes`. Returns false where no
  // thread could be had (the caller does the work itself, or without it).
  bool Start(std::function<void()> work, std::size_t stackBytes);
  bool Joinable() const { return started_; }
  void Join();
  void Detach();

 private:
  pthread_t thread_{};
  bool started_ = false;
};

// What the program's threads are given: fontconfig's first read of its
// configuration (libexpat, recursive) and the X connection library's
// connection (name lookups through NSS) need far less; the rest is room.
inline constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;

}  // namespace sparkvale
