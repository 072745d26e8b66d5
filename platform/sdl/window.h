// The program's one SDL window: caption, place, size, icon, showing and the
// switch between desktop full screen and a normal window.
// Does: create hidden and borderless at 157,108 with a 471 x 375 client area,
//       both icon images (SDL takes the 32 x 32 one; on X11 both go on the
//       window's icon property), full screen as SDL_WINDOW_FULLSCREEN_DESKTOP
//       only (no mode change), and where no window manager honours that
//       request the window moved and sized over the screen by the program.
// Does not: render, or handle events.
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/types.h"

namespace sparkvale::sdl {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// An 8-bit palettised SDL surface of the drawn icon with its ground keyed out.
SurfacePtr MakeIconSurface(int size);

class Window {
 public:
  static constexpr int kLeft = 157;
  static constexpr int kTop = 108;
  static constexpr int kWidth = 471;
  static constexpr int kHeight = 375;
  // How long a window manager has to honour a full-screen request before
  // the program covers the screen itself.
  static constexpr Uint32 kCoverWaitMs = 500;
  // How long a window manager that covered the window has to list it as
  // full screen, and how long it has to stop listing it once asked to.
  static constexpr Uint32 kStateWaitMs = 200;
  static constexpr Uint32 kGiveBackWaitMs = 500;

  // Throws sparkvale::Error if SDL cannot make the window. `devicePixels`
  // (Wayland): its pixel size is the device's on a scaled output
  // (SDL_WINDOW_ALLOW_HIGHDPI), so that the frames can be drawn sharp there.
  explicit Window(bool devicePixels = false);
  ~Window();
  // After the display connection has gone: the window is forgotten, not
  // destroyed, since SDL would wait on the connection to destroy it (SDL 3
  // waits for ever for the answer to a full-screen request that never comes).
  void Abandon() { window_ = nullptr; }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* Get() const { return window_; }
  Long Id() const { return static_cast<Long>(SDL_GetWindowID(window_)); }

  void Show();
  // Before Show, for a window that is to be full screen from its first map;
  // SetFullScreen(true, ...) follows Show. Reports a device failure (as
  // `operation`) if SDL refuses.
  void PrepareFullScreenShow(const char* operation);
  // Reports a device failure (as `operation`) if SDL refuses.
  void SetFullScreen(bool on, const char* operation);

  const SDL_Surface* LargeIcon() const { return icon32_.get(); }
  const SDL_Surface* SmallIcon() const { return icon16_.get(); }

 private:
  SDL_Window* window_ = nullptr;
  SurfacePtr icon32_;
  SurfacePtr icon16_;
  bool coveredHere_ = false;  // the program itself covered the screen
};

}  // namespace sparkvale::sdl
