// The session bus, which SDL uses for the screen saver's inhibition and for
// input methods. Where none is named, the bus library would start one of its
// own ("autolaunch": dbus-launch and a dbus-daemon tied to the X display,
// which outlive the program until the X server ends, and a file under
// ~/.dbus), and as a user whose home is not writable it first waits for
// seconds. A program that only borrows the screen must leave nothing
// running behind it: where there is no session bus, it runs without one
// (the screen saver is then kept off through X11 or Wayland alone).
// Does: name an address that cannot be reached in DBUS_SESSION_BUS_ADDRESS
//       when neither that variable nor the user's bus socket
//       ($XDG_RUNTIME_DIR/bus) names a bus; before SDL starts.
// Does not: connect to any bus.
#pragma once

namespace sparkvale::sdl {

// The address that stands for "no session bus": a socket under /dev/null,
// which can never exist, so that the connection fails at once.
inline constexpr const char* kNoSessionBus = "unix:path=/dev/null/no-session-bus";

// Whether the bus library would autolaunch a bus, given the variable (null
// = unset) and whether the user's bus socket exists.
bool SessionBusWouldAutolaunch(const char* address, bool userBusSocketExists);

void KeepSessionBusFromAutolaunching();

}  // namespace sparkvale::sdl
