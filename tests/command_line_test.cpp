// The command line: what each set of arguments does, the one refusal line
// with the argument's control characters escaped, and the help and version
// whose failed write is status 1 with one line.
#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/failing_stream.h"
#include "support/text_lines.h"

namespace sparkvale {
namespace {

using testing::IsEmpty;
using testing::StartsWith;
using Action = CommandLine::Action;

// Puts the program name in front, as main would receive it, so the arguments start at index 1. The
// pointers borrow from `arguments` and hold only while it lives. The array has no closing null
// pointer, so the count alone marks its end.
CommandLine Read(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"sparkvale"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The defaults serve two purposes: rows that do not measure leave them out, and the row with
// --measure alone checks that the run count is kDefaultRuns and the output is not JSON.
struct Accepted {
  std::vector<std::string> arguments;
  Action action;
  int runs = MeasureOptions::kDefaultRuns;
  bool json = false;
};

// The brackets show where each argument begins and ends; a row without arguments prints nothing.
void PrintTo(const Accepted& row, std::ostream* os) {
  for (const std::string& argument : row.arguments) *os << '[' << argument << ']';
}

class AcceptedCommand : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCommand, ChoosesTheActionAndItsOptions) {
  const Accepted& row = GetParam();
  const CommandLine command = Read(row.arguments);
  // If a row is refused by mistake, the refusal text in the message says why.
  EXPECT_EQ(command.action, row.action) << command.refusal;
  if (row.action == Action::Measure) {
    EXPECT_EQ(command.measure.runs, row.runs);
    EXPECT_EQ(command.measure.json, row.json);
  }
}

// The rows cover both ends of the range, 1 and 1000, both spellings of the value, and options
// placed before --measure. "007" is read as decimal with its leading zeros dropped, giving 7.
INSTANTIATE_TEST_SUITE_P(
    Arguments, AcceptedCommand,
    testing::Values(Accepted{{}, Action::Run}, Accepted{{"--help"}, Action::Help},
                    Accepted{{"--version"}, Action::Version}, Accepted{{"--measure"}, Action::Measure},
                    Accepted{{"--measure", "--runs", "5"}, Action::Measure, 5},
                    Accepted{{"--measure", "--runs=1"}, Action::Measure, 1},
                    Accepted{{"--runs", "1000", "--json", "--measure"}, Action::Measure, 1000, true},
                    Accepted{{"--measure", "--runs", "007"}, Action::Measure, 7},
                    // The last --runs counts, so a script can override its defaults.
                    Accepted{{"--measure", "--runs", "3", "--runs", "4"}, Action::Measure, 4}));

// The expected line is stored without its newline; the test adds exactly one, so a missing or a
// second one fails.
struct Refusal {
  std::vector<std::string> arguments;
  std::string line;  // on stderr, the only thing written
};

void PrintTo(const Refusal& row, std::ostream* os) { *os << row.line; }

class RefusedCommand : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedCommand, IsOneLineOnStderrAndStatus2) {
  const Refusal& row = GetParam();
  std::ostringstream out;
  std::ostringstream errors;

  // The returned number is the exit status: 2 for a refused command line, as against 1 for an
  // answer that could not be written. Standard output must stay empty, so a program reading it
  // never receives the refusal as data.
  EXPECT_EQ(AnswerCommandLine(Read(row.arguments), "1.0.0", out, errors), std::optional<int>(2));

