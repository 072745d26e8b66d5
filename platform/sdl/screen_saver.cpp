// The screen saver's inhibition; see screen_saver.h.
#include "platform/sdl/screen_saver.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/sdl/bus_screen_saver.h"
#include "platform/sdl/wayland/wayland_idle_inhibitor.h"

namespace sparkvale::sdl {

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

// The window followed, its own idle inhibitor (which does nothing where the
// window is not a Wayland one), and whether the picture was last shown there.
// Not a static object: it must go before SDL's connection does, never at
// the program's exit.
SDL_Window* followedWindow = nullptr;
wayland::IdleInhibitor* idleInhibitor = nullptr;
bool shownOnWayland = false;

wayland::IdleInhibitor& InhibitorOf(SDL_Window* window) {
  if (idleInhibitor == nullptr || followedWindow != window) {
    delete idleInhibitor;
    idleInhibitor = new wayland::IdleInhibitor(window);
    followedWindow = window;
    shownOnWayland = false;
  }
  return *idleInhibitor;
}

// The program's own inhibitor; SDL's only where a screen saver answers on
// the session bus, for there SDL inhibits on the bus alone and releases it
// (and elsewhere would make an inhibitor it never destroys).
void FollowOnWayland(wayland::IdleInhibitor& idle, bool pictureShown) {
  if (pictureShown == shownOnWayland) return;
  shownOnWayland = pictureShown;
  if (pictureShown) {
    idle.Hold();
    if (ScreenSaverAnswersOnSessionBus()) SDL_DisableScreenSaver();
  } else {
    idle.Release();
    if (SDL_IsScreenSaverEnabled() == SDL_FALSE) SDL_EnableScreenSaver();
  }
}

}  // namespace

void NameScreenSaverInhibition() {
  // SDL's own names are placeholders ("My SDL application", "Playing a
  // game"); it reads these when it inhibits.
  SDL_SetHint(SDL_HINT_APP_NAME, "Sparkvale");
  SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Showing stars");
  // SDL would inhibit from its start, before anything is shown, and keep it
  // so until it ends; the pump decides instead.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

void FollowThePicture(SDL_Window* window, bool pictureShown) {
  wayland::IdleInhibitor& idle = InhibitorOf(window);
  if (idle.OnWayland()) {
    FollowOnWayland(idle, pictureShown);
    return;
  }
  if (pictureShown) {
    SDL_DisableScreenSaver();
  } else if (SDL_IsScreenSaverEnabled() == SDL_FALSE) {
    SDL_EnableScreenSaver();
    LiftXSuspension(window);
  }
}

void StopFollowingThePicture(SDL_Window* window) {
  if (window == nullptr || window != followedWindow) return;
  delete idleInhibitor;
  idleInhibitor = nullptr;
  followedWindow = nullptr;
  shownOnWayland = false;
}

}  // namespace sparkvale::sdl
