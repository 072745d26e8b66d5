// A window manager for the tests that says a window's full-screen state late,
// as a busy one can: it moves and sizes the window for a full-screen request
// (and back for the request to leave) at once, and lists or drops
// _NET_WM_STATE_FULLSCREEN in the window's _NET_WM_STATE only DELAY
// milliseconds later, answering nothing meanwhile. A program that takes the
// window's move for the answer, and unmaps the window then, leaves it listed
// as full screen. Windows are not framed; a mapped window gets the focus.
// With --no-activation it gives a window no focus, and answers a program's
// own request to activate its window (_NET_ACTIVE_WINDOW from an
// application) by marking the window urgent, as a window manager that
// prevents focus stealing does (herbstluftwm).
// Usage: x_late_state_wm DELAY_MS [--no-activation]   (DISPLAY from the
// environment)
// Prints "managing" once it is the window manager; runs until it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

bool refused = false;  // another window manager holds the screen
int NoteError(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) refused = true;
  return 0;  // a window may be gone before a request about it arrives
}

struct Place {
  int x, y;
  unsigned width, height;
};

}  // namespace

int main(int argc, char** argv) {
  const bool noActivation = argc == 3 && std::strcmp(argv[2], "--no-activation") == 0;
  const long delayMs = argc == 2 || noActivation ? std::strtol(argv[1], nullptr, 10) : -1;
  if (delayMs < 0) {
    std::fprintf(stderr, "usage: x_late_state_wm DELAY_MS [--no-activation]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_late_state_wm: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(NoteError);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);
  if (refused) {
    std::fprintf(stderr, "x_late_state_wm: another window manager runs\n");
    return 1;
  }
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // The desktop conventions' sign of a window manager, and what it takes.
  Window checkWindow = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  XChangeProperty(display, checkWindow, check, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&checkWindow), 1);
  XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&checkWindow),
                  1);
  Atom supported[] = {state, fullScreen, active, check};
  XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(supported), 4);
  XSync(display, False);
  std::printf("managing\n");
  std::fflush(stdout);

  const unsigned screenWidth = static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display)));
  const unsigned screenHeight = static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display)));
  std::map<Window, Place> before;  // each full-screen window's place before
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapRequest) {
      XMapWindow(display, event.xmaprequest.window);
      if (!noActivation) XSetInputFocus(display, event.xmaprequest.window, RevertToPointerRoot, CurrentTime);
    } else if (event.type == ConfigureRequest) {
      const XConfigureRequestEvent& asked = event.xconfigurerequest;
      XWindowChanges changes{asked.x,     asked.y,     asked.width, asked.height, asked.border_width,
                             asked.above, asked.detail};
      XConfigureWindow(display, asked.window, static_cast<unsigned>(asked.value_mask), &changes);
    } else if (event.type == ClientMessage && event.xclient.message_type == active && noActivation) {
      constexpr long kFromApplication = 1;
      if (event.xclient.data.l[0] != kFromApplication) continue;
      XWMHints* hints = XGetWMHints(display, event.xclient.window);
      XWMHints urgent{};
      XWMHints* changed = hints != nullptr ? hints : &urgent;
      changed->flags |= XUrgencyHint;
      XSetWMHints(display, event.xclient.window, changed);
      if (hints != nullptr) XFree(hints);
      XFlush(display);
    } else if (event.type == ClientMessage && event.xclient.message_type == active) {
      XRaiseWindow(display, event.xclient.window);
      XSetInputFocus(display, event.xclient.window, RevertToPointerRoot, CurrentTime);
    } else if (event.type == ClientMessage && event.xclient.message_type == state &&
               (static_cast<Atom>(event.xclient.data.l[1]) == fullScreen ||
                static_cast<Atom>(event.xclient.data.l[2]) == fullScreen)) {
      const Window window = event.xclient.window;
      const long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
      const bool now = before.count(window) != 0;
      const bool wanted = action == 2 ? !now : action == 1;
      if (wanted == now) continue;
      if (wanted) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0) continue;
        before[window] = Place{attributes.x, attributes.y, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height)};
        XMoveResizeWindow(display, window, 0, 0, screenWidth, screenHeight);
      } else {
        const Place place = before[window];
        before.erase(window);
        XMoveResizeWindow(display, window, place.x, place.y, place.width, place.height);
      }
      XSync(display, False);
      usleep(static_cast<useconds_t>(delayMs * 1000));
      if (wanted) {
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullScreen), 1);
      } else {
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
      }
      XFlush(display);
    } else if (event.type == DestroyNotify) {
      before.erase(event.xdestroywindow.window);
    }
  }
}
