// The display object of the real backend; see direct_draw.h.
#include "platform/sdl/direct_draw.h"

#include "platform/errors.h"
#include "platform/sdl/surface.h"

namespace sparkvale::sdl {

namespace {

constexpr Long kExclusiveFlags = DDSCL_FULLSCREEN + DDSCL_EXCLUSIVE;
constexpr Long kPrimaryCaps = DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP + DDSCAPS_COMPLEX;
constexpr Long kPrimaryFields = DDSD_CAPS + DDSD_BACKBUFFERCOUNT;
constexpr Long kOffScreenFields = DDSD_CAPS + DDSD_HEIGHT + DDSD_WIDTH;

std::string ModeText(Long width, Long height, Long bits, Long refresh) {
  std::string text = std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(bits) + " bits";
  if (refresh != 0) text += " at " + std::to_string(refresh) + " Hz";
  return text;
}

}  // namespace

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
  if (state_->window == nullptr || windowHandle != state_->windowId) {
    RaiseDisplayFailure("SetCooperativeLevel", result::kInvalidArgument,
                        "window handle " + std::to_string(windowHandle) + " is not the program's window");
  }
  const bool exclusive = (flags & kExclusiveFlags) == kExclusiveFlags;
  if (!exclusive && flags != DDSCL_NORMAL) {
    RaiseDisplayFailure("SetCooperativeLevel", result::kInvalidArgument, "flags " + std::to_string(flags));
  }
  window_.SetFullScreen(exclusive, "SetCooperativeLevel");
  state_->exclusive.SetFullScreen(exclusive);
  exclusive_ = exclusive;
}

void SdlDirectDraw7::SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) {
  RefuseIfClosed("SetDisplayMode");
  if (width != kModeWidth || height != kModeHeight || bitsPerPixel != kModeBits || refreshRate != 0 ||
      flags != DDSDM_DEFAULT) {
    RaiseDisplayFailure("SetDisplayMode", result::kUnsupportedMode,
                        ModeText(width, height, bitsPerPixel, refreshRate) + " (flags " + std::to_string(flags) +
                            "); the only mode is " + ModeText(kModeWidth, kModeHeight, kModeBits, 0));
  }
  if (!exclusive_) {
    RaiseDisplayFailure("SetDisplayMode", result::kNoExclusiveMode, "the mode needs the full-screen cooperative level");
  }
  state_->presenter.Open(state_->window, width, height, "SetDisplayMode");
  state_->modeWidth = width;
  state_->modeHeight = height;
}

std::shared_ptr<DirectDrawSurface7> SdlDirectDraw7::CreateSurface(DDSURFACEDESC2& desc) {
  RefuseIfClosed("CreateSurface");
  const Long caps = desc.ddsCaps.lCaps;
  if (caps == kPrimaryCaps && (desc.lFlags & kPrimaryFields) == kPrimaryFields) {
    if (desc.lBackBufferCount != 1) {
      RaiseDisplayFailure("CreateSurface", result::kInvalidArgument,
                          std::to_string(desc.lBackBufferCount) + " back buffers; the flip chain has exactly 1");
    }
    if (state_->modeWidth == 0) {
      RaiseDisplayFailure("CreateSurface", result::kNoExclusiveMode, "the primary surface needs a display mode");
    }
    return SdlSurface::MakeFlipChain(state_, state_->modeWidth, state_->modeHeight);
  }
  if (caps == DDSCAPS_OFFSCREENPLAIN && (desc.lFlags & kOffScreenFields) == kOffScreenFields) {
    return std::make_shared<SdlSurface>(state_, SdlSurface::Role::OffScreen, desc.lWidth, desc.lHeight);
  }
  RaiseDisplayFailure("CreateSurface", result::kInvalidArgument,
                      "caps " + std::to_string(caps) + " with fields " + std::to_string(desc.lFlags));
}

Long SdlDirectDraw7::TestCooperativeLevel() {
  if (state_->closed) return result::kDeviceFailure;
  return exclusive_ && state_->exclusive.Held() ? DD_OK : result::kNoExclusiveMode;
}

void SdlDirectDraw7::RestoreAllSurfaces() {
  RefuseIfClosed("RestoreAllSurfaces");
  // The full screen can go between the caller's TestCooperativeLevel and
  // this call (the pump runs in between). The surfaces then stay lost, and
  // saying so lets the caller treat it as the loss it is.
  if (TestCooperativeLevel() != DD_OK) {
    RaiseDisplayFailure("RestoreAllSurfaces", result::kSurfaceLost, "the full screen is not held");
  }
  state_->exclusive.RestoreAll();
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
