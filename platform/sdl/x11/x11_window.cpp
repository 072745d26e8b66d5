// The window's X11 side; see x11_window.h.
#include "platform/sdl/x11/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include "platform/sdl/sdl_version.h"
#include "platform/sdl/x11/x11_errors.h"

namespace sparkvale::sdl::x11 {

namespace {

struct Handle {
  Display* display;
  ::Window window;
};

std::optional<Handle> HandleOf(SDL_Window* window) {
  if (window == nullptr) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return Handle{info.info.x11.display, info.info.x11.window};
}

// The monitor `area` is on, as the server has the monitors now; SDL's
// display under its middle where the server cannot be asked.
SDL_Rect ScreenUnder(const Handle& handle, const SDL_Rect& area) {
  const std::vector<SDL_Rect> monitors = Monitors(handle.display);
  if (!monitors.empty()) return MonitorUnder(area, monitors);
  const SDL_Point middle{area.x + area.w / 2, area.y + area.h / 2};
  SDL_Rect bounds{};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&middle, &bounds)) return bounds;
  }
  SDL_GetDisplayBounds(0, &bounds);
  return bounds;
}

// A window manager that follows the desktop conventions of today says so on
// the root window; one that does not will not honour a full-screen request.
bool HasModernWindowManager(const Handle& handle) {
  const Atom check = XInternAtom(handle.display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(handle.display, DefaultRootWindow(handle.display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                     count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

// The window whose request for the full screen its window manager has not
// yet been seen to answer in the window's state (None: none).
::Window fullScreenUnanswered = None;

// Whether the list of atoms in the property `property` of the X window `of`
// (the root's _NET_SUPPORTED, a window's _NET_WM_STATE) holds `atom`.
bool ListsAtom(const Handle& handle, ::Window of, const char* property, const char* atom) {
  const Atom name = XInternAtom(handle.display, property, True);
  const Atom wanted = XInternAtom(handle.display, atom, True);
  if (name == None || wanted == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(handle.display, of, name, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && format == 32) {
    // Xlib hands 32-bit items over as longs, whatever their size.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// The window manager keeps the full-screen state of its windows in their
// _NET_WM_STATE, where everyone can read it.
bool KeepsFullScreenState(const Handle& handle) {
  return HasModernWindowManager(handle) &&
         ListsAtom(handle, DefaultRootWindow(handle.display), "_NET_SUPPORTED", "_NET_WM_STATE_FULLSCREEN");
}

// Waits up to `waitMs` for the window to cover its screen.
bool AwaitCovering(SDL_Window* window, Uint32 waitMs) {
  const Uint64 deadline = SDL_GetTicks64() + waitMs;
  for (;;) {
    if (CoversItsScreen(window)) return true;
    if (SDL_GetTicks64() >= deadline) return false;
    SDL_Delay(10);
  }
}

}  // namespace

long FlagsWithoutSizeLimits(long flags) { return flags & ~(PMinSize | PMaxSize | PAspect); }
bool LimitsSize(long flags) { return (flags & (PMinSize | PMaxSize | PAspect)) != 0; }

namespace {

void MoveResize(const Handle& handle, const SDL_Rect& place) {
  // SDL makes a window that cannot be resized by giving it a fixed size:
  // lift that, or a window manager would keep the old size.
  XSizeHints* hints = XAllocSizeHints();
  if (hints != nullptr) {
    long supplied = 0;
    XGetWMNormalHints(handle.display, handle.window, hints, &supplied);
    hints->flags = FlagsWithoutSizeLimits(hints->flags) | USPosition | USSize;
    XSetWMNormalHints(handle.display, handle.window, hints);
    XFree(hints);
  }
  XMoveResizeWindow(handle.display, handle.window, place.x, place.y, static_cast<unsigned>(place.w),
                    static_cast<unsigned>(place.h));
  XRaiseWindow(handle.display, handle.window);
  XSync(handle.display, False);
}

}  // namespace

bool IsX11(SDL_Window* window) { return HandleOf(window).has_value(); }

bool NothingToRead(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle || XEventsQueued(handle->display, QueuedAlready) > 0) return false;
  pollfd connection{ConnectionNumber(handle->display), POLLIN, 0};
  return poll(&connection, 1, 0) == 0;
}

void RequestFocusIfViewable(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle) {
    SDL_SetWindowInputFocus(window);
    return;
  }
  // A window that is mapped but not yet viewable (its window manager has
  // not shown the frame yet) cannot take the focus: the request would be
  // an error. The window manager gives it the focus then.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(handle->display, handle->window, &attributes) == 0 || attributes.map_state != IsViewable) {
    return;
  }
  // The focus itself, as SDL 2 sets it. sdl2-compat makes SDL's focus
  // request a request for activation (_NET_ACTIVE_WINDOW from an
  // application), which a window manager that prevents focus stealing
  // (herbstluftwm) answers by marking the window urgent, and the program's
  // window then never has the focus.
  XSetInputFocus(handle->display, handle->window, RevertToNone, CurrentTime);
  XFlush(handle->display);
}

std::optional<SDL_Rect> Geometry(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle) return std::nullopt;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(handle->display, handle->window, &attributes) == 0) return std::nullopt;
  int x = 0, y = 0;
  ::Window child = None;
  if (!XTranslateCoordinates(handle->display, handle->window, attributes.root, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return SDL_Rect{x, y, attributes.width, attributes.height};
}

bool CoversItsScreen(SDL_Window* window) {
  const auto handle = HandleOf(window);
  const auto place = Geometry(window);
  if (!handle || !place) return true;
  return Covers(*place, ScreenUnder(*handle, *place));
}

void WatchScreenChanges(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle) return;
  WatchScreenChanges(handle->display);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// SDL cannot be asked: it takes its window for full screen still, and a
// second request for what it thinks it has does nothing. The window
// manager is asked as SDL asks it, by a message to the root window.
void AskForFullScreenAgain(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle || !HasModernWindowManager(*handle)) return;
  constexpr long kAdd = 1;  // _NET_WM_STATE_ADD
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = handle->window;
  request.xclient.message_type = XInternAtom(handle->display, "_NET_WM_STATE", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = kAdd;
  request.xclient.data.l[1] = static_cast<long>(XInternAtom(handle->display, "_NET_WM_STATE_FULLSCREEN", False));
  request.xclient.data.l[3] = 1;  // from an application
  XSendEvent(handle->display, DefaultRootWindow(handle->display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &request);
  XFlush(handle->display);
  fullScreenUnanswered = handle->window;
}

namespace {

// The window that the program moved over its monitor itself (None: none),
// which only the program will move again when the screen changes.
::Window coveredByProgram = None;

void CoverMonitor(SDL_Window* window, const Handle& handle, const SDL_Rect& monitor, Uint32 waitMs) {
  MoveResize(handle, monitor);
  coveredByProgram = handle.window;
  if (AwaitCovering(window, waitMs)) return;
  // An older window manager puts its frame where the window was asked to
  // be, and the window inside it, below the title bar: ask again, as far
  // off as the window landed.
  const auto landed = Geometry(window);
  if (landed && landed->w >= monitor.w && landed->h >= monitor.h) {
    MoveResize(handle, SDL_Rect{2 * monitor.x - landed->x, 2 * monitor.y - landed->y, monitor.w, monitor.h});
    AwaitCovering(window, waitMs);
  }
}

}  // namespace

bool EnsureCovering(SDL_Window* window, Uint32 waitMs) {
  const auto handle = HandleOf(window);
  if (!handle) return false;
  // Without a window manager that knows full-screen requests nobody else
  // will move or size the window: no point in waiting.
  if (AwaitCovering(window, HasModernWindowManager(*handle) ? waitMs : 0)) return false;
  const auto place = Geometry(window);
  CoverMonitor(window, *handle, ScreenUnder(*handle, place ? *place : SDL_Rect{0, 0, 1, 1}), waitMs);
  return true;
}

void PlaceWindow(SDL_Window* window, const SDL_Rect& windowed) {
  const auto handle = HandleOf(window);
  if (!handle) return;
  MoveResize(*handle, windowed);
  coveredByProgram = None;
}

void RefitAfterScreenChange(SDL_Window* window, Uint32 waitMs) {
  const auto handle = HandleOf(window);
  if (!handle || handle->window != coveredByProgram) return;
  const auto place = Geometry(window);
  if (!place) return;
  const SDL_Rect monitor = ScreenUnder(*handle, *place);
  if (!SDL_RectEquals(&*place, &monitor)) CoverMonitor(window, *handle, monitor, waitMs);
}

// mutter under XWayland stops a window's commits (_XWAYLAND_ALLOW_COMMITS
// 0) whenever it resizes a mapped window, until it next paints the window;
// a window resized before it has shown anything is never painted, and so
// never shows. A window mapped at the size that the full screen gives it is
// not resized by the request that follows. (Marking it full screen before
// the map as well would do on mutter, but awesome then places it below its
// bar as a normal window and keeps it there.) Moving it is not resizing it.
std::optional<SDL_Rect> FullScreenMapPlace(const SDL_Rect& screen, bool managerTakesRequest,
                                           const SDL_version& linked) {
  if (!managerTakesRequest) return screen;
  if (IsSdl3Underneath(linked)) return std::nullopt;
  return SDL_Rect{screen.x + 1, screen.y + 1, screen.w, screen.h};
}

bool PrepareFullScreenMap(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle) return false;
  SDL_Rect windowed{};
  SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
  SDL_GetWindowSize(window, &windowed.w, &windowed.h);
  SDL_version linked{};
  SDL_GetVersion(&linked);
  const auto place = FullScreenMapPlace(ScreenUnder(*handle, windowed), KeepsFullScreenState(*handle), linked);
  if (!place) return false;
  MoveResize(*handle, *place);
  return true;
}

namespace {

bool ListedFullScreen(const Handle& handle) {
  const bool listed = ListsAtom(handle, handle.window, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN");
  if (listed && fullScreenUnanswered == handle.window) fullScreenUnanswered = None;
  return listed;
}

// Waits until `deadline` (SDL's ticks) for the window's state to list the
// full screen, or not to, as `listed` says.
bool AwaitListed(const Handle& handle, bool listed, Uint64 deadline) {
  for (;;) {
    if (ListedFullScreen(handle) == listed) return true;
    if (SDL_GetTicks64() >= deadline) return false;
    SDL_Delay(1);
  }
}

// A window that another program destroyed has no state to wait for.
bool StateToAwait(const std::optional<Handle>& handle) {
  return handle && WindowGoneReason().empty() && KeepsFullScreenState(*handle);
}

}  // namespace

void AwaitFullScreenTaken(SDL_Window* window, Uint32 waitMs) {
  const auto handle = HandleOf(window);
  if (!StateToAwait(handle)) return;
  fullScreenUnanswered = handle->window;
  AwaitListed(*handle, true, SDL_GetTicks64() + waitMs);
}

bool AwaitFullScreenGivenBack(SDL_Window* window, Uint32 waitMs) {
  const auto handle = HandleOf(window);
  if (!StateToAwait(handle)) return true;
  const Uint64 deadline = SDL_GetTicks64() + waitMs;
  // A window manager answers requests in turn: one for the full screen not
  // yet answered is answered before the request to leave it.
  if (fullScreenUnanswered == handle->window && !AwaitListed(*handle, true, deadline)) return false;
  return AwaitListed(*handle, false, deadline);
}

bool IsPlaceNotice(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& notice = event.syswm.msg->msg.x11.event;
  if (notice.type != ConfigureNotify && notice.type != PropertyNotify) return false;
  const auto handle = HandleOf(window);
  if (!handle) return false;
  if (notice.type == ConfigureNotify) return notice.xconfigure.window == handle->window;
  return notice.xproperty.window == handle->window &&
         notice.xproperty.atom == XInternAtom(handle->display, "_NET_WM_STATE", True);
}

bool IsSizeHintsNotice(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& notice = event.syswm.msg->msg.x11.event;
  if (notice.type != PropertyNotify || notice.xproperty.atom != XA_WM_NORMAL_HINTS) return false;
  const auto handle = HandleOf(window);
  return handle && notice.xproperty.window == handle->window;
}

bool LiftSizeLimits(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle || !WindowGoneReason().empty()) return false;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return false;
  long supplied = 0;
  const bool limited =
      XGetWMNormalHints(handle->display, handle->window, hints, &supplied) != 0 && LimitsSize(hints->flags);
  if (limited) {
    hints->flags = FlagsWithoutSizeLimits(hints->flags);
    XSetWMNormalHints(handle->display, handle->window, hints);
    XFlush(handle->display);
  }
  XFree(hints);
  return limited;
}

std::vector<unsigned long> IconProperty(const std::vector<IconImage>& images) {
  std::vector<unsigned long> data;
  for (const IconImage& image : images) {
    data.push_back(static_cast<unsigned long>(image.size));
    data.push_back(static_cast<unsigned long>(image.size));
    for (const std::uint8_t index : image.indices) {
      const IconColour& colour = kIconPalette[index];
      data.push_back(index == kIconTransparent ? 0UL
                                               : 0xFF000000UL | static_cast<unsigned long>(colour.red) << 16 |
                                                     static_cast<unsigned long>(colour.green) << 8 | colour.blue);
    }
  }
  return data;
}

void SetIcons(SDL_Window* window, const std::vector<IconImage>& images) {
  const auto handle = HandleOf(window);
  if (!handle) return;
  const std::vector<unsigned long> data = IconProperty(images);
  // Xlib takes 32-bit property items as longs, whatever their size.
  XChangeProperty(handle->display, handle->window, XInternAtom(handle->display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  XFlush(handle->display);
}

void WatchForDestruction(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle) return;
  WatchWindow(static_cast<std::uint32_t>(handle->window));
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool IsDestroyedNotice(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& notice = event.syswm.msg->msg.x11.event;
  if (notice.type != DestroyNotify) return false;
  const auto handle = HandleOf(window);
  return handle && notice.xdestroywindow.window == handle->window;
}

void PrepareToDestroyLostWindow(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle || WindowGoneReason().empty()) return;
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = handle->display;
  unmapped.xunmap.event = handle->window;
  unmapped.xunmap.window = handle->window;
  XPutBackEvent(handle->display, &unmapped);
}

}  // namespace sparkvale::sdl::x11
