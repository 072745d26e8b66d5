// The look at the Wayland compositor before SDL starts; see
// wayland_compositor.h.
#include "platform/sdl/wayland_compositor.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace sparkvale::sdl {

namespace {

// The registry calls this for each global announced. Interface names are compared as text, and a
// match only ever sets the flag, so several seats count as one and no later global clears it.
void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}
// Left empty, yet it must exist: libwayland calls through the listener's entry, which may not be
// null.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

}  // namespace

WaylandCompositor ProbeWaylandCompositor() {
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
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return WaylandCompositor::kUnreachable;
  return seat ? WaylandCompositor::kWithSeat : WaylandCompositor::kWithoutSeat;
}

// 2.26 gives true; 2.30 and 3.0 give false.
bool SdlWaylandNeedsSeat(int major, int minor) { return major == 2 && minor < 30; }

}  // namespace sparkvale::sdl
