// The screen saver, kept off while the picture is shown and let run while
// the full screen is lost (minimised, switched away, taken by the window
// manager), under the program's own name.
// Does: names the inhibition before SDL starts (on the session bus:
//       Inhibit("Sparkvale", "Showing stars")), and stops SDL from
//       inhibiting on its own at start-up; follows whether the full screen is
//       held. SDL does the rest: org.freedesktop.ScreenSaver on the session
//       bus where it answers; else on X11 the server's screen saver
//       suspended, on Wayland an idle inhibitor on the window's surface
//       (which the compositor ignores while the surface is not seen). Lifts
//       the X server's suspension itself, which SDL 2.26 leaves in place.
// Does not: decide when the full screen is held (ExclusiveMode does).
#pragma once

#include <SDL.h>

namespace sparkvale::sdl {

// Before SDL_Init.
void NameScreenSaverInhibition();
// Keeps the screen saver off while `pictureShown`, lets it run otherwise.
// Cheap when nothing changed: SDL acts only on a change.
void FollowThePicture(SDL_Window* window, bool pictureShown);

}  // namespace sparkvale::sdl
