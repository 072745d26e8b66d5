// Holding the libraries' stderr during the start-up; see library_output.h.
#include "platform/library_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>

#include "platform/text.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace sparkvale {

namespace {

int held = -1;       // the memory file on descriptor 2's place; -1: nothing held
int realStderr = 2;  // where stderr was before

// A sanitizer's report is the program's own: it must not vanish with a
// crash that happens while output is held.
void PointSanitizerReportsAt(int fd) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<long>(fd)));
#else
  (void)fd;
#endif
}

std::string ReadHeld() {
  std::string text;
  if (held < 0) return text;
  std::fflush(stderr);
  char chunk[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(held, chunk, sizeof chunk, at);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

// A crash while output is held (a library's own abort, "double free or
// corruption") would take with it what explains it: the held text is copied
// to the real stderr first. Not in the sanitizer builds, whose own handlers
// report a crash, on the real stderr.
#if !defined(__SANITIZE_ADDRESS__)
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction crashHandlingBefore[std::size(kCrashSignals)];

// Only async-signal-safe calls: pread, write, raise.
void OnCrash(int number) {
  char chunk[1024];
  off_t at = 0;
  ssize_t got = 0;
  while (held >= 0 && (got = pread(held, chunk, sizeof chunk, at)) > 0) {
    if (write(realStderr, chunk, static_cast<std::size_t>(got)) != got) break;
    at += got;
  }
  // SA_RESETHAND gave the signal its default action back.
  raise(number);
}

void PassCrashesOn(bool on) {
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (on) {
      struct sigaction pass = {};
      pass.sa_handler = OnCrash;
      sigemptyset(&pass.sa_mask);
      pass.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
      sigaction(kCrashSignals[i], &pass, &crashHandlingBefore[i]);
    } else {
      sigaction(kCrashSignals[i], &crashHandlingBefore[i], nullptr);
    }
  }
}
#else
void PassCrashesOn(bool) {}
#endif

}  // namespace

void HoldLibraryOutput() {
  if (held >= 0) return;
  const char* trace = std::getenv("WAYLAND_DEBUG");
  if (trace != nullptr && *trace != '\0') return;
  const int file = memfd_create("sparkvale-library-output", MFD_CLOEXEC);
  if (file < 0) return;
  const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  // Descriptor 2 shares the file's offset, and every write appends there.
  if (saved < 0 || fcntl(file, F_SETFL, O_APPEND) != 0 || dup2(file, 2) != 2) {
    if (saved >= 0) close(saved);
    close(file);
    return;
  }
  std::fflush(stderr);
  held = file;
  realStderr = saved;
  PointSanitizerReportsAt(realStderr);
  PassCrashesOn(true);
}

std::string TakeLibraryOutput() {
  std::string text = ReadHeld();
  if (held >= 0 && ftruncate(held, 0) != 0) text.clear();
  return text;
}

std::string ReleaseLibraryOutput() {
  std::string text = ReadHeld();
  if (held < 0) return text;
  PassCrashesOn(false);
  dup2(realStderr, 2);
  close(realStderr);
  close(held);
  held = -1;
  realStderr = 2;
  PointSanitizerReportsAt(2);
  return text;
}

int ProgramErrorDescriptor() { return realStderr; }

std::string LibraryOutputClause(std::string_view text, std::size_t limit) {
  std::string clause;
  std::set<std::string_view> seen;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || !seen.insert(line).second) continue;
    clause += (clause.empty() ? "\"" : "; \"") + text::Escaped(line) + "\"";
  }
  if (clause.size() > limit) clause = clause.substr(0, limit > 3 ? limit - 3 : 0) + "...";
  return clause;
}

}  // namespace sparkvale
