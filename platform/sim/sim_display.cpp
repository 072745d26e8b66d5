/*
 * Answers the display interface's calls out of a shared SimSystem, with the argument checks
 * written out here. A method first passes system_.Enter the operation's name and its finished log
 * line, and then checks and acts. The size given to SetDisplayMode is kept in the object, since a
 * primary surface is created from it and needs it to be set first.
 */
#include "platform/sim/sim_display.h"

#include "platform/errors.h"
#include "platform/sim/sim_surface.h"
#include "platform/sim/sim_system.h"

namespace sparkvale::sim {

namespace {
std::string Args(std::initializer_list<Long> values) {
  std::string text;
  for (Long value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
  return text;
}
}  // namespace

void SimDirectDraw::SetCooperativeLevel(Long windowHandle, Long flags) {
  system_.Enter("SetCooperativeLevel", "SetCooperativeLevel(" + Args({windowHandle, flags}) + ")");
  // Checked after Enter, so that a call with a wrong handle has been reported to the system before
  // it fails, and before the level is stored, which then stays as it was.
  if (windowHandle != SimSystem::kWindowHandle) {
    RaiseDisplayFailure("SetCooperativeLevel", result::kInvalidArgument, "unknown window handle");
  }
  system_.SetCooperativeLevelState(flags);
}

void SimDirectDraw::SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) {
  system_.Enter("SetDisplayMode", "SetDisplayMode(" + Args({width, height, bitsPerPixel, refreshRate, flags}) + ")");
  system_.SetMode(DisplayMode{width, height, bitsPerPixel});
  width_ = width;
  height_ = height;
}

std::shared_ptr<DirectDrawSurface7> SimDirectDraw::CreateSurface(DDSURFACEDESC2& desc) {
  system_.Enter("CreateSurface", "CreateSurface(flags " + std::to_string(desc.lFlags) + ", caps " +
                                     std::to_string(desc.ddsCaps.lCaps) + ", back buffers " +
                                     std::to_string(desc.lBackBufferCount) + ", " + std::to_string(desc.lWidth) +
                                     " x " + std::to_string(desc.lHeight) + ")");
  // The sum equals the bitwise OR because the three flags are different bits.
  constexpr Long kChainCaps = DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP + DDSCAPS_COMPLEX;
  // Tested before the off-screen case, so caps that name both kinds give a primary surface.
  if (desc.ddsCaps.lCaps & DDSCAPS_PRIMARYSURFACE) {
    if (width_ == 0) RaiseDisplayFailure("CreateSurface", result::kInvalidArgument, "no display mode set");
    auto primary = system_.NewSurface("primary", width_, height_);
    // The back buffer needs all three caps and a count of exactly 1. A primary surface asked for
    // without DDSCAPS_FLIP, for example, comes back alone and without an error.
    if ((desc.ddsCaps.lCaps & kChainCaps) == kChainCaps && desc.lBackBufferCount == 1) {
      primary->Attach(system_.NewSurface("back", width_, height_));
    }
    return primary;
  }
  if (desc.ddsCaps.lCaps & DDSCAPS_OFFSCREENPLAIN) {
    // Both flags must be there: DDSD_WIDTH alone is refused, even if lHeight is filled in. The
    // sizes themselves are not looked at.
    if ((desc.lFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) {
      RaiseDisplayFailure("CreateSurface", result::kInvalidArgument, "off-screen surface without a size");
    }
    return system_.NewSurface("offscreen", desc.lWidth, desc.lHeight);
  }
  // This call must not return, since the function has no value to give after it.
  RaiseDisplayFailure("CreateSurface", result::kInvalidArgument, "unsupported surface caps");
}

Long SimDirectDraw::TestCooperativeLevel() {
  system_.Enter("TestCooperativeLevel", "TestCooperativeLevel()");
  return system_.NextCooperativeLevel();
}

void SimDirectDraw::RestoreAllSurfaces() {
  system_.Enter("RestoreAllSurfaces", "RestoreAllSurfaces()");
  system_.RestoreSurfaces();
}

void SimDirectDraw::RestoreDisplayMode() {
  system_.Enter("RestoreDisplayMode", "RestoreDisplayMode()");
  system_.ClearMode();
}

std::shared_ptr<DirectDraw7> SimDirectX::DirectDrawCreate(const std::string& driver) {
  system_.Enter("DirectDrawCreate", "DirectDrawCreate(\"" + driver + "\")");
  return std::make_shared<SimDirectDraw>(system_);
}

Long SimDirectX::TickCount() {
  system_.Enter("TickCount", "TickCount()");
  return system_.NextTick();
}

}  // namespace sparkvale::sim
