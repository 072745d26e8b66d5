// The window's X11 side; see x11_window.h.
#include "platform/sdl/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/sdl/x11_errors.h"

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

// The screen (SDL's display) under the middle of `area`, or the first one.
SDL_Rect ScreenUnder(const SDL_Rect& area) {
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

// Waits up to `waitMs` for the window to cover its screen.
bool AwaitCovering(SDL_Window* window, Uint32 waitMs) {
  const Uint64 deadline = SDL_GetTicks64() + waitMs;
  for (;;) {
    if (CoversItsScreen(window)) return true;
    if (SDL_GetTicks64() >= deadline) return false;
    SDL_Delay(10);
  }
}

void MoveResize(const Handle& handle, const SDL_Rect& place) {
  // SDL makes a window that cannot be resized by giving it a fixed size:
  // lift that, or a window manager would keep the old size.
  XSizeHints* hints = XAllocSizeHints();
  if (hints != nullptr) {
    long supplied = 0;
    XGetWMNormalHints(handle.display, handle.window, hints, &supplied);
    hints->flags &= ~(PMinSize | PMaxSize);
    hints->flags |= USPosition | USSize;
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
  if (XGetWindowAttributes(handle->display, handle->window, &attributes) != 0 && attributes.map_state == IsViewable) {
    SDL_SetWindowInputFocus(window);
  }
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

bool Covers(const SDL_Rect& window, const SDL_Rect& screen) {
  return window.x <= screen.x && window.y <= screen.y && window.x + window.w >= screen.x + screen.w &&
         window.y + window.h >= screen.y + screen.h;
}

bool CoversItsScreen(SDL_Window* window) {
  const auto place = Geometry(window);
  if (!place) return true;
  return Covers(*place, ScreenUnder(*place));
}

bool EnsureCovering(SDL_Window* window, Uint32 waitMs) {
  const auto handle = HandleOf(window);
  if (!handle) return false;
  // Without a window manager that knows full-screen requests nobody else
  // will move or size the window: no point in waiting.
  if (AwaitCovering(window, HasModernWindowManager(*handle) ? waitMs : 0)) return false;
  const auto place = Geometry(window);
  const SDL_Rect screen = ScreenUnder(place ? *place : SDL_Rect{0, 0, 1, 1});
  MoveResize(*handle, screen);
  if (AwaitCovering(window, waitMs)) return true;
  // An older window manager puts its frame where the window was asked to
  // be, and the window inside it, below the title bar: ask again, as far
  // off as the window landed.
  const auto landed = Geometry(window);
  if (landed && landed->w >= screen.w && landed->h >= screen.h) {
    MoveResize(*handle, SDL_Rect{2 * screen.x - landed->x, 2 * screen.y - landed->y, screen.w, screen.h});
    AwaitCovering(window, waitMs);
  }
  return true;
}

void PlaceWindow(SDL_Window* window, const SDL_Rect& windowed) {
  const auto handle = HandleOf(window);
  if (handle) MoveResize(*handle, windowed);
}

// mutter under XWayland stops a window's commits (_XWAYLAND_ALLOW_COMMITS
// 0) whenever it resizes a mapped window, until it next paints the window;
// a window resized before it has shown anything is never painted, and so
// never shows. A window mapped at the size that the full screen gives it is
// not resized by the request that follows. (Marking it full screen before
// the map as well would do on mutter, but awesome then places it below its
// bar as a normal window and keeps it there.)
bool PrepareFullScreenMap(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle) return false;
  SDL_Rect place{};
  SDL_GetWindowPosition(window, &place.x, &place.y);
  SDL_GetWindowSize(window, &place.w, &place.h);
  MoveResize(*handle, ScreenUnder(place));
  return true;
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
