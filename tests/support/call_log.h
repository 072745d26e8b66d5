// Reading the simulated backend's call log in tests: the records made during
// an action, and one family of filters over them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/call_record.h"
#include "platform/sim/sim_runtime.h"

namespace sparkvale {

// The lines of records, to compare with expected lines.
using sim::LinesOf;

// The records made while `action` runs.
sim::CallLog RecordsDuring(const sim::SimRuntime& runtime, const std::function<void()>& action);
// Their lines.
std::vector<std::string> CallsDuring(const sim::SimRuntime& runtime, const std::function<void()>& action);

// The lines from the first one that contains `fragment` on; none if no line
// does.
std::vector<std::string> CallsFrom(const sim::SimRuntime& runtime, const std::string& fragment);

// Whether any of `lines` contains `fragment`.
bool AnyCallContains(const std::vector<std::string>& lines, const std::string& fragment);

// --- Filters: each keeps the order of the log ---

// The records [begin, end) of `records`.
sim::CallLog Slice(const sim::CallLog& records, std::size_t begin, std::size_t end);
// The records of the operations named, or of all others.
sim::CallLog Only(const sim::CallLog& records, const std::vector<std::string>& operations);
sim::CallLog Except(const sim::CallLog& records, const std::vector<std::string>& operations);
// The operation of each call, a run of pixel writes once for each write.
std::vector<std::string> OperationsOf(const sim::CallLog& records);
// The lines, with every run of pixel writes (logged one a record) replaced by
// one line "N pixel writes to <surface>".
std::vector<std::string> CollapsedLines(const sim::CallLog& records);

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
