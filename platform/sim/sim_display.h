// The simulated root object and display object.
#pragma once

#include "platform/display.h"

namespace sparkvale::sim {

class SimSystem;

// Holds the system by reference, so the system must outlive it. Only the size of the mode is kept
// in the object itself.
class SimDirectDraw : public DirectDraw7 {
 public:
  explicit SimDirectDraw(SimSystem& system) : system_(system) {}

  void SetCooperativeLevel(Long windowHandle, Long flags) override;
  void SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) override;
  std::shared_ptr<DirectDrawSurface7> CreateSurface(DDSURFACEDESC2& desc) override;
  Long TestCooperativeLevel() override;
  void RestoreAllSurfaces() override;
  void RestoreDisplayMode() override;

 private:
  SimSystem& system_;
  // Stays 0 until SetDisplayMode gets past its Enter; while it is 0, CreateSurface refuses a
  // primary surface.
  Long width_ = 0;
  Long height_ = 0;
};

// Hands its system on to the display objects it makes, which do not refer back to it.
class SimDirectX : public DirectX7 {
 public:
  explicit SimDirectX(SimSystem& system) : system_(system) {}

  std::shared_ptr<DirectDraw7> DirectDrawCreate(const std::string& driver) override;
  Long TickCount() override;

 private:
  SimSystem& system_;
};

}  // namespace sparkvale::sim
