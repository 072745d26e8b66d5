// The display object of the real backend; see direct_draw.h.
#include "platform/sdl/direct_draw.h"

#include "platform/display_rules.h"
#include "platform/errors.h"
#include "platform/sdl/surface.h"

namespace sparkvale::sdl {

std::shared_ptr<DirectDraw7> SdlDirectX7::DirectDrawCreate(const std::string& driver) {
  if (state_->closed) RaiseDisplayFailure("DirectDrawCreate", result::kDeviceFailure, "the display has been closed");
  if (!driver.empty()) {
    RaiseDisplayFailure("DirectDrawCreate", result::kInvalidArgument, "no display driver \"" + driver + "\"");
  }
  return std::make_shared<SdlDirectDraw7>(state_, window_);
}

SdlDirectDraw7::SdlDirectDraw7(std::shared_ptr<DisplayState> state, WindowControl& window)
    : state_(std::move(state)), window_(window) {}

void SdlDirectDraw7::RefuseIfClosed(const char* operation) const {
  if (state_->closed) RaiseDisplayFailure(operation, result::kDeviceFailure, "the display has been closed");
}

void SdlDirectDraw7::SetCooperativeLevel(Long windowHandle, Long flags) {
  RefuseIfClosed("SetCooperativeLevel");
  const bool exclusive =
      rules::CheckCooperativeLevel(state_->window != nullptr && windowHandle == state_->windowId, windowHandle, flags);
  window_.SetFullScreen(exclusive, "SetCooperativeLevel");
  state_->fullScreen.SetFullScreen(exclusive);
  exclusive_ = exclusive;
}

void SdlDirectDraw7::SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) {
  RefuseIfClosed("SetDisplayMode");
  const bool offered = width == kModeWidth && height == kModeHeight && bitsPerPixel == kModeBits;
  rules::CheckDisplayMode(width, height, bitsPerPixel, refreshRate, flags, offered, exclusive_);
  state_->presenter.Open(state_->window, width, height, "SetDisplayMode");
  state_->modeWidth = width;
  state_->modeHeight = height;
}

std::shared_ptr<DirectDrawSurface7> SdlDirectDraw7::CreateSurface(DDSURFACEDESC2& desc) {
  RefuseIfClosed("CreateSurface");
  if (rules::CheckSurfaceRequest(desc, state_->modeWidth != 0) == rules::SurfaceRole::Primary) {
    return SdlSurface::MakeFlipChain(state_, state_->modeWidth, state_->modeHeight);
  }
  return std::make_shared<SdlSurface>(state_, rules::SurfaceRole::OffScreen, desc.lWidth, desc.lHeight);
}

Long SdlDirectDraw7::TestCooperativeLevel() {
  if (state_->closed) return result::kDeviceFailure;
  return exclusive_ && state_->fullScreen.Held() ? DD_OK : result::kNoExclusiveMode;
}

void SdlDirectDraw7::RestoreAllSurfaces() {
  RefuseIfClosed("RestoreAllSurfaces");
  // The full screen can go between the caller's TestCooperativeLevel and
  // this call (the pump runs in between). The surfaces then stay lost, and
  // saying so lets the caller treat it as the loss it is.
  rules::CheckRestore(TestCooperativeLevel() == DD_OK);
  state_->fullScreen.RestoreAll();
}

// With desktop full screen the desktop's mode never changed; what remains is
// to stop scaling to the program's mode. The window goes back to normal with
// SetCooperativeLevel(..., DDSCL_NORMAL).
void SdlDirectDraw7::RestoreDisplayMode() {
  RefuseIfClosed("RestoreDisplayMode");
  state_->modeWidth = 0;
  state_->modeHeight = 0;
}

}  // namespace sparkvale::sdl
