// The X server's screen as it is now; see x11_screen.h.
#include "platform/sdl/x11/x11_screen.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace sparkvale::sdl::x11 {

namespace {

// What the server's RandR offers, asked once for each connection.
struct MonitorSupport {
  Display* display = nullptr;
  bool present = false;
  int eventBase = 0;
  bool monitors = false;  // RandR 1.5 or later
};

const MonitorSupport& SupportOf(Display* display) {
  static MonitorSupport known;
  if (known.display != display) {
    known = MonitorSupport{display};
    int errorBase = 0, major = 0, minor = 0;
    known.present =
        XRRQueryExtension(display, &known.eventBase, &errorBase) != 0 && XRRQueryVersion(display, &major, &minor) != 0;
    known.monitors = known.present && (major > 1 || (major == 1 && minor >= 5));
  }
  return known;
}

long Overlap(const SDL_Rect& a, const SDL_Rect& b) {
  const long width = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const long height = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

bool Covers(const SDL_Rect& window, const SDL_Rect& area) {
  return window.x <= area.x && window.y <= area.y && window.x + window.w >= area.x + area.w &&
         window.y + window.h >= area.y + area.h;
}

SDL_Rect MonitorUnder(const SDL_Rect& window, const std::vector<SDL_Rect>& monitors) {
  if (monitors.empty()) return window;
  const SDL_Rect* best = &monitors.front();
  long bestOverlap = 0;
  for (const SDL_Rect& monitor : monitors) {
    const long overlap = Overlap(window, monitor);
    if (overlap > bestOverlap) {
      best = &monitor;
      bestOverlap = overlap;
    }
  }
  return *best;
}

std::vector<SDL_Rect> Monitors(Display* display) {
  std::vector<SDL_Rect> monitors;
  const ::Window root = DefaultRootWindow(display);
  if (SupportOf(display).monitors) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
      if (info[i].width > 0 && info[i].height > 0) {
        monitors.push_back(SDL_Rect{info[i].x, info[i].y, info[i].width, info[i].height});
      }
    }
    if (info != nullptr) XRRFreeMonitors(info);
  }
  if (monitors.empty()) {
    // Without RandR's monitors the screen is one: the root window, whose
    // size the server reports as it is now (Xlib's screen record is as the
    // connection found it).
    ::Window rootReturned = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(display, root, &rootReturned, &x, &y, &width, &height, &border, &depth) != 0) {
      monitors.push_back(SDL_Rect{0, 0, static_cast<int>(width), static_cast<int>(height)});
    }
  }
  return monitors;
}

void WatchScreenChanges(Display* display) {
  const ::Window root = DefaultRootWindow(display);
  // Monitors declared or deleted (`xrandr --setmonitor`) send no RandR
  // notice, only the root window's ConfigureNotify. Each mask replaces this
  // connection's earlier one on the root window, so what SDL asked for
  // (outputs that come and go, properties) stays part of it.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, root, &attributes) != 0) {
    XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
  }
  if (SupportOf(display).present) {
    XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  XFlush(display);
}

bool IsScreenChangeNotice(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  XEvent notice = event.syswm.msg->msg.x11.event;
  if (notice.type == ConfigureNotify) {
    if (notice.xconfigure.window != DefaultRootWindow(notice.xany.display)) return false;
  } else {
    const MonitorSupport& support = SupportOf(notice.xany.display);
    if (!support.present) return false;
    if (notice.type != support.eventBase + RRScreenChangeNotify && notice.type != support.eventBase + RRNotify)
      return false;
  }
  XRRUpdateConfiguration(&notice);
  return true;
}

}  // namespace sparkvale::sdl::x11