  EXPECT_THAT(out.str(), IsEmpty());
  EXPECT_EQ(errors.str(), row.line + "\n");
}

// An unknown argument is reported ahead of the rule that --help goes alone, as the row with
// 'extra' shows. A missing value and an empty one ("--runs=") have different messages. 99999999999
// does not fit a 32-bit int and must be refused, not wrapped into the range. In the expected text
// "\\n" is a backslash and an n, two characters.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedCommand,
    testing::Values(
        Refusal{{"-h"}, "sparkvale: unknown argument '-h' (try 'sparkvale --help')"},
        Refusal{{""}, "sparkvale: unknown argument '' (try 'sparkvale --help')"},
        // --help and --version go alone; an extra word is refused like any
        // other unknown one, and a known one as not going with them.
        Refusal{{"--help", "extra"}, "sparkvale: unknown argument 'extra' (try 'sparkvale --help')"},
        Refusal{{"--version", "--foo"}, "sparkvale: unknown argument '--foo' (try 'sparkvale --help')"},
        Refusal{{"--help", "--version"}, "sparkvale: --help goes alone, with no other argument"},
        Refusal{{"--measure", "--version"}, "sparkvale: --version goes alone, with no other argument"},
        // Control characters are shown escaped, so that the line stays one.
        Refusal{{"a\nb"}, "sparkvale: unknown argument 'a\\nb' (try 'sparkvale --help')"},
        Refusal{{"\x1b[2J\r"}, "sparkvale: unknown argument '\\x1b[2J\\r' (try 'sparkvale --help')"},
        Refusal{{"--measure", "--runs", "\n"}, "sparkvale: --runs takes a number from 1 to 1000, not '\\n'"},
        // The options of --measure.
        Refusal{{"--runs", "3"}, "sparkvale: --runs goes with --measure (try 'sparkvale --help')"},
        Refusal{{"--json"}, "sparkvale: --json goes with --measure (try 'sparkvale --help')"},
        Refusal{{"--measure", "--runs"}, "sparkvale: --runs needs a number of runs, from 1 to 1000"},
        Refusal{{"--measure", "--runs", "0"}, "sparkvale: --runs takes a number from 1 to 1000, not '0'"},
        Refusal{{"--measure", "--runs", "1001"}, "sparkvale: --runs takes a number from 1 to 1000, not '1001'"},
        Refusal{{"--measure", "--runs", "-5"}, "sparkvale: --runs takes a number from 1 to 1000, not '-5'"},
        Refusal{{"--measure", "--runs", "+5"}, "sparkvale: --runs takes a number from 1 to 1000, not '+5'"},
        Refusal{{"--measure", "--runs", "5x"}, "sparkvale: --runs takes a number from 1 to 1000, not '5x'"},
        Refusal{{"--measure", "--runs", "99999999999"},
                "sparkvale: --runs takes a number from 1 to 1000, not '99999999999'"},
        Refusal{{"--measure", "--runs="}, "sparkvale: --runs takes a number from 1 to 1000, not ''"},
        Refusal{{"--measure", "--runs", "5", "--measure2"},
                "sparkvale: unknown argument '--measure2' (try 'sparkvale --help')"}));

TEST(AnsweredCommand, HelpAndVersionGoToStdoutWithStatus0) {
  for (const std::string word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(AnswerCommandLine(Read({word}), "1.2.3", out, errors), std::optional<int>(0));
    EXPECT_THAT(errors.str(), IsEmpty());
    if (word == "--version") {
      // GNU's form: the version line, then copyright, licence and warranty.
      const std::vector<std::string> lines = SplitLines(out.str());
      ASSERT_EQ(lines.size(), 5u) << out.str();
      // The number is the one handed to AnswerCommandLine, here 1.2.3, not one the function knows
      // by itself.
      EXPECT_EQ(lines[0], "sparkvale 1.2.3");
      EXPECT_THAT(lines[1], StartsWith("Copyright (C) 2026 "));
      EXPECT_THAT(lines[2], testing::HasSubstr("MIT"));
      EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
      EXPECT_THAT(out.str(), testing::EndsWith("\n"));
    } else {
      EXPECT_THAT(SplitLines(out.str()), testing::Contains(StartsWith("  --measure ")));
      EXPECT_THAT(out.str(), StartsWith("Usage: sparkvale\n"));
    }
  }
}

// An empty optional means that the command line was fine and nothing has been answered, so the
// caller has to do the work. Nothing may be written to either stream before that.
TEST(AnsweredCommand, RunAndMeasureAreLeftToTheCaller) {
  std::ostringstream out;
  std::ostringstream errors;
  EXPECT_EQ(AnswerCommandLine(Read({}), "1.0.0", out, errors), std::nullopt);
  EXPECT_EQ(AnswerCommandLine(Read({"--measure"}), "1.0.0", out, errors), std::nullopt);
  EXPECT_THAT(out.str() + errors.str(), IsEmpty());
}

