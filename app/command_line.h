// The program takes no arguments. Like every Linux program it answers
// --help and --version, and it refuses anything else, both before the
// display is touched.
#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

namespace sparkvale {

// Returns nothing when there are no arguments: the program runs. Otherwise
// writes the help or the version on `out` (status 0), or one line naming
// the first argument it does not know on `errors` (status 2), and returns
// the exit status. Arguments after --help or --version are not looked at.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::string_view version, std::ostream& out,
                                     std::ostream& errors);

}  // namespace sparkvale
