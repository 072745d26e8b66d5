#include "app/command_line.h"

#include <ostream>
#include <string_view>

namespace sparkvale {

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::string_view version, std::ostream& out,
                                     std::ostream& errors) {
  if (argc < 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "--help") {
    out << "Usage: sparkvale [--help | --version]\n"
           "Takes the screen, measures how fast single pixels are written and shows stars with the figures;"
           " a click ends it.\n";
    return 0;
  }
  if (argument == "--version") {
    out << "sparkvale " << version << '\n';
    return 0;
  }
  errors << "sparkvale: unknown argument '" << argument << "' (it takes none; try 'sparkvale --help')\n";
  return 2;
}

}  // namespace sparkvale
