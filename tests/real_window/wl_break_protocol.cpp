// Preloaded into the program by the desktop matrix's protocol_error check: a
// request of the program's that breaks the protocol, so that the compositor
// ends the connection over it. Once SPARKVALE_BREAK_AFTER_MS milliseconds
// have passed since the program started, the next flush of the connection
// first sends wl_surface.set_buffer_scale(0) on the first surface that was
// given a listener (SDL's window surface), which every compositor refuses,
// and writes the time it did so (CLOCK_MONOTONIC, in seconds) to the file
// SPARKVALE_BREAK_NOTE names. With SPARKVALE_BREAK_THEN_SIGTERM set, the
// program is sent SIGTERM as soon as that request has gone, before anything
// of the compositor's answer can have been read: its orderly end starts on a
// connection that has failed without its knowing. Only exported,
// fixed-argument functions of libwayland are taken over.
#include <dlfcn.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();
wl_surface* target = nullptr;
bool broken = false;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Due() {
  const char* after = std::getenv("SPARKVALE_BREAK_AFTER_MS");
  if (after == nullptr || target == nullptr || broken) return false;
  return Clock::now() - started >= std::chrono::milliseconds(std::atol(after));
}

}  // namespace

extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
  static const auto next = Next<int (*)(wl_proxy*, void (**)(void), void*)>("wl_proxy_add_listener");
  if (target == nullptr && std::strcmp(wl_proxy_get_class(proxy), "wl_surface") == 0) {
    target = reinterpret_cast<wl_surface*>(proxy);
  }
  return next(proxy, implementation, data);
}

extern "C" int wl_display_flush(wl_display* display) {
  static const auto next = Next<int (*)(wl_display*)>("wl_display_flush");
  if (Due()) {
    broken = true;
    wl_surface_set_buffer_scale(target, 0);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* note = std::getenv("SPARKVALE_BREAK_NOTE")) {
      if (std::FILE* file = std::fopen(note, "w")) {
        std::fprintf(file, "%.6f\n", static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
        std::fclose(file);
      }
    }
    const int sent = next(display);
    if (std::getenv("SPARKVALE_BREAK_THEN_SIGTERM") != nullptr) kill(getpid(), SIGTERM);
    return sent;
  }
  return next(display);
}
