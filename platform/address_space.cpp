// The address space the program needs; see address_space.h.
#include "platform/address_space.h"

#include <sys/resource.h>

#include <string_view>

namespace sparkvale {

namespace {

// Compares the address space a run needs with the process's limit, and words the messages about
// it. RunPathOf picks the kind of run, which fixes the least amount; AddressSpaceLimit supplies
// the limit, with no value meaning none is known. AddressSpaceRefusal puts the two together and
// returns an empty string when nothing stands in the way.
constexpr unsigned long long kMiB = 1024ULL * 1024ULL;

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

const char* PathName(RunPath path) {
  switch (path) {
    case RunPath::kMeasure:
      return "--measure";
    case RunPath::kX11:
      return "a run on X11";
    case RunPath::kWayland:
      return "a run on Wayland";
  }
  return "a run";
}

// As ulimit -v shows a limit: in KiB, and in MiB rounded down.
std::string Limit(unsigned long long bytes) {
  return std::to_string(bytes / kMiB) + " MiB (ulimit -v " + std::to_string(bytes / 1024) + ")";
}

}  // namespace

// The first match wins: measuring, then a driver name that is not empty, then the Wayland display.
// A driver name other than exactly "wayland" counts as X11, even when a Wayland display is set.
RunPath RunPathOf(bool measure, const char* videoDriver, const char* waylandDisplay) {
  if (measure) return RunPath::kMeasure;
  if (IsSet(videoDriver)) return std::string_view(videoDriver) == "wayland" ? RunPath::kWayland : RunPath::kX11;
  return IsSet(waylandDisplay) ? RunPath::kWayland : RunPath::kX11;
}

unsigned long long LeastAddressSpace(RunPath path) {
  switch (path) {
    case RunPath::kMeasure:
      return 33 * kMiB;
    case RunPath::kX11:
      return 72 * kMiB;
    case RunPath::kWayland:
      return 304 * kMiB;
  }
  return 0;
}

// Reads the soft limit, the one in force. A failed query and an unlimited process look the same to
// callers.
std::optional<unsigned long long> AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<unsigned long long>(limit.rlim_cur);
}

std::string AddressSpaceRefusal(RunPath path, std::optional<unsigned long long> limit) {
  const unsigned long long least = LeastAddressSpace(path);
  // A limit equal to the least passes: on Wayland 304 MiB is accepted and 303 MiB refused.
  if (!limit || *limit >= least) return {};
  std::string reason = "too little address space: the limit is " + Limit(*limit) + ", and " + PathName(path) +
                       " needs at least " + Limit(least) + "; raise the limit with ulimit -v";
  // A limit of 100 MiB, for example, is too low for Wayland but enough for the 72 MiB of X11.
  if (path == RunPath::kWayland)
    reason +=
        " (under XWayland, with WAYLAND_DISPLAY unset, the least is " + Limit(LeastAddressSpace(RunPath::kX11)) + ")";
  return reason;
}

std::string OutOfMemoryReason(const char* during, std::optional<unsigned long long> limit) {
  std::string reason = std::string("out of memory during ") + during;
  if (limit) reason += " (the address space is limited to " + Limit(*limit) + ")";
  return reason;
}

}  // namespace sparkvale
