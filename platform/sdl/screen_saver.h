// The screen saver, kept off while the picture is shown and let run while
// the full screen is lost (minimised, switched away, taken by the window
// manager), under the program's own name.
// Does: names the inhibition before SDL starts (on the session bus:
//       Inhibit("Sparkvale", "Showing stars")), and stops SDL from
//       inhibiting on its own at start-up; follows whether the full screen is
//       held. SDL inhibits on org.freedesktop.ScreenSaver on the session
//       bus where it answers; else on X11 it suspends the server's screen
//       saver, which is lifted here, for SDL 2.26 leaves it in place. On
//       Wayland the program holds its own idle inhibitor on the window's
//       surface (wayland_idle_inhibitor.h), SDL's being never released.
// Does not: decide when the full screen is held (FullScreenState does).
#pragma once

#include <SDL.h>

namespace sparkvale::sdl {

// Before SDL_Init.
void NameScreenSaverInhibition();
// Keeps the screen saver off while `pictureShown`, lets it run otherwise.
// Cheap when nothing changed: SDL acts only on a change.
void KeepScreenAwake(SDL_Window* window, bool pictureShown);
// Drops what was made for `window`; before SDL destroys it.
void StopKeepingScreenAwake(SDL_Window* window);

}  // namespace sparkvale::sdl
