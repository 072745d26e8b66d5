// A surface of the real backend: RGB565 pixels in program memory
// (PixelBuffer), the text state, and for the primary its one back buffer.
// Does: lock / pixel writes / unlock, copies, text, flip and present, lost
//       surfaces (every operation but Unlock and the descriptions refuses
//       with kSurfaceLost until RestoreAllSurfaces).
// Does not: video memory, clipping of copies, more than one back buffer.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/display_rules.h"
#include "platform/pixel_buffer.h"
#include "platform/sdl/display_state.h"

namespace sparkvale::sdl {

class SdlSurface final : public DirectDrawSurface7 {
 public:
  using Role = rules::SurfaceRole;

  SdlSurface(std::shared_ptr<DisplayState> state, Role role, Long width, Long height);

  // The primary with its back buffer attached.
  static std::shared_ptr<SdlSurface> MakeFlipChain(const std::shared_ptr<DisplayState>& state, Long width, Long height);

  std::shared_ptr<DirectDrawSurface7> GetAttachedSurface(const DDSCAPS2& caps) override;
  void GetSurfaceDesc(DDSURFACEDESC2& desc) override;
  void GetPixelFormat(DDPIXELFORMAT& format) override;

  void SetFont(const IFont& font) override;
  void SetForeColor(Long colour) override { style_.fore = ToolkitColour(colour); }
  void SetFontTransparency(Boolean transparent) override { style_.transparent = IsTrue(transparent); }
  void SetFontBackColor(Long colour) override { style_.back = ToolkitColour(colour); }

  void Lock(const RECT& area, DDSURFACEDESC2& desc, Long flags, Long event) override;
  // The hot path: one bounds check and one store, nothing else. It starts
  // a cache line of its own, so that a change elsewhere in the program
  // cannot place its code across two lines, which slows every pixel
  // (BENCHMARKS.md).
  [[gnu::aligned(64)]] void SetLockedPixel(Long x, Long y, Long value) override { pixels_.WriteLocked(x, y, value); }
  void Unlock(const RECT& area) override;

  Long BltFast(Long x, Long y, DirectDrawSurface7& source, const RECT& sourceArea, Long flags) override;
  void DrawText(Long x, Long y, const std::string& text, Boolean useCurrentPosition) override;
  void Flip(DirectDrawSurface7* replacement, Long flags) override;

  bool IsLost() const;
  const PixelBuffer& Pixels() const { return pixels_; }

 private:
  static std::uint16_t ToolkitColour(Long colour);
  void RefuseIfUnusable(const char* operation) const;

  std::shared_ptr<DisplayState> state_;
  Role role_;
  PixelBuffer pixels_;
  std::shared_ptr<SdlSurface> backBuffer_;  // the primary's only
  FullScreenState::Generation createdAt_;
  const OpenFont* font_ = nullptr;  // null until SetFont: then the standard font
  TextStyle style_;
};

}  // namespace sparkvale::sdl
