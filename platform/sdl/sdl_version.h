// What the version of the SDL library loaded (SDL_GetVersion, not the
// headers built against) says of the SDL that runs underneath it.
#pragma once

#include <SDL.h>

namespace sparkvale::sdl {

// The SDL 2 loaded is the compatibility library over SDL 3: it numbers its
// releases from patch level 50 on (2.30.50 its first preview, 2.32.50 its
// first release), where SDL 2's own stay below.
constexpr bool IsSdl3Underneath(const SDL_version& linked) { return linked.major == 2 && linked.patch >= 50; }

}  // namespace sparkvale::sdl
