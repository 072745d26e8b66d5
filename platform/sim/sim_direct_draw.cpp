/*
 * Answers the display interface's calls out of a shared simulated runtime. A method first hands
 * runtime_.Enter the record of the call, which logs it and raises a scripted failure if one is
 * due; the rules' checks and the change of state follow. A scripted failure therefore shows in the
 * log but changes no mode, level or surface. The size set by SetDisplayMode is kept here as well,
 * because CreateSurface sizes the primary surface and its back buffer by it.
 */
#include "platform/sim/sim_direct_draw.h"

#include "platform/display_rules.h"
#include "platform/errors.h"
#include "platform/sim/sim_runtime.h"
#include "platform/sim/sim_surface.h"

namespace sparkvale::sim {

namespace {

std::string Joined(const std::vector<Long>& values) {
  std::string text;
  for (Long value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
  return text;
}

CallRecord CallWith(const char* operation, std::vector<Long> values) {
  // The text has to be made before the next statement moves the values away; {640, 480} becomes
  // "640, 480".
  CallRecord call{.operation = operation, .arguments = Joined(values)};
  call.values = std::move(values);
  return call;
}

}  // namespace

void SimDirectDraw7::SetCooperativeLevel(Long windowHandle, Long flags) {
  runtime_.Enter(CallWith("SetCooperativeLevel", {windowHandle, flags}));
  rules::CheckCooperativeLevel(windowHandle == SimRuntime::kWindowHandle, windowHandle, flags);
  runtime_.SetCooperativeLevelState(flags);
}

void SimDirectDraw7::SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) {
  runtime_.Enter(CallWith("SetDisplayMode", {width, height, bitsPerPixel, refreshRate, flags}));
  const DisplayMode mode{width, height, bitsPerPixel};
  // Runs before the mode is stored, so a request that raises here leaves the earlier mode in
  // place. The level has to equal kFullScreenExclusive exactly: further flags beside it make the
  // last argument false.
  rules::CheckDisplayMode(width, height, bitsPerPixel, refreshRate, flags, runtime_.Offers(mode),
                          runtime_.CooperativeLevel() == kFullScreenExclusive);
  runtime_.SetMode(mode);
  modeWidth_ = width;
  modeHeight_ = height;
}

std::shared_ptr<DirectDrawSurface7> SimDirectDraw7::CreateSurface(DDSURFACEDESC2& desc) {
  CallRecord call{.operation = "CreateSurface",
                  .arguments = "flags " + std::to_string(desc.lFlags) + ", caps " + std::to_string(desc.ddsCaps.lCaps) +
                               ", back buffers " + std::to_string(desc.lBackBufferCount) + ", " +
                               std::to_string(desc.lWidth) + " x " + std::to_string(desc.lHeight)};
  call.values = {desc.lFlags, desc.ddsCaps.lCaps, desc.lBackBufferCount, desc.lWidth, desc.lHeight};
  runtime_.Enter(std::move(call));
  if (rules::CheckSurfaceRequest(desc, modeWidth_ != 0) == rules::SurfaceRole::Primary) {
    // The primary takes the mode's size, not the one in `desc`. It is made before its back buffer
    // and so has the lower number, as in "primary1" and "back2".
    auto primary = runtime_.NewSurface(rules::SurfaceRole::Primary, modeWidth_, modeHeight_);
    primary->Attach(runtime_.NewSurface(rules::SurfaceRole::BackBuffer, modeWidth_, modeHeight_));
    return primary;
  }
  return runtime_.NewSurface(rules::SurfaceRole::OffScreen, desc.lWidth, desc.lHeight);
}

Long SimDirectDraw7::TestCooperativeLevel() {
  runtime_.Enter({.operation = "TestCooperativeLevel"});
  return runtime_.NextCooperativeLevel();
}

void SimDirectDraw7::RestoreAllSurfaces() {
  runtime_.Enter({.operation = "RestoreAllSurfaces"});
  runtime_.RestoreSurfaces();
}

void SimDirectDraw7::RestoreDisplayMode() {
  runtime_.Enter({.operation = "RestoreDisplayMode"});
  runtime_.ClearMode();
  // A width of 0 is how CreateSurface tells the rules that this object has no mode set.
  modeWidth_ = 0;
  modeHeight_ = 0;
}

std::shared_ptr<DirectDraw7> SimDirectX7::DirectDrawCreate(const std::string& driver) {
  // The driver name is only logged, and the new object starts without a mode of its own.
  runtime_.Enter({.operation = "DirectDrawCreate", .arguments = "\"" + driver + "\""});
  return std::make_shared<SimDirectDraw7>(runtime_);
}

Long SimDirectX7::TickCount() {
  runtime_.Enter({.operation = "TickCount"});
  return runtime_.NextTick();
}

}  // namespace sparkvale::sim
