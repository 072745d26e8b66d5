// The Wayland entries of the window-system table (window_system.h): what the
// window needs beyond SDL2 on a compositor, from this room's functions.
#pragma once

#include <memory>

#include "platform/sdl/window_system.h"

namespace sparkvale::sdl::wayland {

std::unique_ptr<WindowSystem> MakeSystem();

}  // namespace sparkvale::sdl::wayland
