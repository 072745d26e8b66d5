// Asks a window's program to close it, as a window manager's close button
// or a task bar would.
//   x_close_request WINDOW-ID           a _NET_CLOSE_WINDOW message to the
//       root window, which the window manager turns into WM_DELETE_WINDOW
//       for the window's program;
//   x_close_request --direct WINDOW-ID  WM_DELETE_WINDOW sent to the window
//       itself: where no window manager handles _NET_CLOSE_WINDOW (none at
//       all, or one that only knows the older conventions), this is the
//       close request that remains.
// WINDOW-ID is decimal or 0x hex; DISPLAY comes from the environment.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool direct = argc == 3 && std::strcmp(argv[1], "--direct") == 0;
  if (argc != 2 && !direct) {
    std::fprintf(stderr, "usage: x_close_request [--direct] WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_close_request: cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[argc - 1], nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.format = 32;
  if (direct) {
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
  } else {
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // source: a pager or task bar, i.e. the user
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
