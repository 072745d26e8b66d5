// The real backend without a window: one 640 x 480 16-bit surface of the
// backend's own surface class in program memory, and a root object for its
// tick count. Nothing here starts SDL or opens a display, so it works with
// no display server at all (over ssh, in a container).
// Does: the surface's lock, pixel writes and unlock; the tick count.
// Does not: a window (a display object made from the root refuses the full
//           screen), text, presenting.
#pragma once

#include <memory>

#include "platform/display.h"
#include "platform/sdl/direct_draw.h"
#include "platform/sdl/display_state.h"
#include "platform/sdl/surface.h"

namespace sparkvale::sdl {

class MemoryDisplay final : private WindowControl {
 public:
  static constexpr Long kWidth = 640;
  static constexpr Long kHeight = 480;

  MemoryDisplay();

  DirectDrawSurface7& Surface() { return *surface_; }
  std::shared_ptr<DirectX7> Root() { return root_; }

 private:
  void SetFullScreen(bool on, const char* operation) override;

  std::shared_ptr<DisplayState> state_;
  std::shared_ptr<SdlSurface> surface_;
  std::shared_ptr<SdlDirectX7> root_;
};

}  // namespace sparkvale::sdl
