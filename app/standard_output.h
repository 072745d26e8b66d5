// Output that must not be lost silently: the help, the version and the
// figures of `--measure` go to standard output, and a write that fails there
// (a full disk, a closed descriptor, a reader that went away) is an error.
#pragma once

#include <iosfwd>
#include <string_view>

namespace sparkvale {

// Writes `text` on `out` and flushes it. If that fails, writes one line on
// `errors` saying that `what` could not be written, and why where the system
// said, and returns false.
bool WriteOrSay(std::ostream& out, std::string_view text, std::string_view what, std::ostream& errors);

}  // namespace sparkvale
