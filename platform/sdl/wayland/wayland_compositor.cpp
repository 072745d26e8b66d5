// The look at the Wayland compositor before SDL starts; see
// wayland_compositor.h.
#include "platform/sdl/wayland/wayland_compositor.h"

#include <poll.h>
#include <time.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sparkvale::sdl {

namespace {

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  // `data` points at ProbeWaylandCompositor's `seat`, which is only ever set here, so later
  // globals of other kinds cannot clear it.
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}
// Needed though empty: libwayland aborts when an event arrives for a null listener entry.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

void OnSyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {OnSyncDone};

long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

enum class RoundTrip { kDone, kFailed, kTimedOut };

// wl_display_roundtrip with a time limit.
RoundTrip RoundTripWithin(wl_display* display, int timeoutMs) {
  bool done = false;
  // The compositor handles requests in order, so this answer comes after the globals of a registry
  // requested earlier: once `done` is true, `seat` is settled.
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &kSyncListener, &done);
  const long deadline = NowMs() + timeoutMs;
  RoundTrip result = RoundTrip::kDone;
  while (!done) {
    // This fails while events are still queued; they must be dispatched before a read can be
    // prepared.
    if (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) result = RoundTrip::kFailed;
      if (result != RoundTrip::kDone) break;
      continue;
    }
    // The requests must leave the client's buffer before the poll, or the compositor has nothing
    // to answer.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      result = RoundTrip::kFailed;
      break;
    }
    pollfd answer{wl_display_get_fd(display), POLLIN, 0};
    const long left = deadline - NowMs();
    // With no time left the poll is skipped, since a negative timeout would make it wait without
    // limit; the 0 then counts as a timeout.
    const int ready = left > 0 ? poll(&answer, 1, static_cast<int>(left)) : 0;
    if (ready <= 0) {
      // A prepared read must be ended by reading or cancelling, before a retry as before leaving.
      wl_display_cancel_read(display);
      // A signal does not restart the limit: after 1200 of 5000 ms the next poll gets the
      // remaining 3800.
      if (ready < 0 && errno == EINTR) continue;
      result = ready == 0 ? RoundTrip::kTimedOut : RoundTrip::kFailed;
      break;
    }
    // Reading only queues the events; dispatching runs the listeners that set `done` and `seat`.
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
      result = RoundTrip::kFailed;
      break;
    }
  }
  wl_callback_destroy(callback);
  return result;
}

}  // namespace

WaylandCompositor ProbeWaylandCompositor(int timeoutMs) {
  // Without XDG_RUNTIME_DIR a relative WAYLAND_DISPLAY names nothing, and
  // the Wayland library would print a complaint of its own on stderr.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  const bool absolute = name != nullptr && name[0] == '/';
  if (!absolute && (runtimeDir == nullptr || runtimeDir[0] == '\0')) return WaylandCompositor::kUnreachable;

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return WaylandCompositor::kUnreachable;
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &seat);
  const RoundTrip answered = RoundTripWithin(display, timeoutMs);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (answered == RoundTrip::kTimedOut) return WaylandCompositor::kSilent;
  if (answered == RoundTrip::kFailed) return WaylandCompositor::kUnreachable;
  return seat ? WaylandCompositor::kWithSeat : WaylandCompositor::kWithoutSeat;
}

// 2.26 gives true, 2.30 and 3.0 give false.
bool SdlWaylandNeedsSeat(int major, int minor) { return major == 2 && minor < 30; }

}  // namespace sparkvale::sdl
