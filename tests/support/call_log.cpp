#include "support/call_log.h"

namespace sparkvale {

std::vector<std::string> LinesOf(const sim::CallLog& records) {
  std::vector<std::string> lines;
  lines.reserve(records.size());
  for (const sim::CallRecord& record : records) lines.push_back(record.Text());
  return lines;
}

sim::CallLog RecordsDuring(const sim::SimRuntime& runtime, const std::function<void()>& action) {
  const std::size_t before = runtime.Records().size();
  action();
  const sim::CallLog& after = runtime.Records();
  return {after.begin() + static_cast<std::ptrdiff_t>(before), after.end()};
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

}  // namespace sparkvale
