// What the process sets up before the display: the signals that end it, the
// crash line, and the libraries' stderr held during the start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/run_program.h"
#include "platform/library_output.h"
#include "platform/signals.h"
#include "platform/threads.h"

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
      TakeProcessSignals();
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
      TakeProcessSignals();
      EndSignalsAskForOrderlyEnd("the X server at DISPLAY=:99");
      if (OrderlyEndRequested()) return 3;
      kill(getpid(), row.number);
      return OrderlyEndRequested() ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(row.number) << " inherited " << static_cast<int>(row.inherited)
                                   << " ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(row.number) << " (3: noted before it came, 4: not noted)";
  }
}

// The orderly end can wait on a display server that has stopped answering:
// a second signal must still end the process, before the deadline.
TEST(EndSignals, OnceTheDisplayIsTakenASecondEndsTheProcessAsItsDefaultWould) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    const int status = RunChild(number, Inherited::kDefault, [number] {
      TakeProcessSignals();
      EndSignalsAskForOrderlyEnd("the X server at DISPLAY=:99");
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

// Reads what a child wrote on the file `file` from the start.
std::string WrittenOn(int file) {
  std::string written(4096, '\0');
  written.resize(static_cast<std::size_t>(std::max<ssize_t>(pread(file, written.data(), written.size(), 0), 0)));
  return written;
}

// How a child that runs `crash`, with its stderr on a file and no core dump,
// ended, and what it wrote there.
struct CrashedChild {
  int status = 0;
  std::string written;
};

[[maybe_unused]] CrashedChild RunCrashingChild(void (*crash)()) {
  char path[] = "/tmp/sparkvale-crash-output.XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(file, 2);
    crash();
    _exit(7);
  }
  CrashedChild child;
  waitpid(pid, &child.status, 0);
  child.written = WrittenOn(file);
  close(file);
  unlink(path);
  return child;
}

// A library that aborts while its output is held ("double free or
// corruption") must not take its last words with it.
TEST(LibraryOutput, ReachesStderrWhenTheProcessCrashesWhileHeld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers report crashes themselves";
#else
  const CrashedChild child = RunCrashingChild([] {
    HoldLibraryOutput();
    TakeProcessSignals();
    std::fputs("free(): double free detected\n", stderr);
    std::fflush(stderr);
    std::abort();
  });
  ASSERT_TRUE(WIFSIGNALED(child.status));
  EXPECT_EQ(WTERMSIG(child.status), SIGABRT);
  EXPECT_EQ(child.written,
            "free(): double free detected\nsparkvale: crashed: SIGABRT (an abort: a library or the program gave up)\n");
#endif
}

// A display server stopped under the program (SIGSTOP) leaves the orderly
// end waiting in poll: one signal still ends the process once the deadline
// is past, with one line naming the server and what was not given back.
TEST(EndSignals, OnceTheDisplayIsTakenTheFirstEndsTheProcessAtTheDeadlineWhereTheOrderlyEndHangs) {
  for (const SignalRow& row : kSignalRows) {
    char path[] = "/tmp/sparkvale-deadline.XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const auto start = std::chrono::steady_clock::now();
    const int status = RunChild(row.number, row.inherited, [&row, file] {
      dup2(file, 2);
      TakeProcessSignals();
      EndSignalsAskForOrderlyEnd("the X server at DISPLAY=:99", 300);
      kill(getpid(), row.number);
      // The orderly end, hung: poll and sleep are restarted after a signal.
      for (int second = 0; second < 10; ++second) sleep(1);
      return 7;
    });
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string written = WrittenOn(file);
    close(file);
    unlink(path);
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(row.number) << " inherited " << static_cast<int>(row.inherited)
                                   << " ended the process by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1) << strsignal(row.number) << " (7: the deadline never came)";
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_EQ(written, DeadlineLine(row.number, "the X server at DISPLAY=:99", 300));
  }
}

TEST(EndSignals, TheDeadlineLineNamesTheSignalTheServerTheTimeAndWhatWasNotGivenBack) {
  EXPECT_EQ(DeadlineLine(SIGTERM, "the X server at DISPLAY=:5", 2000),
            "sparkvale: fatal error: SIGTERM came, and the orderly end did not finish within 2 s (is the X server at "
            "DISPLAY=:5 stopped or hung?): ended without giving back the full screen or the screen saver, which the "
            "server drops with the connection once it runs again\n");
  EXPECT_THAT(
      DeadlineLine(SIGHUP, "the Wayland compositor at WAYLAND_DISPLAY=wayland-1", 1500),
      testing::StartsWith("sparkvale: fatal error: SIGHUP came, and the orderly end did not finish within 1.5 s "
                          "(is the Wayland compositor at WAYLAND_DISPLAY=wayland-1 stopped or hung?): "));
  // A DISPLAY holding a newline must not split the line.
  EXPECT_THAT(DeadlineLine(SIGINT, "the X server at DISPLAY=:5\n\x1b[2J", 2000),
              testing::HasSubstr("(is the X server at DISPLAY=:5\\n\\x1b[2J stopped or hung?)"));
}

// An orderly end that works leaves the deadline nothing to do.
TEST(EndSignals, AnOrderlyEndWithinTheDeadlineKeepsItsOwnStatusAndSaysNothing) {
  char path[] = "/tmp/sparkvale-deadline.XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const int status = RunChild(SIGTERM, Inherited::kDefault, [file] {
    dup2(file, 2);
    TakeProcessSignals();
    EndSignalsAskForOrderlyEnd("the X server at DISPLAY=:99", 300);
    kill(getpid(), SIGTERM);
    return OrderlyEndRequested() ? 0 : 4;
  });
  const std::string written = WrittenOn(file);
  close(file);
  unlink(path);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(written, "");
}

