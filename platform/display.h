// The display interface: a root object, the display object and surfaces.
// Every operation reports failure by throwing `Error` (kind Display, with the
// operation's name and a result code); a value that an operation returns is
// never itself an error.
#pragma once

#include <memory>
#include <string>

#include "platform/records.h"
#include "platform/types.h"

namespace sparkvale {

class IFont;

class DirectDrawSurface7 {
 public:
  virtual ~DirectDrawSurface7() = default;

  virtual std::shared_ptr<DirectDrawSurface7> GetAttachedSurface(const DDSCAPS2& caps) = 0;
  virtual void GetSurfaceDesc(DDSURFACEDESC2& desc) = 0;
  virtual void GetPixelFormat(DDPIXELFORMAT& format) = 0;

  // Text state used by DrawText.
  virtual void SetFont(const IFont& font) = 0;
  virtual void SetForeColor(Long colour) = 0;
  virtual void SetFontTransparency(Boolean transparent) = 0;
  virtual void SetFontBackColor(Long colour) = 0;

  // Between Lock and Unlock with the same rectangle, SetLockedPixel may write
  // pixels inside that rectangle. A write anywhere else is a reported
  // failure. SetLockedPixel is the hot path of the program: implementations
  // keep it to a bounds check and a store.
  virtual void Lock(const RECT& area, DDSURFACEDESC2& desc, Long flags, Long event) = 0;
  virtual void SetLockedPixel(Long x, Long y, Long value) = 0;
  virtual void Unlock(const RECT& area) = 0;

  // Copies `sourceArea` of `source` to (x, y) of this surface. The returned
  // code is informational.
  virtual Long BltFast(Long x, Long y, DirectDrawSurface7& source, const RECT& sourceArea, Long flags) = 0;
  virtual void DrawText(Long x, Long y, const std::string& text, Boolean useCurrentPosition) = 0;

  // Shows the back buffer of the chain this surface heads. `replacement` is
  // always null in this program.
  virtual void Flip(DirectDrawSurface7* replacement, Long flags) = 0;
};

class DirectDraw7 {
 public:
  virtual ~DirectDraw7() = default;

  virtual void SetCooperativeLevel(Long windowHandle, Long flags) = 0;
  virtual void SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags) = 0;
  virtual std::shared_ptr<DirectDrawSurface7> CreateSurface(DDSURFACEDESC2& desc) = 0;
  // DD_OK while the full screen (the exclusive level) is held, another code while it is not.
  virtual Long TestCooperativeLevel() = 0;
  virtual void RestoreAllSurfaces() = 0;
  virtual void RestoreDisplayMode() = 0;
};

class DirectX7 {
 public:
  virtual ~DirectX7() = default;

  virtual std::shared_ptr<DirectDraw7> DirectDrawCreate(const std::string& driver) = 0;
  // Milliseconds, growing; wraps through the negative Longs.
  virtual Long TickCount() = 0;
};

}  // namespace sparkvale
