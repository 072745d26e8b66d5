// The root object and the display object of the real backend.
// Does: the cooperative level (desktop full screen or a normal window), the
//       one display mode 640 x 480 x 16 as a logical size, the primary flip
//       chain and off-screen surfaces, TestCooperativeLevel, restoring.
// Does not: change the real video mode, or offer other modes or drivers.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/sdl/display_state.h"

namespace sparkvale::sdl {

class Window;

// The parts of the runtime the display object needs.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void SetFullScreen(bool on, const char* operation) = 0;
};

class SdlDirectDraw7 final : public DirectDraw7 {
 public:
  static constexpr Long kModeWidth = 640;
  static constexpr Long kModeHeight = 480;
  static constexpr Long kModeBits = 16;

  SdlDirectDraw7(std::shared_ptr<DisplayState> state, WindowControl& window);

  void SetCooperativeLevel(Long windowHandle, Long flags) override;
  void SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) override;
  std::shared_ptr<DirectDrawSurface7> CreateSurface(DDSURFACEDESC2& desc) override;
  Long TestCooperativeLevel() override;
  void RestoreAllSurfaces() override;
  void RestoreDisplayMode() override;

 private:
  void RefuseIfClosed(const char* operation) const;

  std::shared_ptr<DisplayState> state_;
  WindowControl& window_;
  bool exclusive_ = false;  // this object asked for the full screen
};

class SdlDirectX7 final : public DirectX7 {
 public:
  SdlDirectX7(std::shared_ptr<DisplayState> state, WindowControl& window) : state_(std::move(state)), window_(window) {}

  std::shared_ptr<DirectDraw7> DirectDrawCreate(const std::string& driver) override;
  Long TickCount() override { return state_->clock.TickCount(); }

 private:
  std::shared_ptr<DisplayState> state_;
  WindowControl& window_;
};

}  // namespace sparkvale::sdl
