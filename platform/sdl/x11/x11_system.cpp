// The X11 window system; see x11_system.h.
#include "platform/sdl/x11/x11_system.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "icon/window_icon.h"
#include "platform/sdl/x11/x11_errors.h"
#include "platform/sdl/x11/x11_screen.h"
#include "platform/sdl/x11/x11_window.h"

namespace sparkvale::sdl::x11 {

namespace {

// SDL 2.26 suspends the X server's screen saver where no screen saver
// answers on the session bus, but on release it asks the bus first, which
// holds nothing to release and says "done", and so never lifts the
// suspension (SDL_DBus_ScreensaverInhibit, X11_SuspendScreenSaver): the
// screen saver would stay off until the program ends. Lifting it here is
// harmless where SDL did not suspend it: the server ignores a release from
// a client that holds no suspension.
void LiftXSuspension(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  int event = 0, error = 0, major = 0, minor = 0;
  // Suspending came with version 1.1 of the extension.
  if (!XScreenSaverQueryExtension(display, &event, &error) || !XScreenSaverQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 1)) {
    return;
  }
  XScreenSaverSuspend(display, False);
  XFlush(display);
}

class X11System final : public WindowSystem {
 public:
  Kind Which() const override { return Kind::kX11; }

  // SDL installs its own handler for X errors while it makes a window.
  void PrepareWindow(SDL_Window* window) override {
    InstallErrorHandlers();
    x11::PrepareWindow(window);
  }
  // Here, not at creation: making the renderer can replace the X window.
  // SDL2 sets one icon image; X11's property holds both.
  void BeforeShow(SDL_Window* window) override {
    SetIcons(window, {DrawIcon(32), DrawIcon(16)});
    WatchForDestruction(window);
    WatchScreenChanges(window);
  }
  // Without a window manager nobody else gives the window the keyboard.
  void RequestFocus(SDL_Window* window) override { RequestFocusIfViewable(window); }
  bool PrepareFullScreenMap(SDL_Window* window) override { return x11::PrepareFullScreenMap(window); }
  bool AwaitFullScreenTaken(SDL_Window* window, Uint32 coverWaitMs, Uint32 stateWaitMs) override {
    const bool coveredItself = EnsureCovering(window, coverWaitMs);
    // Taken once the window manager says so in the window's state; the
    // way back waits for a saying that comes later (x11_window.h).
    if (!coveredItself) x11::AwaitFullScreenTaken(window, stateWaitMs);
    return coveredItself;
  }
  void AwaitFullScreenGivenBack(SDL_Window* window, Uint32 waitMs) override {
    x11::AwaitFullScreenGivenBack(window, waitMs);
  }
  void PlaceWindow(SDL_Window* window, const SDL_Rect& windowed) override { x11::PlaceWindow(window, windowed); }
  void BeforeDestroy(SDL_Window* window, Uint32 giveBackWaitMs) override {
    // SDL would leave the full screen on its way to unmapping the window
    // without waiting for the window manager to have done so.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0 && IsX11(window) && x11::WindowGoneReason().empty()) {
      SDL_SetWindowFullscreen(window, 0);
      x11::AwaitFullScreenGivenBack(window, giveBackWaitMs);
    }
    PrepareToDestroyLostWindow(window);
  }

  bool NothingToRead(SDL_Window* window) override { return x11::NothingToRead(window); }
  bool OnSystemEvent(const SDL_Event& event, SDL_Window* window) override {
    if (IsDestroyedNotice(event, window)) NoteWindowDestroyed();
    return IsScreenChangeNotice(event);
  }
  void RefitAfterScreenChange(SDL_Window* window, Uint32 waitMs) override {
    x11::RefitAfterScreenChange(window, waitMs);
  }
  std::string WindowGoneReason() const override { return x11::WindowGoneReason(); }
  void AskForFullScreenAgain(SDL_Window* window) override { x11::AskForFullScreenAgain(window); }
  // An X server tells where the window really is.
  std::optional<SDL_Rect> Geometry(SDL_Window* window) override { return x11::Geometry(window); }
  bool CoversItsScreen(SDL_Window* window) override { return x11::CoversItsScreen(window); }

  void ScreenSaverAllowed(SDL_Window* window) override { LiftXSuspension(window); }
};

}  // namespace

std::unique_ptr<WindowSystem> MakeSystem() { return std::make_unique<X11System>(); }

}  // namespace sparkvale::sdl::x11
