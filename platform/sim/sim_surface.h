// A simulated surface: real pixels, a lock, a lost flag, and text state.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/display_rules.h"
#include "platform/pixel_buffer.h"

namespace sparkvale::sim {

class SimRuntime;

class SimSurface final : public DirectDrawSurface7 {
 public:
  // Surfaces start filled with this value, so that a test sees which
  // pixels the program wrote.
  static constexpr std::uint16_t kFreshPixel = 0xA5A5;

  // `name` is what the call log calls it: its role and number, "offscreen3".
  SimSurface(SimRuntime& runtime, rules::SurfaceRole role, std::string name, Long width, Long height);
  ~SimSurface() override;

  const std::string& Name() const { return name_; }
  const PixelBuffer& Pixels() const { return pixels_; }
  PixelBuffer& MutablePixels() { return pixels_; }
  void SetLost(bool lost) { lost_ = lost; }
  void Attach(std::shared_ptr<SimSurface> backBuffer) { backBuffer_ = std::move(backBuffer); }

  std::shared_ptr<DirectDrawSurface7> GetAttachedSurface(const DDSCAPS2& caps) override;
  void GetSurfaceDesc(DDSURFACEDESC2& desc) override;
  void GetPixelFormat(DDPIXELFORMAT& format) override;
  void SetFont(const IFont& font) override;
  void SetForeColor(Long colour) override;
  void SetFontTransparency(Boolean transparent) override;
  void SetFontBackColor(Long colour) override;
  void Lock(const RECT& area, DDSURFACEDESC2& desc, Long flags, Long event) override;
  void SetLockedPixel(Long x, Long y, Long value) override;
  void Unlock(const RECT& area) override;
  Long BltFast(Long x, Long y, DirectDrawSurface7& source, const RECT& sourceArea, Long flags) override;
  void DrawText(Long x, Long y, const std::string& text, Boolean useCurrentPosition) override;
  void Flip(DirectDrawSurface7* replacement, Long flags) override;

 private:
  void Enter(const char* operation, std::string arguments = {}, std::vector<Long> values = {});
  void RefuseIfLost(const char* operation) const;

  SimRuntime& runtime_;
  rules::SurfaceRole role_;
  std::string name_;
  PixelBuffer pixels_;
  bool lost_ = false;
  std::shared_ptr<SimSurface> backBuffer_;
};

}  // namespace sparkvale::sim
