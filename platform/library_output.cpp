// Holding the libraries' stderr during the start-up; see library_output.h.
#include "platform/library_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/signals.h"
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

// The file is made at the cap's size and may not grow: a write past it
// fails, and the text ends at the offset that descriptor 2 shares with it.
std::string ReadHeld() {
  std::string text;
  if (held < 0) return text;
  std::fflush(stderr);
  const off_t end = lseek(held, 0, SEEK_CUR);
  if (end <= 0) return text;
  text.resize(static_cast<std::size_t>(end));
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t got = pread(held, text.data() + at, text.size() - at, static_cast<off_t>(at));
    if (got <= 0) break;
    at += static_cast<std::size_t>(got);
  }
  text.resize(at);
  // A write that does not fit fails whole, and nothing counts it: a file
  // this close to full has most likely refused one.
  if (text.size() + kHeldOutputSlack > kHeldOutputCap) {
    text += "\n(the libraries' output reached the " + std::to_string(kHeldOutputCap / 1024) +
            " KiB held while the program started; what came after was not kept)\n";
  }
  return text;
}

}  // namespace

void HoldLibraryOutput() {
  if (held >= 0) return;
  const char* trace = std::getenv("WAYLAND_DEBUG");
  if (trace != nullptr && *trace != '\0') return;
  const int file = memfd_create("sparkvale-library-output", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return;
  const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  // Descriptor 2 shares the file's offset, at which each write lands. The
  // file has the cap's size from the start and may not grow: a library that
  // writes in a loop fills it, and its later writes fail.
  if (saved < 0 || ftruncate(file, static_cast<off_t>(kHeldOutputCap)) != 0 ||
      fcntl(file, F_ADD_SEALS, F_SEAL_GROW) != 0 || dup2(file, 2) != 2) {
    if (saved >= 0) close(saved);
    close(file);
    return;
  }
  std::fflush(stderr);
  held = file;
  realStderr = saved;
  PointSanitizerReportsAt(realStderr);
  CrashesCopyHeldOutput(held, realStderr);
}

std::string TakeLibraryOutput() {
  std::string text = ReadHeld();
  // Back to the start: the file may not shrink and grow again.
  if (held >= 0 && lseek(held, 0, SEEK_SET) != 0) text.clear();
  return text;
}

std::string ReleaseLibraryOutput() {
  std::string text = ReadHeld();
  if (held < 0) return text;
  CrashesCopyHeldOutput(-1, realStderr);
  dup2(realStderr, 2);
  close(realStderr);
  close(held);
  held = -1;
  realStderr = 2;
  CrashesCopyHeldOutput(-1, 2);
  PointSanitizerReportsAt(2);
  // A write that the cap refused left stderr's error flag set.
  std::clearerr(stderr);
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
