// What the program writes on stderr when an error is fatal: one line, in the
// program's own form, naming the operation that failed.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <string>

namespace sparkvale {

// Matches a report that is exactly one line, starts in the program's form
// and, where `operation` is given, names it.
MATCHER_P(IsOneFatalLine, operation,
          std::string(negation ? "is not" : "is") + " one fatal line naming \"" + std::string(operation) + "\"") {
  const std::string report = arg;
  const std::string start = "sparkvale: fatal error: ";
  if (report.compare(0, start.size(), start) != 0) {
    *result_listener << "does not start with \"" << start << "\"";
    return false;
  }
  if (std::count(report.begin(), report.end(), '\n') != 1 || report.back() != '\n') {
    *result_listener << "is not one line ending in a newline";
    return false;
  }
  if (report.find(operation) == std::string::npos) {
    *result_listener << "does not name the operation";
    return false;
  }
  return true;
}

}  // namespace sparkvale
