// Every signal the program handles; see signals.h.
#include "platform/signals.h"

#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/text.h"

namespace sparkvale {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

enum Rule : int { kEndAtOnce = 0, kOrderly = 1, kNoteOnly = 2 };

volatile std::sig_atomic_t rule = kEndAtOnce;
volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t noted = 0;
volatile std::sig_atomic_t deadlineSignal = 0;

// The deadline's line for each end signal, written before the rule allows
// the handler to read it.
struct Line {
  char text[512];
  std::size_t length;
};
Line deadlineLines[std::size(kEndSignals)];
int deadlineMsSet = 2000;

int EndSignalIndex(int number) {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    if (kEndSignals[i] == number) return static_cast<int>(i);
  }
  return 0;
}

const char* EndSignalName(int number) {
  switch (number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// Only async-signal-safe calls from here to the end of the namespace.

void WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t wrote = write(fd, text, length);
    if (wrote <= 0) return;
    text += wrote;
    length -= static_cast<std::size_t>(wrote);
  }
}

// Where the held output is, and the real stderr meanwhile.
volatile int crashHeld = -1;
volatile int crashStderr = STDERR_FILENO;

void EndAsTheDefaultWould(int number) {
  struct sigaction fallBack = {};
  fallBack.sa_handler = SIG_DFL;
  sigemptyset(&fallBack.sa_mask);
  sigaction(number, &fallBack, nullptr);
  // Blocked while this handler runs, the signal is delivered again, with
  // its default action, as soon as the handler returns.
  raise(number);
}

void OnEndSignal(int number) {
  if (rule == kNoteOnly) {
    noted = number;
    return;
  }
  // The first after the display is taken asks for the orderly end and
  // starts its deadline. A second one ends the process at once: the user
  // asked twice.
  if (rule == kOrderly && requested == 0) {
    requested = 1;
    noted = number;
    deadlineSignal = number;
    itimerval deadline{};
    deadline.it_value.tv_sec = deadlineMsSet / 1000;
    deadline.it_value.tv_usec = (deadlineMsSet % 1000) * 1000;
    setitimer(ITIMER_REAL, &deadline, nullptr);
    return;
  }
  EndAsTheDefaultWould(number);
}

// The orderly end did not end the process in time: whatever it waits on
// (a display server that is stopped) is not coming.
void OnDeadline(int) {
  const Line& line = deadlineLines[EndSignalIndex(deadlineSignal)];
  WriteAll(crashStderr, line.text, line.length);
  _exit(1);
}

#if !defined(__SANITIZE_ADDRESS__)
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

const char* CrashName(int number) {
  switch (number) {
    case SIGSEGV:
      return "SIGSEGV (a bad memory access, or the stack ran out)";
    case SIGBUS:
      return "SIGBUS (a bad memory access)";
    case SIGABRT:
      return "SIGABRT (an abort: a library or the program gave up)";
    case SIGFPE:
      return "SIGFPE (an arithmetic fault)";
    case SIGILL:
      return "SIGILL (an illegal instruction)";
    default:
      return "a signal";
  }
}

void OnCrash(int number) {
  // What the libraries said first: it may explain the crash ("double free
  // or corruption").
  const int held = crashHeld;
  const int out = crashStderr;
  // The held file's offset, shared with descriptor 2, is where its text ends.
  const off_t end = held >= 0 ? lseek(held, 0, SEEK_CUR) : 0;
  char chunk[1024];
  off_t at = 0;
  ssize_t got = 0;
  while (at < end && (got = pread(held, chunk, std::min(sizeof chunk, static_cast<std::size_t>(end - at)), at)) > 0) {
    WriteAll(out, chunk, static_cast<std::size_t>(got));
    at += got;
  }
  const char before[] = "sparkvale: crashed: ";
  const char* name = CrashName(number);
  WriteAll(out, before, sizeof before - 1);
  WriteAll(out, name, std::strlen(name));
  WriteAll(out, "\n", 1);
  // SA_RESETHAND gave the signal its default action back.
  raise(number);
}

void TakeCrashSignals() {
  for (int number : kCrashSignals) {
    struct sigaction pass = {};
    pass.sa_handler = OnCrash;
    sigemptyset(&pass.sa_mask);
    pass.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    sigaction(number, &pass, nullptr);
  }
}
#else
void TakeCrashSignals() {}
#endif

// The alternate stack of a thread, freed with the thread.
struct SignalStack {
  void* memory = nullptr;
  std::size_t size = 0;
  ~SignalStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
};
thread_local SignalStack signalStack;

void BuildDeadlineLines(const std::string& server, int deadlineMs) {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    const std::string text = DeadlineLine(kEndSignals[i], server, deadlineMs);
    Line& line = deadlineLines[i];
    line.length = std::min(text.size(), sizeof line.text - 1);
    std::memcpy(line.text, text.data(), line.length);
    if (line.length > 0) line.text[line.length - 1] = '\n';
  }
}

}  // namespace

std::string DeadlineLine(int signal, const std::string& server, int deadlineMs) {
  const int tenths = (deadlineMs + 50) / 100;
  const std::string seconds = std::to_string(tenths / 10) + (tenths % 10 == 0 ? "" : "." + std::to_string(tenths % 10));
  // What held the orderly end up is not known here: most likely the display
  // server, stopped or hung; a program drowned in events looks the same.
  return std::string("sparkvale: fatal error: ") + EndSignalName(signal) +
         " came, and the orderly end did not finish within " + seconds + " s (is " + text::Escaped(server) +
         " stopped or hung?): ended without giving back the full screen or the screen saver, which the server drops"
         " with the connection once it runs again\n";
}

bool GiveThisThreadASignalStack() {
  if (signalStack.memory != nullptr) return true;
  // Room for the crash line's handler and the libc calls it makes.
  const std::size_t size = 64 * 1024;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, size);
    return false;
  }
  signalStack.memory = memory;
  signalStack.size = size;
  return true;
}

void TakeProcessSignals() {
  // The start-up rule, whatever a process this one was forked from had set.
  rule = kEndAtOnce;
  requested = 0;
  noted = 0;
  std::signal(SIGPIPE, SIG_IGN);
  GiveThisThreadASignalStack();
  TakeCrashSignals();
  sigset_t set;
  sigemptyset(&set);
  for (int number : kEndSignals) sigaddset(&set, number);
  struct sigaction take = {};
  take.sa_handler = OnEndSignal;
  // All three wait while one is handled, so that the first one decides.
  take.sa_mask = set;
  take.sa_flags = SA_RESTART;
  for (int number : kEndSignals) sigaction(number, &take, nullptr);
  struct sigaction deadline = {};
  deadline.sa_handler = OnDeadline;
  sigfillset(&deadline.sa_mask);
  sigaction(SIGALRM, &deadline, nullptr);
  sigaddset(&set, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void EndSignalsAskForOrderlyEnd(const std::string& server, int deadlineMs) {
  if (rule == kOrderly) return;
  deadlineMsSet = deadlineMs > 0 ? deadlineMs : 1;
  BuildDeadlineLines(server, deadlineMsSet);
  rule = kOrderly;
}

bool OrderlyEndRequested() { return requested != 0; }

void EndSignalsStopAfterRun() { rule = kNoteOnly; }

const volatile std::sig_atomic_t& NotedEndSignal() { return noted; }

void CrashesCopyHeldOutput(int held, int realStderr) {
  crashHeld = held;
  crashStderr = realStderr;
}

}  // namespace sparkvale
