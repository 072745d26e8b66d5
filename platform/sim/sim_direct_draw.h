// The simulated root object and display object.
#pragma once

#include "platform/display.h"

namespace sparkvale::sim {

class SimRuntime;

// Level, surfaces and scripts live in the runtime, which several display objects may share; the
// mode's size is kept for each object. The runtime is held by reference and must outlive the
// object.
class SimDirectDraw7 final : public DirectDraw7 {
 public:
  explicit SimDirectDraw7(SimRuntime& runtime) : runtime_(runtime) {}

  void SetCooperativeLevel(Long windowHandle, Long flags) override;
  void SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) override;
  std::shared_ptr<DirectDrawSurface7> CreateSurface(DDSURFACEDESC2& desc) override;
  Long TestCooperativeLevel() override;
  void RestoreAllSurfaces() override;
  void RestoreDisplayMode() override;

 private:
  SimRuntime& runtime_;
  Long modeWidth_ = 0;  // the display mode this object set, or 0 x 0
  Long modeHeight_ = 0;
};

// Display objects made here refer to the runtime, not to this object, so they may outlive it.
class SimDirectX7 final : public DirectX7 {
 public:
  explicit SimDirectX7(SimRuntime& runtime) : runtime_(runtime) {}

  std::shared_ptr<DirectDraw7> DirectDrawCreate(const std::string& driver) override;
  Long TickCount() override;

 private:
  SimRuntime& runtime_;
};

}  // namespace sparkvale::sim