// A reason of 0 stands for a write that fails without setting an error number.
struct FailedWrite {
  const char* word;
  int reason;
  std::string line;
};

void PrintTo(const FailedWrite& row, std::ostream* os) { *os << row.line; }

class FailedAnswer : public testing::TestWithParam<FailedWrite> {};

TEST_P(FailedAnswer, IsStatus1WithOneLineNamingIt) {
  const FailedWrite& row = GetParam();
  // The stream's buffer refuses the write and gives row.reason as the error, so the failure needs
  // no full disk or closed pipe.
  FailingBuffer failing(row.reason);
  std::ostream out(&failing);
  std::ostringstream errors;
  // An older failure left in errno is not the one named.
  errno = EINTR;

  EXPECT_EQ(AnswerCommandLine(Read({row.word}), "1.0.0", out, errors), std::optional<int>(1));

  EXPECT_EQ(errors.str(), row.line + "\n");
}

// The endings are the system's own texts for the error numbers. In the last row there is no reason
// to name, so the line stops after "standard output"; the EINTR set beforehand must not turn up
// there.
INSTANTIATE_TEST_SUITE_P(
    Writes, FailedAnswer,
    testing::Values(
        FailedWrite{"--help", ENOSPC, "sparkvale: cannot write the help to standard output: No space left on device"},
        FailedWrite{"--version", EBADF, "sparkvale: cannot write the version to standard output: Bad file descriptor"},
        FailedWrite{"--version", EPIPE, "sparkvale: cannot write the version to standard output: Broken pipe"},
        FailedWrite{"--help", 0, "sparkvale: cannot write the help to standard output"}));

// Both are std::string and not plain C strings, so that a text can hold a nul byte in its middle.
struct Shown {
  std::string outside;
  std::string escaped;
};

// Prints the escaped form, so the test's own output receives no control characters from the table.
void PrintTo(const Shown& row, std::ostream* os) { *os << row.escaped; }

class EscapedText : public testing::TestWithParam<Shown> {};

TEST_P(EscapedText, KeepsTheLineOneLineWithNoControlSequence) {
  EXPECT_EQ(text::Escaped(GetParam().outside), GetParam().escaped);
}

// The nul row passes a length of 5, since without it the string would end at the nul. The literal
// with "2J" is split because \x takes as many hex digits as follow and would swallow the 2.
// \xc2\xa0 is U+00A0, the first character after the C1 range, and passes unchanged, which fixes
// the upper end of that range. \xed\xa0\x80 would be U+D800 and \xf4\x90\x80\x80 would be
// U+110000.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedText,
    testing::Values(Shown{"", ""}, Shown{"notes.txt", "notes.txt"}, Shown{"a b'c\"d~", "a b'c\"d~"},
                    Shown{"line\nnext", "line\\nnext"}, Shown{"\r\t", "\\r\\t"}, Shown{"\x1b[31mred", "\\x1b[31mred"},
                    Shown{std::string("nul\0x", 5), "nul\\x00x"}, Shown{"\x7f\x01\x1f", "\\x7f\\x01\\x1f"},
                    // A backslash is doubled, so that "\n" typed is told from a newline.
                    Shown{"a\\nb", "a\\\\nb"},
                    // UTF-8 passes: é, €, an emoji.
                    Shown{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
                    // The C1 controls (U+009B is a one-character escape sequence
                    // to some terminals), stray and cut-off bytes, overlong forms,
                    // surrogates and values past U+10FFFF: each byte escaped.
                    Shown{"\xc2\x9b"
                          "2J",
                          "\\xc2\\x9b2J"},
                    Shown{"\x9b", "\\x9b"}, Shown{"\xe2\x82", "\\xe2\\x82"}, Shown{"\xc0\xaf", "\\xc0\\xaf"},
                    Shown{"\xed\xa0\x80", "\\xed\\xa0\\x80"}, Shown{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                    Shown{"\xc2\xa0", "\xc2\xa0"}));

}  // namespace
}  // namespace sparkvale
