// The screen saver's inhibition; see screen_saver.h.
#include "platform/sdl/screen_saver.h"

#include <SDL.h>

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

void FollowThePicture(bool pictureShown) {
  if (pictureShown) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

}  // namespace sparkvale::sdl
