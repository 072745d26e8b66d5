// How much address space (ulimit -v) the program needs. Below the least,
// the libraries' allocations fail deep inside them: fontconfig's parser
// crashed (SIGSEGV) at 40 to 60 MiB, and C++ allocations ended the start-up
// with a bare "std::bad_alloc". So the program refuses to start below the
// least of the way it is to run, with one line that names the limit and the
// least, and an allocation that fails later is said as running out of
// memory, with the limit.
// The least of each way, measured on Debian 12 with its libraries (the
// smallest ulimit -v that showed the window and then ended with status 0,
// in steps of 1 MiB; RELIABILITY.md), with some room:
//   --measure   29 MiB measured (at 28 an allocation failed, below it the
//               dynamic loader itself fails, with a line of its own); 32 on
//               sdl2-compat 2.32.74 over SDL 3.4.18 (at 31 an allocation
//               failed; at 30 and below sdl2-compat's loading of SDL 3 fails
//               before main runs: "Failed loading SDL3 library.", SIGABRT,
//               which no refusal of the program's can come before)
//   X11         62 MiB on a 1024 x 600 screen, 68 on 1920 x 1080 (the
//               window's own pixels, shared memory)
//   Wayland     300 MiB on a 1024 x 768 output: SDL 2.26 loads EGL and
//               Mesa's software driver for every window (swrast_dri.so,
//               mapped whole), though nothing is drawn with them
// Does not: measure anything at run time, or look at the screen's size (a
//       screen far larger than 1920 x 1080 may need more than the X11 least).
#pragma once

#include <optional>
#include <string>

namespace sparkvale {

enum class RunPath { kMeasure, kX11, kWayland };

// The way the run goes, as the environment says before anything starts:
// Wayland wherever SDL could go there (SDL_VIDEODRIVER=wayland, or
// WAYLAND_DISPLAY set without SDL_VIDEODRIVER). Null: unset.
RunPath RunPathOf(bool measure, const char* videoDriver, const char* waylandDisplay);

// The least address space of each way, in bytes.
unsigned long long LeastAddressSpace(RunPath path);

// The process's limit (RLIMIT_AS), in bytes; none where it is unlimited.
std::optional<unsigned long long> AddressSpaceLimit();

// Why the run must not start under `limit`, or empty where it may.
std::string AddressSpaceRefusal(RunPath path, std::optional<unsigned long long> limit);

// The reason for an allocation that failed `during` ("the start-up"),
// with the limit where there is one.
std::string OutOfMemoryReason(const char* during, std::optional<unsigned long long> limit);

}  // namespace sparkvale
