#include "platform/sim/sim_surface.h"

#include "platform/errors.h"
#include "platform/sim/sim_system.h"

namespace sparkvale::sim {

namespace {
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
}  // namespace

SimSurface::SimSurface(SimSystem& system, int id, std::string role, Long width, Long height)
    : system_(system), id_(id), name_(role + std::to_string(id)), pixels_(width, height, kFreshPixel) {}

SimSurface::~SimSurface() { system_.Record(name_ + ".Release()"); }

void SimSurface::Enter(const std::string& operation, const std::string& arguments) {
  system_.Enter(operation, name_ + "." + operation + "(" + arguments + ")");
}

void SimSurface::RefuseIfLost(const char* operation) const {
  if (lost_) RaiseDisplayFailure(operation, result::kSurfaceLost, name_);
}

std::shared_ptr<DirectDrawSurface7> SimSurface::GetAttachedSurface(const DDSCAPS2& caps) {
  Enter("GetAttachedSurface", std::to_string(caps.lCaps));
  if (caps.lCaps != DDSCAPS_BACKBUFFER || !backBuffer_) {
    RaiseDisplayFailure("GetAttachedSurface", result::kInvalidArgument, "no attached surface with those caps");
  }
  return backBuffer_;
}

void SimSurface::GetSurfaceDesc(DDSURFACEDESC2& desc) {
  Enter("GetSurfaceDesc", "");
  desc = DDSURFACEDESC2{};
  desc.lFlags = DDSD_CAPS + DDSD_HEIGHT + DDSD_WIDTH;
  desc.lWidth = pixels_.Width();
  desc.lHeight = pixels_.Height();
}

void SimSurface::GetPixelFormat(DDPIXELFORMAT& format) {
  Enter("GetPixelFormat", "");
  format = system_.PixelFormat();
}

void SimSurface::SetFont(const IFont& font) {
  Enter("SetFont", Quoted(font.Name()) + ", " + std::to_string(font.Size()));
}
void SimSurface::SetForeColor(Long colour) { Enter("SetForeColor", std::to_string(colour)); }
void SimSurface::SetFontTransparency(Boolean transparent) {
  Enter("SetFontTransparency", std::to_string(static_cast<int>(transparent)));
}
void SimSurface::SetFontBackColor(Long colour) { Enter("SetFontBackColor", std::to_string(colour)); }

void SimSurface::Lock(const RECT& area, DDSURFACEDESC2& desc, Long flags, Long event) {
  Enter("Lock", RectText(area) + ", " + std::to_string(flags) + ", " + std::to_string(event));
  RefuseIfLost("Lock");
  pixels_.Lock(area);
  desc.lWidth = area.Right - area.Left;
  desc.lHeight = area.Bottom - area.Top;
}

void SimSurface::SetLockedPixel(Long x, Long y, Long value) {
  system_.EnterPixelWrite(*this, x, y, value);
  pixels_.WriteLocked(x, y, value);
}

void SimSurface::Unlock(const RECT& area) {
  Enter("Unlock", RectText(area));
  pixels_.Unlock(area);
}

Long SimSurface::BltFast(Long x, Long y, DirectDrawSurface7& source, const RECT& sourceArea, Long flags) {
  auto& from = dynamic_cast<SimSurface&>(source);
  Enter("BltFast", std::to_string(x) + ", " + std::to_string(y) + ", " + from.name_ + ", " + RectText(sourceArea) +
                       ", " + std::to_string(flags));
  RefuseIfLost("BltFast");
  from.RefuseIfLost("BltFast");
  pixels_.CopyFrom(x, y, from.pixels_, sourceArea);
  system_.NoteCopy(from.name_);
  return DD_OK;
}

void SimSurface::DrawText(Long x, Long y, const std::string& text, Boolean useCurrentPosition) {
  Enter("DrawText", std::to_string(x) + ", " + std::to_string(y) + ", " + Quoted(text) + ", " +
                        std::to_string(static_cast<int>(useCurrentPosition)));
  RefuseIfLost("DrawText");
}

void SimSurface::Flip(DirectDrawSurface7* override, Long flags) {
  Enter("Flip", std::string(override ? "surface" : "null") + ", " + std::to_string(flags));
  RefuseIfLost("Flip");
  if (!backBuffer_) RaiseDisplayFailure("Flip", result::kInvalidArgument, name_ + " heads no flipping chain");
  if (pixels_.IsLocked() || backBuffer_->pixels_.IsLocked()) RaiseDisplayFailure("Flip", result::kAlreadyLocked);
  pixels_.SwapPixels(backBuffer_->pixels_);
}

}  // namespace sparkvale::sim
