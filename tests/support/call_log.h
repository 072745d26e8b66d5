// Reading the simulated backend's call log in tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/call_record.h"
#include "platform/sim/sim_runtime.h"

namespace sparkvale {

// The lines of `records`, to compare with expected lines.
std::vector<std::string> LinesOf(const sim::CallLog& records);

// The records made while `action` runs.
sim::CallLog RecordsDuring(const sim::SimRuntime& runtime, const std::function<void()>& action);
// Their lines.
std::vector<std::string> CallsDuring(const sim::SimRuntime& runtime, const std::function<void()>& action);

// The lines from the first one that contains `fragment` on; none if no line
// does.
std::vector<std::string> CallsFrom(const sim::SimRuntime& runtime, const std::string& fragment);

// Whether any of `lines` contains `fragment`.
bool AnyCallContains(const std::vector<std::string>& lines, const std::string& fragment);

// The first or last `count` items (all of them if there are fewer).
template <typename T>
std::vector<T> First(const std::vector<T>& items, std::size_t count) {
  return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size()))};
}
template <typename T>
std::vector<T> Last(const std::vector<T>& items, std::size_t count) {
  return {items.end() - static_cast<std::ptrdiff_t>(std::min(count, items.size())), items.end()};
}

}  // namespace sparkvale
