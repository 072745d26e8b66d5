// What "the full screen is held" asks of the focus on Wayland.
//
// The compositor shows a window full screen on its own word, so what can
// still take the full screen away is another window or workspace becoming
// the active one. SDL reports the toplevel's activated state as the focus
// (the session asks for libdecor, through which SDL 2.26 passes it on), and
// the full screen is held while the window is full screen and activated,
// as it is on X11 while it has the window manager's focus.
//
// A compositor need not activate a window at all, though, and SDL without
// libdecor follows the keyboard alone, which a seat without one never gives.
// So a window that has had no word of its activation by the end of the
// wait after its first frame counts as active: the program runs, and a
// later deactivation (which SDL reports only for a window it saw activated)
// is a loss of the full screen like any other.
#pragma once

namespace sparkvale::sdl {

// The focus the full-screen state starts from once the wait for it is over.
constexpr bool FocusAfterWait(bool reportedFocus, bool wayland) { return reportedFocus || wayland; }

}  // namespace sparkvale::sdl