// --measure: each of the three is noted, however inherited, and the series
// goes on to the end of its run.
TEST(EndSignals, ForTheMeasurementEachIsNotedAndNothingEnds) {
  for (const SignalRow& row : kSignalRows) {
    const int status = RunChild(row.number, row.inherited, [&row] {
      TakeProcessSignals();
      EndSignalsStopAfterRun();
      if (NotedEndSignal() != 0) return 3;
      kill(getpid(), row.number);
      kill(getpid(), row.number);
      return NotedEndSignal() == row.number ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(row.number) << " inherited " << static_cast<int>(row.inherited)
                                   << " ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(row.number) << " (3: noted before it came, 4: not noted)";
  }
}

// A thread whose stack runs out still says so: the crash line is written on
// the thread's signal stack.
TEST(CrashLine, ReachesStderrWhenAThreadsStackRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers report crashes themselves";
#else
  const CrashedChild child = RunCrashingChild([] {
    TakeProcessSignals();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    const auto deep = [](void*) -> void* {
      GiveThisThreadASignalStack();
      struct Recurse {
        // Far deeper than any stack: each level keeps a kilobyte.
        static int Down(int depth) {
          volatile char room[1024];
          room[0] = static_cast<char>(depth);
          if (depth > (1 << 30)) return room[0];
          return Down(depth + 1) + room[0];
        }
      };
      return reinterpret_cast<void*>(static_cast<long>(Recurse::Down(0)));
    };
    pthread_create(&thread, &attributes, deep, nullptr);
    pthread_join(thread, nullptr);
  });
  ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit status " << WEXITSTATUS(child.status);
  EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
  EXPECT_EQ(child.written, "sparkvale: crashed: SIGSEGV (a bad memory access, or the stack ran out)\n");
#endif
}

// A thread made with the defaults gets a stack sized from ulimit -s (64 KiB
// there overflowed in fontconfig's parser); the program's threads have the
// size they ask for, and a signal stack of their own for the crash line.
TEST(ProgramThread, HasTheStackItAskedForAndASignalStack) {
  std::size_t stackSize = 0;
  bool signalStack = false;
  Thread thread;
  ASSERT_TRUE(thread.Start(
      [&stackSize, &signalStack] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        stack_t stack{};
        signalStack = sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) == 0 && stack.ss_size > 0;
      },
      kThreadStackBytes));
  thread.Join();
  EXPECT_FALSE(thread.Joinable());
  EXPECT_GE(stackSize, kThreadStackBytes);
  EXPECT_LT(stackSize, kThreadStackBytes + 64 * 1024);
  EXPECT_TRUE(signalStack);
}

// A library that prints in a loop fills the held file to its cap and no
// further; the text says that more came.
TEST(LibraryOutput, HoldsAtMostItsCapAndSaysThatMoreCame) {
  HoldLibraryOutput();
  ASSERT_NE(ProgramErrorDescriptor(), 2) << "nothing held";
  const std::string line(99, 'x');
  for (std::size_t written = 0; written < 2 * kHeldOutputCap; written += 100) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  const std::string taken = TakeLibraryOutput();
  std::fputs("after the take\n", stderr);
  const std::string released = ReleaseLibraryOutput();
  const std::string note =
      "\n(the libraries' output reached the 64 KiB held while the program started; what came after was not kept)\n";
  ASSERT_GT(taken.size(), note.size());
  const std::string kept = taken.substr(0, taken.size() - note.size());
  EXPECT_LE(kept.size(), kHeldOutputCap);
  EXPECT_GT(kept.size() + kHeldOutputSlack, kHeldOutputCap);
  EXPECT_EQ(kept.substr(0, 200), line + "\n" + line + "\n");
  EXPECT_EQ(kept.size() % 100, 0U) << "a line cut in two";
  EXPECT_EQ(taken.substr(kept.size()), note);
  EXPECT_EQ(released, "after the take\n") << "the take starts the file again";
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

// "std::bad_alloc" said neither what ran out nor what to do.
TEST(FatalLine, AnAllocationThatFailsIsSaidAsOutOfMemoryWithTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
#endif
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{900ULL * 1024 * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    std::ostringstream errors;
    const int status = RunProgram([]() -> std::unique_ptr<Runtime> { throw std::bad_alloc(); }, errors);
    const bool said = errors.str() ==
                      "sparkvale: fatal error: out of memory during the start-up, reaching the display server (the "
                      "address space is limited to 900 MiB (ulimit -v 921600))\n";
    _exit(status == 1 && said ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: another status or line";
}

}  // namespace
}  // namespace sparkvale
