// What SDL's two sizes of a Wayland window are counted in, and the window's
// sizes in the units the program's own surfaces need: its surface's size in
// the compositor's units (what a viewport's destination or a buffer scale
// lays a buffer over) and its size in the device's pixels.
//
// SDL 2, and SDL 3 beneath sdl2-compat as the program starts it, give
// SDL_GetWindowSize in the compositor's units and SDL_GetWindowSizeInPixels
// in the pixels of SDL's buffers. sdl2-compat turns SDL 3's display scaling
// on for every program (the hint kScaleToDisplayHint), which the program
// turns off again (sdl_session.cpp) unless the environment names the hint's
// value. With it on, SDL 3 counts both sizes in the device's pixels, and the
// surface's size is theirs divided by the scale.
//
// Does: tell the units from the linked SDL's version and the hint, and the
//       sizes from them.
// Does not: follow the scale (present/wayland_surface_scale.h) or the
//           configures (wayland_window.h).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace sparkvale::sdl::wayland {

// SDL 3's own name; SDL 2 has no such hint, and ignores it.
inline constexpr const char* kScaleToDisplayHint = "SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY";

enum class SdlSizeUnits {
  kSurface,  // the window's size in the compositor's units, its pixel size in buffer pixels
  kDevice,   // both in the device's pixels
};

// From the linked SDL's version (SDL_GetVersion's) and the hint's value once
// SDL's video has started: the device's pixels only where SDL 3 is beneath
// (sdl_version.h) and the hint is on.
SdlSizeUnits SizeUnitsOf(const SDL_version& linked, bool scaleToDisplay);

struct WindowSizes {
  int width = 0;  // the surface's size in the compositor's units
  int height = 0;
  int pixelWidth = 0;  // in the device's pixels where SDL draws them so, else SDL's pixel size
  int pixelHeight = 0;
  bool operator==(const WindowSizes&) const = default;
};

// What SDL says of the window, and what else is known: the compositor's
// preferred fractional scale of the program's surface over the window, in
// 120ths (0: none said), and the size the last configure asked for (0 x 0:
// none, or the client's to choose).
struct WindowFacts {
  int width = 0;  // SDL_GetWindowSize
  int height = 0;
  int pixelWidth = 0;  // SDL_GetWindowSizeInPixels
  int pixelHeight = 0;
  std::uint32_t preferred120 = 0;
  int configuredWidth = 0;
  int configuredHeight = 0;
};

// Counted in the device's pixels, the surface's size is the pixels divided
// by the preferred scale (rounded as SDL rounds it), else the size the
// compositor asked for, else the pixels themselves (no scale known). SDL 3
// leaves its display scaling off where the compositor lacks what it needs
// (a viewporter, xdg-output): a pixel size that differs from the window's
// size says so, and the window's size is then the surface's.
WindowSizes SizesOf(SdlSizeUnits units, const WindowFacts& facts);

// The linked SDL's units (asked once, after SDL's video has started).
SdlSizeUnits LinkedSizeUnits();
// The window's sizes now, with the preferred scale the caller follows.
WindowSizes SizesOf(SDL_Window* window, std::uint32_t preferred120);

}  // namespace sparkvale::sdl::wayland
