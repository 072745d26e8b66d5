// The X server's screen as it is now, for "the window covers its screen".
// SDL 2.26 reads its display bounds once and hears only of outputs that
// come and go: after a mode change (`xrandr -s 1024x768`) it goes on
// reporting the old size, and it knows nothing of monitors declared on one
// output (`xrandr --setmonitor`). So the screen is asked of the server.
// Does: the monitors the server has now (RandR 1.5 monitors: one for each
//       active output, or as declared; the whole screen where RandR cannot
//       say), which of them a window lies on, whether a rectangle covers
//       another, and the notices that the screen changed (RandR's, and the
//       root window's ConfigureNotify, the only one for declared monitors).
// Does not: decide what a change means for the full screen (the message
//       pump and full_screen_state.h do).
#pragma once

#include <SDL.h>

#include <vector>

struct _XDisplay;  // Xlib's Display, kept out of this header: its macros clash with other code

namespace sparkvale::sdl::x11 {

// True if `window` lies over the whole of `area`.
bool Covers(const SDL_Rect& window, const SDL_Rect& area);

// The monitor that `window` is on: the one it overlaps most (the first of
// equals, so a window spanning two is on the first), or the first monitor
// when it overlaps none. With no monitors, `window` itself.
SDL_Rect MonitorUnder(const SDL_Rect& window, const std::vector<SDL_Rect>& monitors);

// The monitors as the server has them now (a round trip); empty if the
// server cannot be asked.
std::vector<SDL_Rect> Monitors(_XDisplay* display);

// Has the server send the notices of screen, mode, output and monitor
// changes (what SDL asked for on the root window is kept).
void WatchScreenChanges(_XDisplay* display);
// The event (SDL_SYSWMEVENT) is a notice that the screen, a mode, an output
// or the monitors changed. Brings Xlib's idea of the screen's size up to date.
bool IsScreenChangeNotice(const SDL_Event& event);

}  // namespace sparkvale::sdl::x11
