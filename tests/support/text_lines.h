// Text written on a stream, as its lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace sparkvale {

// The lines of `text`, each without its newline; a last line without a
// newline counts too.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace sparkvale
