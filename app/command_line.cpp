/*
 * Turns the program's arguments into one CommandLine value, then answers the requests that end the
 * program at once. ReadCommandLine writes nothing itself: a bad argument comes back as a Refuse
 * action carrying its message, and the first one found ends the reading. AnswerCommandLine does
 * the writing and yields an exit status, or nothing when the caller has to go on to a run or a
 * measurement. Checks on how the words combine wait until all have been read, which is why their
 * order is free.
 */
#include "app/command_line.h"

#include <charconv>
#include <ostream>
#include <string_view>
#include <system_error>

#include "app/standard_output.h"
#include "platform/text.h"

namespace sparkvale {

namespace {

// The default of 10 and the limit of 1000 are spelled out here, and the limit again in the
// refusals below, so a change to the constants in MeasureOptions has to be carried into these
// texts by hand.
constexpr std::string_view kHelp =
    "Usage: sparkvale\n"
    "       sparkvale --measure [--runs N] [--json]\n"
    "       sparkvale --help | --version\n"
    "Takes the screen, measures how fast single pixels are written and shows stars with the figures;\n"
    "a click ends it.\n"
    "\n"
    "  --measure   only measure, with no display and no window: run the same fill-rate benchmark\n"
    "              on a 640 x 480 16-bit surface in memory, N times, and print each run's figure\n"
    "              (\"Maximum possible throughput: X MegaPixels/second\"), then the minimum,\n"
    "              median and maximum. Ctrl+C, SIGTERM or SIGHUP stops it after the current run:\n"
    "              what was measured is printed and the status is 128 + the signal's number.\n"
    "  --runs N    how many runs, from 1 to 1000 (default 10)\n"
    "  --json      print one JSON object instead: each run's figure, the CPU it started and ended\n"
    "              on and each window's passes and milliseconds, then min, median and max\n"
    "  --help      print this and exit\n"
    "  --version   print the version and exit\n";

// What follows the version line, in the GNU coding standards' form: the
// copyright, the licence (LICENSE) and the absence of warranty.
constexpr std::string_view kVersionNotice =
    "Copyright (C) 2026 the Sparkvale developers\n"
    "License MIT (Expat): <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Built by appending: g++ 12 at -O3 warns of an overlapping copy inside
// `"'" + std::string&&` (GCC bug 105329), which inserts at the front.
std::string Quoted(std::string_view argument) {
  std::string quoted = "'";
  quoted += text::Escaped(argument);
  quoted += '\'';
  return quoted;
}

// Starts from a fresh CommandLine, so options read before the bad word are dropped.
CommandLine Refused(std::string line) {
  CommandLine refused;
  refused.action = CommandLine::Action::Refuse;
  refused.refusal = "sparkvale: " + std::move(line);
  return refused;
}

// N from 1 to 1000, in decimal digits and nothing else.
std::optional<int> RunCount(std::string_view text) {
  int count = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, count);
  // The empty test comes first because front() needs a character. In "10x" the parse stops at the
  // x, short of last, and a number too large for int sets ec, so neither gets through as a partial
  // value. Leading zeros do pass: "007" is 7.
  if (text.empty() || text.front() == '-' || ec != std::errc{} || end != last) return std::nullopt;
  if (count < 1 || count > MeasureOptions::kMostRuns) return std::nullopt;
  return count;
}

}  // namespace

std::string VersionText(std::string_view version) {
  std::string text = "sparkvale ";
  text += version;
  text += '\n';
  text += kVersionNotice;
  return text;
}

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine command;
  bool measure = false;
  bool help = false;
  bool version = false;
  // Views either argv or a literal, both of which outlive this call.
  std::string_view measureOnly;  // the first word that needs --measure
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "--measure") {
      measure = true;
    } else if (word == "--json") {
      command.measure.json = true;
      if (measureOnly.empty()) measureOnly = word;
    } else if (word == "--runs" || word.starts_with("--runs=")) {
      std::string_view count;
      if (word == "--runs") {
        // Tested before the index moves on, as no word follows. Otherwise the next word is taken
        // as the count whatever it looks like: "--runs --json" is refused with '--json' as the bad
        // number.
        if (i + 1 == argc) return Refused("--runs needs a number of runs, from 1 to 1000");
        count = argv[++i];
      } else {
        count = word.substr(std::string_view("--runs=").size());
      }
      const auto runs = RunCount(count);
      if (!runs) return Refused("--runs takes a number from 1 to 1000, not " + Quoted(count));
      command.measure.runs = *runs;
      // The bare name, so that "--runs=5" without --measure is reported as --runs.
      if (measureOnly.empty()) measureOnly = "--runs";
    } else {
      return Refused("unknown argument " + Quoted(word) + " (try 'sparkvale --help')");
    }
  }
  // argc includes the program's name, so above 2 means a second word, even a repeated --help.
  if ((help || version) && argc > 2) {
    return Refused(std::string(help ? "--help" : "--version") + " goes alone, with no other argument");
  }
  if (help) {
    command.action = CommandLine::Action::Help;
  } else if (version) {
    command.action = CommandLine::Action::Version;
  } else if (measure) {
    // Comes before the measureOnly test, which therefore refuses only when --measure was nowhere
    // on the line.
    command.action = CommandLine::Action::Measure;
  } else if (!measureOnly.empty()) {
    return Refused(std::string(measureOnly) + " goes with --measure (try 'sparkvale --help')");
  }
  // With no arguments the action is still the default, Run.
  return command;
}

std::optional<int> AnswerCommandLine(const CommandLine& command, std::string_view version, std::ostream& out,
                                     std::ostream& errors) {
  switch (command.action) {
    case CommandLine::Action::Help:
      return WriteOrSay(out, kHelp, "the help", errors) ? 0 : 1;
    case CommandLine::Action::Version:
      return WriteOrSay(out, VersionText(version), "the version", errors) ? 0 : 1;
    case CommandLine::Action::Refuse:
      errors << command.refusal << '\n';
      // Differs from the 1 of a failed write, so a script can tell a bad command line from lost
      // output.
      return 2;
    case CommandLine::Action::Run:
    case CommandLine::Action::Measure:
      break;
  }
  return std::nullopt;
}

}  // namespace sparkvale
