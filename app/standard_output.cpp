#include "app/standard_output.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace sparkvale {

bool WriteOrSay(std::ostream& out, std::string_view text, std::string_view what, std::ostream& errors) {
  // The stream keeps no reason of its own; the failed write(2) leaves it in
  // errno. Cleared first, so that an older failure is not named instead.
  errno = 0;
  out << text;
  out.flush();
  if (out) return true;
  const int reason = errno;
  errors << "sparkvale: cannot write " << what << " to standard output";
  if (reason != 0) errors << ": " << std::strerror(reason);
  errors << '\n';
  return false;
}

}  // namespace sparkvale
