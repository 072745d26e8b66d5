// The real backend without a window; see memory_display.h.
#include "platform/sdl/memory_display.h"

#include "platform/errors.h"

namespace sparkvale::sdl {

MemoryDisplay::MemoryDisplay()
    : state_(std::make_shared<DisplayState>()),
      surface_(std::make_shared<SdlSurface>(state_, rules::SurfaceRole::OffScreen, kWidth, kHeight)),
      root_(std::make_shared<SdlDirectX7>(state_, static_cast<WindowControl&>(*this))) {}

// Reached only through a display object, which nothing here makes.
void MemoryDisplay::SetFullScreen(bool /*on*/, const char* operation) {
  RaiseDisplayFailure(operation, result::kDeviceFailure, "there is no window");
}

}  // namespace sparkvale::sdl
