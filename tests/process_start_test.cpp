// What the process sets up before the display: the signals that end it, and
// the libraries' stderr held during the start-up.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/run_program.h"
#include "platform/end_signals.h"
#include "platform/library_output.h"

namespace sparkvale {
namespace {

enum class Inherited { kDefault, kIgnored, kBlocked };

// Runs `child` in a child process after giving `number` the inherited
// handling; returns the child's wait status.
template <typename Child>
int RunChild(int number, Inherited inherited, Child child) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (inherited == Inherited::kIgnored) std::signal(number, SIG_IGN);
    if (inherited == Inherited::kBlocked) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, number);
      sigprocmask(SIG_BLOCK, &set, nullptr);
    }
    _exit(child());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct SignalRow {
  int number;
  Inherited inherited;
};
const SignalRow kSignalRows[] = {
    {SIGTERM, Inherited::kDefault}, {SIGTERM, Inherited::kIgnored}, {SIGTERM, Inherited::kBlocked},
    {SIGINT, Inherited::kDefault},  {SIGINT, Inherited::kIgnored},  {SIGINT, Inherited::kBlocked},
    {SIGHUP, Inherited::kDefault},  {SIGHUP, Inherited::kIgnored},  {SIGHUP, Inherited::kBlocked},
};

TEST(EndSignals, BeforeTheDisplayIsTakenEachEndsTheProcessAsItsDefaultWouldHoweverInherited) {
  for (const SignalRow& row : kSignalRows) {
    const int status = RunChild(row.number, row.inherited, [&row] {
      TakeEndSignals();
      kill(getpid(), row.number);
      return 7;  // reached only if the signal did not end it
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(row.number) << " inherited " << static_cast<int>(row.inherited)
                                     << ": exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), row.number);
  }
}

TEST(EndSignals, OnceTheDisplayIsTakenEachIsOnlyNotedHoweverInherited) {
  for (const SignalRow& row : kSignalRows) {
    const int status = RunChild(row.number, row.inherited, [&row] {
      TakeEndSignals();
      EndSignalsAskForOrderlyEnd();
      if (OrderlyEndRequested()) return 3;
      kill(getpid(), row.number);
      return OrderlyEndRequested() ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(row.number) << " inherited " << static_cast<int>(row.inherited)
                                   << " ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(row.number) << " (3: noted before it came, 4: not noted)";
  }
}

// The orderly end can wait for ever on a display server that has stopped
// answering: a second signal must still end the process.
TEST(EndSignals, OnceTheDisplayIsTakenASecondEndsTheProcessAsItsDefaultWould) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    const int status = RunChild(number, Inherited::kDefault, [number] {
      TakeEndSignals();
      EndSignalsAskForOrderlyEnd();
      kill(getpid(), number);
      if (!OrderlyEndRequested()) return 4;
      kill(getpid(), number);
      return 7;  // reached only if the second did not end it
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(number) << ": exit status " << WEXITSTATUS(status)
                                     << " (4: the first not noted, 7: the second did not end it)";
    EXPECT_EQ(WTERMSIG(status), number);
  }
}

TEST(LibraryOutput, IsHeldOffStderrUntilReleasedAndStderrIsTheSameFileAgain) {
  struct stat before = {};
  ASSERT_EQ(fstat(2, &before), 0);
  HoldLibraryOutput();
  const int real = ProgramErrorDescriptor();
  struct stat program = {};
  ASSERT_EQ(fstat(real, &program), 0);
  std::fputs("Fontconfig error: first\n", stderr);
  ASSERT_EQ(write(2, "libGL error: second\n", 20), 20);
  const std::string taken = TakeLibraryOutput();
  ASSERT_EQ(write(2, "after the take\n", 15), 15);
  const std::string released = ReleaseLibraryOutput();
  struct stat after = {};
  ASSERT_EQ(fstat(2, &after), 0);
  EXPECT_EQ(taken, "Fontconfig error: first\nlibGL error: second\n");
  EXPECT_EQ(released, "after the take\n");
  EXPECT_EQ(program.st_ino, before.st_ino);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_EQ(ProgramErrorDescriptor(), 2);
  EXPECT_EQ(ReleaseLibraryOutput(), "") << "released twice";
}

// WAYLAND_DEBUG asks libwayland for a trace on stderr: the user wants it there.
TEST(LibraryOutput, IsNotHeldWhereTheUserAskedALibraryForATrace) {
  ASSERT_EQ(setenv("WAYLAND_DEBUG", "1", 1), 0);
  HoldLibraryOutput();
  const int program = ProgramErrorDescriptor();
  const std::string taken = TakeLibraryOutput();
  unsetenv("WAYLAND_DEBUG");
  EXPECT_EQ(program, 2);
  EXPECT_EQ(taken, "");
  EXPECT_EQ(ReleaseLibraryOutput(), "");
}

// A library that aborts while its output is held ("double free or
// corruption") must not take its last words with it.
TEST(LibraryOutput, ReachesStderrWhenTheProcessCrashesWhileHeld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers report crashes themselves";
#else
  char path[] = "/tmp/sparkvale-crash-output.XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(file, 2);
    HoldLibraryOutput();
    std::fputs("free(): double free detected\n", stderr);
    std::fflush(stderr);
    std::abort();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string written(256, '\0');
  written.resize(static_cast<std::size_t>(std::max<ssize_t>(pread(file, written.data(), written.size(), 0), 0)));
  close(file);
  unlink(path);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_EQ(written, "free(): double free detected\n");
#endif
}

TEST(LibraryOutput, BecomesOneClauseOfQuotedLinesWithoutBlanksRepeatsOrControlCharacters) {
  const struct {
    const char* held;
    std::size_t limit;
    const char* clause;
  } cases[] = {
      {"", 600, ""},
      {"\n\n  \n", 600, ""},
      {"Fontconfig error: a\nFontconfig error: b\n", 600, "\"Fontconfig error: a\"; \"Fontconfig error: b\""},
      // libEGL's warnings come twice, each followed by a blank line.
      {"libEGL warning: x\n\nlibEGL warning: x\n\n", 600, "\"libEGL warning: x\""},
      {"no newline at the end", 600, "\"no newline at the end\""},
      {"a\x1b[31mred\r\n\ttab \\ slash\x7f\n", 600, "\"a\\x1b[31mred\"; \"\\ttab \\\\ slash\\x7f\""},
      {"0123456789\nabcdefghij\n", 12, "\"01234567..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryOutputClause(c.held, c.limit), c.clause) << "held: " << c.held;
  }
}

// A font file's name, or a library's message, may hold a newline or an
// escape sequence: the fatal line stays one line, and nothing reaches the
// terminal raw.
TEST(FatalLine, StaysOneLineWhateverTheReasonHolds) {
  std::ostringstream errors;
  const int status = RunProgram(
      []() -> std::unique_ptr<Runtime> {
        throw std::runtime_error("no font can be opened (DejaVu Sans: /fonts/Deja\nVu\x1b[2J.ttf: not a font\r)");
      },
      errors);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors.str(),
            "sparkvale: fatal error: no font can be opened (DejaVu Sans: /fonts/Deja\\nVu\\x1b[2J.ttf: not a "
            "font\\r)\n");
}

}  // namespace
}  // namespace sparkvale
