// The Wayland window system; see wayland_system.h.
#include "platform/sdl/wayland/wayland_system.h"

#include "platform/sdl/bus_screen_saver.h"
#include "platform/sdl/full_screen_state.h"
#include "platform/sdl/present/presenter.h"
#include "platform/sdl/wayland/wayland_idle_inhibitor.h"
#include "platform/sdl/wayland/wayland_window.h"
#include "platform/sdl/wayland/wayland_window_size.h"

namespace sparkvale::sdl::wayland {

namespace {

// The window followed, its own idle inhibitor and whether the picture was
// last shown there. Not a member of the system, nor a static object: it
// must go before SDL's connection does (StopKeepingScreenAwake), never at
// the program's exit, and after a connection that has gone it is left.
SDL_Window* followedWindow = nullptr;
IdleInhibitor* idleInhibitor = nullptr;
bool shownOnWayland = false;

IdleInhibitor& InhibitorOf(SDL_Window* window) {
  if (idleInhibitor == nullptr || followedWindow != window) {
    delete idleInhibitor;
    idleInhibitor = new IdleInhibitor(window);
    followedWindow = window;
    shownOnWayland = false;
  }
  return *idleInhibitor;
}

class WaylandSystem final : public WindowSystem {
 public:
  Kind Which() const override { return Kind::kWayland; }

  void PrepareWindow(SDL_Window* window) override { wayland::PrepareWindow(window); }
  // SDL has mapped the toplevel: from here its configures are followed.
  void AfterShow(SDL_Window* window) override { FollowToplevel(window); }
  void BeforeDestroy(SDL_Window* window, Uint32) override { StopFollowing(window); }

  // The compositor says in each configure whether the toplevel is activated
  // and full screen; SDL's focus, which also follows the keyboard, is not
  // used where those configures are followed.
  bool SaysWhetherActive(SDL_Window* window) override { return Toplevel(window).has_value(); }
  void FollowWindowState(SDL_Window* window, FullScreenState& mode, Presenter& presenter) override {
    const auto toplevel = Toplevel(window);
    if (!toplevel) return;
    // In the compositor's units, as the configure's size is (where SDL
    // counts in the device's pixels, that is the configured size itself:
    // nothing to take then).
    const WindowSizes sizes = SizesOf(window, 0);
    const Size now{sizes.width, sizes.height};
    const auto actions = toplevel_.Apply(*toplevel, OutputSize(window), now, mode.FullScreenAsked(), mode);
    // The size first, so that the frame that answers the configure has it.
    if (actions.takeConfiguredSize) SDL_SetWindowSize(window, toplevel->width, toplevel->height);
    // A compositor holds a state change (a toggle of the full screen, a
    // resize) until the client commits a buffer for it.
    if (actions.answerConfigure) presenter.AnswerConfigure(window);
    if (actions.askFullScreenAgain) AskFullScreen(window);
    if (actions.repeatFullScreenRequest) RepeatFullScreenRequest(window);
  }
  // A compositor tells nobody where a window lies, but it does say whether
  // the window is full screen.
  bool CoversItsScreen(SDL_Window* window) override { return wayland::CoversItsScreen(window); }

  bool ConnectionFailed(SDL_Window* window) override { return wayland::ConnectionFailed(window); }
  std::string ConnectionFailure(SDL_Window* window) override { return wayland::ConnectionFailure(window); }
  bool ConnectionAnswers(SDL_Window* window, int timeoutMs) override {
    return wayland::ConnectionAnswers(window, timeoutMs);
  }
  // The first use of the renderer fixes the size of the first buffer, and
  // a buffer drawn at the windowed size after the full-screen configure
  // leaves the window small or off-centre (mutter keeps where it put that
  // buffer, KWin answers with a configure at its size).
  bool RendererWaitsForFullScreen() const override { return true; }
  void AwaitFullScreenConfigure(SDL_Window* window, int windowedWidth, int windowedHeight, Uint32 waitMs) override {
    wayland::AwaitFullScreenConfigure(window, windowedWidth, windowedHeight, waitMs);
  }
  // The activation comes in a configure, whether or not the seat has a
  // keyboard to give the window.
  bool SaysActivated(SDL_Window* window) override {
    const auto toplevel = Toplevel(window);
    return toplevel && toplevel->activated;
  }
  // The compositor's word, or, without one, the rule that a window never
  // activated counts as active (wayland_window.h).
  bool Active(SDL_Window* window, bool) override { return wayland::Active(window, true); }

  // The program's own inhibitor; SDL's only where a screen saver answers on
  // the session bus, for there SDL inhibits on the bus alone and releases
  // it (and elsewhere would make an inhibitor it never destroys).
  bool KeepScreenAwake(SDL_Window* window, bool pictureShown) override {
    IdleInhibitor& idle = InhibitorOf(window);
    if (!idle.OnWayland()) return false;
    if (pictureShown == shownOnWayland) return true;
    shownOnWayland = pictureShown;
    if (pictureShown) {
      idle.Hold();
      if (ScreenSaverAnswersOnSessionBus()) SDL_DisableScreenSaver();
    } else {
      idle.Release();
      if (SDL_IsScreenSaverEnabled() == SDL_FALSE) SDL_EnableScreenSaver();
    }
    return true;
  }
  void StopKeepingScreenAwake(SDL_Window* window) override {
    if (window == nullptr || window != followedWindow) return;
    delete idleInhibitor;
    idleInhibitor = nullptr;
    followedWindow = nullptr;
    shownOnWayland = false;
  }

 private:
  ToplevelRules toplevel_;
};

}  // namespace

std::unique_ptr<WindowSystem> MakeSystem() { return std::make_unique<WaylandSystem>(); }

}  // namespace sparkvale::sdl::wayland
