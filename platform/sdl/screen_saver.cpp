// The screen saver's inhibition; see screen_saver.h.
#include "platform/sdl/screen_saver.h"

#include "platform/sdl/window_system.h"

namespace sparkvale::sdl {

void NameScreenSaverInhibition() {
  // SDL's own names are placeholders ("My SDL application", "Playing a
  // game"); it reads these when it inhibits.
  SDL_SetHint(SDL_HINT_APP_NAME, "Sparkvale");
  SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Showing stars");
  // SDL would inhibit from its start, before anything is shown, and keep it
  // so until it ends; the pump decides instead.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

void KeepScreenAwake(SDL_Window* window, bool pictureShown) {
  // On Wayland the program's own idle inhibitor (wayland_idle_inhibitor.h).
  if (TheWindowSystem().KeepScreenAwake(window, pictureShown)) return;
  if (pictureShown) {
    SDL_DisableScreenSaver();
  } else if (SDL_IsScreenSaverEnabled() == SDL_FALSE) {
    SDL_EnableScreenSaver();
    // On X11 SDL 2.26 leaves the server's own screen saver suspended.
    TheWindowSystem().ScreenSaverAllowed(window);
  }
}

void StopKeepingScreenAwake(SDL_Window* window) { TheWindowSystem().StopKeepingScreenAwake(window); }

}  // namespace sparkvale::sdl
