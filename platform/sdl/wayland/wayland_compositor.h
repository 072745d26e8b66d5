// What the Wayland compositor named by WAYLAND_DISPLAY offers, asked before
// SDL connects to it: SDL 2.26's Wayland driver dereferences the input seat
// while it starts and dies by SIGSEGV where the compositor has none (weston's
// headless back-end, for one). SDL 2.30 starts without a seat.
// Does: connect, list the compositor's globals, disconnect.
// Does not: bind anything, or keep the connection.
#pragma once

namespace sparkvale::sdl {

enum class WaylandCompositor {
  kUnreachable,  // no socket, nobody listening, or the connection failed
  kSilent,       // it took the connection and did not answer in time
  kWithoutSeat,  // it answers, but offers no wl_seat
  kWithSeat,
};

// Uses WAYLAND_DISPLAY and XDG_RUNTIME_DIR as SDL would. Waits at most
// `timeoutMs` for the answer (a hung or stopped compositor never gives one,
// and SDL would wait for it for ever).
WaylandCompositor ProbeWaylandCompositor(int timeoutMs = 5000);

// Whether this SDL (the library loaded, not the headers built against) needs
// a seat to start its Wayland driver.
bool SdlWaylandNeedsSeat(int major, int minor);

}  // namespace sparkvale::sdl
