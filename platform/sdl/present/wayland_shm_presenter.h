// Frames in a Wayland window without GL: through shared-memory buffers on a
// subsurface of SDL's own window surface (wayland_shm_surface.h), where
// OpenGL would run on the CPU. SDL 2.26 has no window framebuffer on
// Wayland, so its window surface and its software renderer would both go
// through GL there.
//
// Does: pace the frames by the subsurface's frame callbacks while SDL's
//       events are pumped; answer the compositor's configures with black.
// Does not: decide that it is used (presenter.h).
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>

#include "platform/pixel_buffer.h"
#include "platform/sdl/present/wayland_shm_surface.h"

namespace sparkvale::sdl {

class WaylandShmPresenter {
 public:
  // False (SDL_GetError says why) where the window is not a Wayland one or
  // the compositor offers no shared memory.
  bool Attach(SDL_Window* window);
  void Detach();
  bool Attached() const { return window_ != nullptr; }
  // Shows the frame. False where nothing went to the compositor for the
  // caller to pace by (the window hidden, nothing changed, the connection
  // failed: the message pump reports that).
  bool Present(const PixelBuffer& front);
  // The whole window black, at its size now; the next frame is whole.
  void ShowBlack();
  void PresentWholeNext() { surface_.PresentWholeNext(); }

  Uint32 Format() const;
  const char* Name() const;
  std::chrono::nanoseconds LastWait() const { return surface_.LastWait(); }
  const wayland::ShmSurface& Surface() const { return surface_; }

 private:
  struct Sizes {
    wayland::ShmSurface::Size surface;
    wayland::ShmSurface::Size pixels;
  };
  Sizes WindowSizes() const;

  // Whether the window has been configured since its surface was last
  // committed: the compositor's count where its configures are followed,
  // else SDL's flags that a configure changes.
  bool ConfiguredSinceLastFrame();

  SDL_Window* window_ = nullptr;
  wayland::ShmSurface surface_;
  std::uint32_t configures_ = 0;
  Uint32 configuredFlags_ = 0;
};

}  // namespace sparkvale::sdl
