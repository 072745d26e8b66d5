// The command line. Without arguments the program runs; `--measure` runs the
// fill-rate benchmark alone, with no display; like every Linux program it
// answers --help and --version. Anything else is refused, before the display
// is touched.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/measure_mode.h"

namespace sparkvale {

struct CommandLine {
  enum class Action { Run, Measure, Help, Version, Refuse };
  Action action = Action::Run;
  MeasureOptions measure;  // for Measure
  std::string refusal;     // for Refuse: the one line, without its newline
};

// --help and --version go alone; --runs N (or --runs=N, N from 1 to 1000)
// and --json only with --measure, in any order, the last --runs counting.
// Refuses the first word it does not know. Argument text in the refusal
// has its control characters escaped, so that the line stays one line.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// For Help, Version and Refuse: writes the help or the version on `out`
// (status 0; 1 with one line on `errors` if that write fails), or the
// refusal on `errors` (status 2), and returns the exit status. Returns
// nothing for Run and Measure.
std::optional<int> AnswerCommandLine(const CommandLine& command, std::string_view version, std::ostream& out,
                                     std::ostream& errors);

// What --version prints: "sparkvale VERSION", then the copyright, the
// licence and the absence of warranty, one line each.
std::string VersionText(std::string_view version);

}  // namespace sparkvale
