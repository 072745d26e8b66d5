// Follows the windows of one name from before they exist, for the ways-out
// tests: whether a program left the full screen before its window went is
// seen only by a client that watched the window the whole time.
// Usage: x_window_watch NAME   (DISPLAY from the environment)
// Prints, one line each, flushed:
//   "watching"                      once it listens for new windows;
//   "window 0xID"                   when a window gets the name;
//   "mapped", "unmapped", "destroyed"
//   "full screen", "not full screen" when _NET_WM_STATE_FULLSCREEN comes or goes.
// Runs until it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

Atom net_wm_state;
Atom net_wm_state_fullscreen;

struct Watched {
  bool named = false;
  int fullScreen = -1;  // unknown
};

// The window may be gone before a request about it arrives.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

bool HasName(Display* display, Window window, const char* name) {
  char* fetched = nullptr;
  if (XFetchName(display, window, &fetched) == 0 || fetched == nullptr) return false;
  const bool same = std::strcmp(fetched, name) == 0;
  XFree(fetched);
  return same;
}

bool IsFullScreen(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_wm_state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr) {
    return false;
  }
  bool found = false;
  const Atom* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == net_wm_state_fullscreen;
  XFree(data);
  return found;
}

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void Check(Display* display, Window window, Watched& watched, const char* name) {
  if (!watched.named) {
    if (!HasName(display, window, name)) return;
    watched.named = true;
    std::printf("window 0x%lx\n", window);
    std::fflush(stdout);
  }
  const int now = IsFullScreen(display, window) ? 1 : 0;
  if (now != watched.fullScreen) Say(now ? "full screen" : "not full screen");
  watched.fullScreen = now;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_window_watch NAME\n");
    return 2;
  }
  const char* name = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_window_watch: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  net_wm_state = XInternAtom(display, "_NET_WM_STATE", False);
  net_wm_state_fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  Say("watching");

  std::map<Window, Watched> windows;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case CreateNotify: {
        const Window window = event.xcreatewindow.window;
        if (event.xcreatewindow.parent != DefaultRootWindow(display)) break;
        XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        // Whatever changed before the selection took effect is read here.
        Check(display, window, windows[window], name);
        break;
      }
      case PropertyNotify: {
        const auto it = windows.find(event.xproperty.window);
        if (it != windows.end()) Check(display, it->first, it->second, name);
        break;
      }
      case MapNotify:
      case UnmapNotify:
      case DestroyNotify: {
        // The root's own notices about its children repeat these; only the
        // window's notice about itself counts.
        const Window window = event.type == MapNotify     ? event.xmap.window
                              : event.type == UnmapNotify ? event.xunmap.window
                                                          : event.xdestroywindow.window;
        const Window about = event.type == MapNotify     ? event.xmap.event
                             : event.type == UnmapNotify ? event.xunmap.event
                                                         : event.xdestroywindow.event;
        const auto it = windows.find(window);
        if (about != window || it == windows.end() || !it->second.named) break;
        Say(event.type == MapNotify ? "mapped" : event.type == UnmapNotify ? "unmapped" : "destroyed");
        if (event.type == DestroyNotify) windows.erase(it);
        break;
      }
      default:
        break;
    }
  }
}
