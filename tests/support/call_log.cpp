/*
 * Cuts the simulated runtime's growing log down to the part a test wants to compare. RecordsDuring
 * notes the log's length, runs the action and copies what was added; CallsDuring gives the same
 * part as lines. The filters read a log and return a new one, so they can be chained, and they
 * leave the runtime's own log as it is.
 */
#include "support/call_log.h"

namespace sparkvale {

namespace {
// Compares whole names, so "Lock" does not select "Unlock" or "SetLockedPixel".
bool Named(const std::vector<std::string>& operations, const sim::CallRecord& record) {
  return std::find(operations.begin(), operations.end(), record.operation) != operations.end();
}
}  // namespace

sim::CallLog RecordsDuring(const sim::SimRuntime& runtime, const std::function<void()>& action) {
  // A position is kept, not an iterator, since the action may make the log grow and move. With 5
  // records before and 8 after, the result is records 5 to 7.
  const std::size_t before = runtime.Records().size();
  action();
  const sim::CallLog& after = runtime.Records();
  return Slice(after, before, after.size());
}

std::vector<std::string> CallsDuring(const sim::SimRuntime& runtime, const std::function<void()>& action) {
  return LinesOf(RecordsDuring(runtime, action));
}

std::vector<std::string> CallsFrom(const sim::SimRuntime& runtime, const std::string& fragment) {
  std::vector<std::string> lines = runtime.Lines();
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
  return {first, lines.end()};
}

bool AnyCallContains(const std::vector<std::string>& lines, const std::string& fragment) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

sim::CallLog Slice(const sim::CallLog& records, std::size_t begin, std::size_t end) {
  // The end is limited first, then the beginning to that end, so a range outside the log gives an
  // empty result: of 10 records, Slice(12, 20) becomes [10, 10).
  end = std::min(end, records.size());
  begin = std::min(begin, end);
  return {records.begin() + static_cast<std::ptrdiff_t>(begin), records.begin() + static_cast<std::ptrdiff_t>(end)};
}

sim::CallLog Only(const sim::CallLog& records, const std::vector<std::string>& operations) {
  sim::CallLog kept;
  std::copy_if(records.begin(), records.end(), std::back_inserter(kept),
               [&](const sim::CallRecord& record) { return Named(operations, record); });
  return kept;
}

// The complement of Only: with no operations named, this keeps the whole log and Only keeps
// nothing.
sim::CallLog Except(const sim::CallLog& records, const std::vector<std::string>& operations) {
  sim::CallLog kept;
  std::copy_if(records.begin(), records.end(), std::back_inserter(kept),
               [&](const sim::CallRecord& record) { return !Named(operations, record); });
  return kept;
}

std::vector<std::string> OperationsOf(const sim::CallLog& records) {
  std::vector<std::string> operations;
  // A record can stand for several calls, so the result may be longer than the log: one with
  // Calls() of 3 adds its operation three times.
  for (const sim::CallRecord& record : records) operations.insert(operations.end(), record.Calls(), record.operation);
  return operations;
}

std::vector<std::string> CollapsedLines(const sim::CallLog& records) {
  std::vector<std::string> out;
  std::string surface;
  int run = 0;
  // Ends the current run; with none open it adds nothing, so two other calls in a row get no "0
  // pixel writes" line between them.
  auto flush = [&] {
    if (run > 0) out.push_back(std::to_string(run) + " pixel writes to " + surface);
    run = 0;
  };
  for (const sim::CallRecord& record : records) {
    if (record.operation != "SetLockedPixel") {
      // Comes before the record's own line to keep the order: a lock, 52 writes and an unlock give
      // three lines.
      flush();
      out.push_back(record.Text());
      continue;
    }
    surface = record.surface;
    ++run;
  }
  // Needed for a log that ends in pixel writes, where no later record closes the run.
  flush();
  return out;
}

}  // namespace sparkvale
