// What the fill-rate benchmark reads and calls when each of its windows is
// one pass long, for tests that run it on the way to something else.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace sparkvale {

constexpr int kBenchmarkWindows = 3;  // the benchmark keeps the best of three

// The tick counts of the benchmark's windows, each one pass of `length` ms,
// the first from `start` on: its start, after the pass, after the unlock.
inline std::vector<Long> BenchmarkTicks(Long start, Long length) {
  std::vector<Long> ticks;
  for (Long window = 0; window < kBenchmarkWindows; ++window) {
    const Long from = start + window * length;
    ticks.insert(ticks.end(), {from, from + length, from + length});
  }
  return ticks;
}

// The lines those windows record on the work surface named `surface`.
inline std::vector<std::string> BenchmarkCalls(const std::string& surface, Long start, Long length) {
  std::vector<std::string> calls;
  for (Long window = 0; window < kBenchmarkWindows; ++window) {
    const std::string from = std::to_string(start + window * length);
    const std::string to = std::to_string(start + (window + 1) * length);
    calls.insert(calls.end(), {surface + ".Lock([0 0 640 480], 1, 0)", "TickCount() = " + from, "TickCount() = " + to,
                               surface + ".Unlock([0 0 640 480])", "TickCount() = " + to});
  }
  return calls;
}

// `first` followed by `rest`.
template <typename T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

}  // namespace sparkvale
