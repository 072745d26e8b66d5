/*
 * Performs the display interface's surface calls on real pixel storage. A call first goes to the
 * runtime, which records it and may raise a scripted failure; after that come the lost flag, the
 * shared rules and the buffer's own lock and bounds checks, and last the change to the pixels. A
 * refused call therefore still stands in the log. Pixel writes take a separate, cheaper path
 * through EnterPixelWrite. Text calls leave a record and draw nothing.
 */
#include "platform/sim/sim_surface.h"

#include "platform/errors.h"
#include "platform/sim/sim_runtime.h"

namespace sparkvale::sim {

namespace {
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
}  // namespace

SimSurface::SimSurface(SimRuntime& runtime, rules::SurfaceRole role, std::string name, Long width, Long height)
    : runtime_(runtime), role_(role), name_(std::move(name)), pixels_(width, height, kFreshPixel) {}

SimSurface::~SimSurface() {
  // Goes in as a note and not through Enter, so a release is neither counted nor open to FailCall.
  // The runtime is held by reference and must outlive its surfaces.
  runtime_.Record({.kind = CallRecord::Kind::Note, .operation = "Release", .surface = name_});
}

void SimSurface::Enter(const char* operation, std::string arguments, std::vector<Long> values) {
  runtime_.Enter(
      {.operation = operation, .surface = name_, .arguments = std::move(arguments), .values = std::move(values)});
}

void SimSurface::RefuseIfLost(const char* operation) const {
  if (lost_) RaiseDisplayFailure(operation, result::kSurfaceLost, name_);
}

std::shared_ptr<DirectDrawSurface7> SimSurface::GetAttachedSurface(const DDSCAPS2& caps) {
  Enter("GetAttachedSurface", std::to_string(caps.lCaps), {caps.lCaps});
  rules::CheckAttachedSurfaceCaps(caps, backBuffer_ != nullptr);
  return backBuffer_;
}

void SimSurface::GetSurfaceDesc(DDSURFACEDESC2& desc) {
  Enter("GetSurfaceDesc");
  desc = rules::DescribeSurface(role_, pixels_.Width(), pixels_.Height());
}

void SimSurface::GetPixelFormat(DDPIXELFORMAT& format) {
  Enter("GetPixelFormat");
  format = runtime_.PixelFormat();
}

void SimSurface::SetFont(const IFont& font) {
  Enter("SetFont", Quoted(font.Name()) + ", " + std::to_string(font.Size()), {font.Size()});
}
void SimSurface::SetForeColor(Long colour) { Enter("SetForeColor", std::to_string(colour), {colour}); }
void SimSurface::SetFontTransparency(Boolean transparent) {
  const Long value = static_cast<Long>(transparent);
  Enter("SetFontTransparency", std::to_string(value), {value});
}
void SimSurface::SetFontBackColor(Long colour) { Enter("SetFontBackColor", std::to_string(colour), {colour}); }

void SimSurface::Lock(const RECT& area, DDSURFACEDESC2& desc, Long flags, Long event) {
  Enter("Lock", RectText(area) + ", " + std::to_string(flags) + ", " + std::to_string(event),
        {area.Left, area.Top, area.Right, area.Bottom, flags, event});
  RefuseIfLost("Lock");
  pixels_.Lock(area);
  // Describes the whole surface and not the locked area: locking [1 1 6 4] of a 7 x 5 surface
  // still reports 7 x 5.
  desc = rules::DescribeSurface(role_, pixels_.Width(), pixels_.Height());
}

void SimSurface::SetLockedPixel(Long x, Long y, Long value) {
  // Counted before the buffer checks the write, so a refused write also uses up a number for
  // CountOf and FailCall.
  runtime_.EnterPixelWrite(*this, x, y, value);
  pixels_.WriteLocked(x, y, value);
}

// Has no lost check, so that a lock taken before the full screen was lost can still be ended.
void SimSurface::Unlock(const RECT& area) {
  Enter("Unlock", RectText(area), {area.Left, area.Top, area.Right, area.Bottom});
  pixels_.Unlock(area);
}

Long SimSurface::BltFast(Long x, Long y, DirectDrawSurface7& source, const RECT& sourceArea, Long flags) {
  // Gives null for a surface of another backend. The call is still recorded, under a placeholder
  // name, before it is refused.
  auto* from = dynamic_cast<SimSurface*>(&source);
  const std::string sourceName = from ? from->name_ : "foreign surface";
  Enter("BltFast",
        std::to_string(x) + ", " + std::to_string(y) + ", " + sourceName + ", " + RectText(sourceArea) + ", " +
            std::to_string(flags),
        {x, y, sourceArea.Left, sourceArea.Top, sourceArea.Right, sourceArea.Bottom, flags});
  // Must come before the first use of `from` below, which may be null. A simulated surface of
  // another runtime is refused as well.
  rules::CheckCopySource(from != nullptr && &from->runtime_ == &runtime_);
  RefuseIfLost("BltFast");
  from->RefuseIfLost("BltFast");
  pixels_.CopyFrom(x, y, from->pixels_, sourceArea);
  // Reached only once the copy is made, and BltFast's record must still be the last one, since
  // NoteCopy stores its index.
  runtime_.NoteCopy(from->name_);
  return DD_OK;
}

void SimSurface::DrawText(Long x, Long y, const std::string& text, Boolean useCurrentPosition) {
  const Long current = static_cast<Long>(useCurrentPosition);
  Enter("DrawText", std::to_string(x) + ", " + std::to_string(y) + ", " + Quoted(text) + ", " + std::to_string(current),
        {x, y, current});
  RefuseIfLost("DrawText");
  rules::CheckDrawText(pixels_.IsLocked(), useCurrentPosition);
}

void SimSurface::Flip(DirectDrawSurface7* replacement, Long flags) {
  Enter("Flip", std::string(replacement ? "surface" : "null") + ", " + std::to_string(flags), {flags});
  RefuseIfLost("Flip");
  // Tested before the next line looks into the back buffer.
  if (!backBuffer_) RaiseDisplayFailure("Flip", result::kInvalidArgument, name_ + " heads no flipping chain");
  if (pixels_.IsLocked() || backBuffer_->pixels_.IsLocked()) RaiseDisplayFailure("Flip", result::kAlreadyLocked);
  // The pixels change places, not the objects, so pointers to the front and back surfaces keep
  // their roles after a flip.
  pixels_.SwapPixels(backBuffer_->pixels_);
}

}  // namespace sparkvale::sim
